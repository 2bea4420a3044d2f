// SPDX-License-Identifier: Apache-2.0
// Which modem simulator serves a device root, as every host tool tells it.
//
// The simulator that serves ROOT holds a write lock (fcntl) on
// ROOT/.sim/modem/serving for its whole life, and the file names its
// pseudo-terminal: "PID SLAVE" and, for a simulator that the menu's runs
// share, the word "shared". A record whose lock no process holds was left
// by a simulator that was killed, and so was a tty link that leads to a
// pseudo-terminal no live record names: whoever has that terminal's number
// now is someone else. docs/modem-simulator.md describes the files.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>

namespace orvalex::sim {

// Device paths of the simulator's files under the root, and their names in
// their folders.
inline constexpr char kModemTtyPath[] = "/dev/xmd-tty6";
inline constexpr const char* kModemTtyName = kModemTtyPath + sizeof "/dev";  // past "/dev/"
inline constexpr char kModemFolder[] = "/.sim/modem";
inline constexpr char kServingRecordPath[] = "/.sim/modem/serving";
inline constexpr char kServingRecordName[] = "serving";
// flock(2) of the starters and of a simulator that stops, so that no
// simulator starts while another one is taking its link away.
inline constexpr char kStartLockName[] = "starting";
// Shared flock(2) of each run of the menu that may use the modem; a shared
// simulator stops once no run holds it.
inline constexpr char kUsersName[] = "users";

// Where the slaves of pseudo-terminals live.
inline constexpr char kPseudoTerminalFolder[] = "/dev/pts/";

struct LiveModem {
  pid_t pid = -1;      // the process that holds the record's lock
  std::string slave;   // its pseudo-terminal, kPseudoTerminalFolder + "N"
  bool shared = false;
};

// The live simulator that the record at `recordPath` (a host path) names:
// none when the file is missing, its lock is free or it does not parse.
std::optional<LiveModem> liveModem(const std::string& recordPath);
// The same, of a record open at `recordFd`.
std::optional<LiveModem> liveModemOf(int recordFd);

// The record's text for a simulator.
std::string servingRecord(pid_t pid, const std::string& slave, bool shared);

// Whether `status` is that of a pseudo-terminal's slave side.
bool isPseudoTerminal(const struct stat& status);

// Whether the tty that `ttyPath` leads to is the live simulator's terminal.
bool leadsTo(const std::string& ttyPath, const LiveModem& modem);

// Whether `ttyPath` is a link to a pseudo-terminal that is gone: the link
// a killed simulator left once its terminal's number was freed.
bool leadsToGoneTerminal(const std::string& ttyPath);

// 0 when the tty at `ttyPath` may be opened; ENXIO when it leads to a
// pseudo-terminal that no live simulator of the record at `recordPath`
// serves, or to one that is gone. Anything else (a missing link,
// /dev/zero, a real serial device) is left to the open.
int modemTtyFault(const std::string& ttyPath, const std::string& recordPath);

}  // namespace orvalex::sim
