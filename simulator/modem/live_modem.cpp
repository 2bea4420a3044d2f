// SPDX-License-Identifier: Apache-2.0
#include "simulator/modem/live_modem.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/major.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <charconv>
#include <string_view>

#include "host/file/host_file.h"
#include "simulator/modem/options.h"

namespace orvalex::sim {

namespace {

constexpr char kSharedWord[] = "shared";
// "PID SLAVE shared\n" with the slave's path at its longest.
constexpr size_t kRecordMax = PATH_MAX + 32;
// What the kernel adds to the program's path once the file was replaced.
constexpr std::string_view kDeletedMark = " (deleted)";
// An emulator's program name (qemu-arm, qemu-aarch64...), which runs the
// simulator as its first argument.
constexpr std::string_view kEmulatorPrefix = "qemu-";
// As much of a command line as is looked at: the emulator, its options, the program.
constexpr size_t kCommandLineMax = 4096;

std::string_view lastName(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Whether process `pid` runs the simulator program: its executable is
// named so or, under an emulator, the emulator runs a program named so.
// With the record's lock, that proves the process this root's simulator:
// the simulator locks its own root's record only.
bool runsSimulator(pid_t pid) {
  const std::string proc = "/proc/" + std::to_string(pid);
  char exe[PATH_MAX];
  const ssize_t length = readlink((proc + "/exe").c_str(), exe, sizeof exe);
  if (length <= 0 || static_cast<size_t>(length) == sizeof exe) return false;
  std::string_view program(exe, static_cast<size_t>(length));
  if (program.size() > kDeletedMark.size() && program.ends_with(kDeletedMark)) {
    program.remove_suffix(kDeletedMark.size());
  }
  if (lastName(program) == kProgram) return true;
  if (!lastName(program).starts_with(kEmulatorPrefix)) return false;
  const android::base::unique_fd commandLine(open((proc + "/cmdline").c_str(), O_RDONLY | O_CLOEXEC));
  char words[kCommandLineMax];
  const ssize_t got = commandLine.ok() ? read(commandLine.get(), words, sizeof words) : -1;
  if (got <= 0) return false;
  const std::string_view all(words, static_cast<size_t>(got));
  for (size_t start = 0; start < all.size();) {
    size_t end = all.find('\0', start);
    if (end == std::string_view::npos) end = all.size();
    if (start > 0 && lastName(all.substr(start, end - start)) == kProgram) return true;
    start = end + 1;
  }
  return false;
}

// The process that holds a write lock anywhere on the file, or -1.
pid_t lockHolder(int fd) {
  // F_GETLK takes no lock: it overwrites the probe with a conflicting lock, or sets F_UNLCK when
  // there is none. The caller's own locks never conflict, so a simulator asking about its own
  // record gets -1.
  struct flock probe = {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = 0;
  probe.l_len = 0;  // the whole file
  if (fcntl(fd, F_GETLK, &probe) != 0 || probe.l_type == F_UNLCK) return -1;
  return probe.l_pid;
}

bool parseRecord(const std::string& text, LiveModem& modem, pid_t& recordedPid) {
  const size_t firstBlank = text.find(' ');
  if (firstBlank == std::string::npos || text.empty() || text.back() != '\n') return false;
  long pid = 0;
  const auto [digitsEnd, error] = std::from_chars(text.data(), text.data() + firstBlank, pid);
  if (error != std::errc() || digitsEnd != text.data() + firstBlank || pid <= 0) return false;
  recordedPid = static_cast<pid_t>(pid);
  const size_t end = text.size() - 1;
  const size_t secondBlank = text.find(' ', firstBlank + 1);
  modem.slave = text.substr(firstBlank + 1, std::min(secondBlank, end) - firstBlank - 1);
  if (secondBlank != std::string::npos) {
    if (text.compare(secondBlank + 1, end - secondBlank - 1, kSharedWord) != 0) return false;
    modem.shared = true;
  }
  return !modem.slave.empty() && modem.slave[0] == '/';
}

}  // namespace

std::optional<LiveModem> liveModemOf(int recordFd) {
  LiveModem modem;
  modem.pid = lockHolder(recordFd);
  if (modem.pid < 0) return std::nullopt;
  char text[kRecordMax];
  const ssize_t got = pread(recordFd, text, sizeof text, 0);
  pid_t recordedPid = -1;
  if (got <= 0 || !parseRecord(std::string(text, static_cast<size_t>(got)), modem, recordedPid)) return std::nullopt;
  // The record names the process that wrote it; a lock of anyone else's,
  // or of another program, is no simulator.
  if (modem.pid != recordedPid || !runsSimulator(modem.pid)) return std::nullopt;
  return modem;
}

std::optional<LiveModem> liveModem(const std::string& recordPath) {
  // Must not run in the process that holds the record's lock: closing any descriptor of a file
  // drops all fcntl locks the process has on it.
  const android::base::unique_fd record(open(recordPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!record.ok()) return std::nullopt;
  return liveModemOf(record.get());
}

std::string servingRecord(pid_t pid, const std::string& slave, bool shared) {
  return std::to_string(pid) + " " + slave + (shared ? std::string(" ") + kSharedWord : "") + "\n";
}

bool isPseudoTerminal(const struct stat& status) {
  // The slave majors are 136 to 143.
  const unsigned int number = major(status.st_rdev);
  return S_ISCHR(status.st_mode) && number >= UNIX98_PTY_SLAVE_MAJOR &&
         number < UNIX98_PTY_SLAVE_MAJOR + UNIX98_PTY_MAJOR_COUNT;
}

bool leadsTo(const std::string& ttyPath, const LiveModem& modem) {
  struct stat tty;
  struct stat slave;
  // Device numbers are compared rather than paths, as stat follows the tty link. They mean
  // something only for device nodes, hence both S_ISCHR tests.
  return stat(ttyPath.c_str(), &tty) == 0 && stat(modem.slave.c_str(), &slave) == 0 && S_ISCHR(tty.st_mode) &&
         S_ISCHR(slave.st_mode) && tty.st_rdev == slave.st_rdev;
}

bool leadsToGoneTerminal(const std::string& ttyPath) {
  char target[PATH_MAX];
  const ssize_t length = readlink(ttyPath.c_str(), target, sizeof target - 1);
  if (length <= 0) return false;
  const std::string_view to(target, static_cast<size_t>(length));
  struct stat status;
  return to.starts_with(kPseudoTerminalFolder) && stat(ttyPath.c_str(), &status) != 0 && errno == ENOENT;
}

int modemTtyFault(const std::string& ttyPath, const std::string& recordPath) {
  struct stat tty;
  if (stat(ttyPath.c_str(), &tty) != 0) return leadsToGoneTerminal(ttyPath) ? ENXIO : 0;
  if (!isPseudoTerminal(tty)) return 0;
  const std::optional<LiveModem> modem = liveModem(recordPath);
  return modem && leadsTo(ttyPath, *modem) ? 0 : ENXIO;
}

}  // namespace orvalex::sim
