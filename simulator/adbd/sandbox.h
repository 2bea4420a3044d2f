// SPDX-License-Identifier: Apache-2.0
//
// The commands of the simulated handset, run as the handset's shell runs
// them: in a bubblewrap sandbox whose "/" is the handset's folder, started
// once and kept, with our launcher inside it that starts each command the
// daemon sends it (launcher.cpp). The folder is
// the lower layer of an overlay whose upper layer is a tmpfs, so that a
// command may write (the NV device is opened for writing to be read) and
// nothing of it reaches the folder; /.sim is bound read-only besides, as a
// lock on the modem's serving record is seen through a bind, never through
// an overlay. Of the host the sandbox shows only what commands
// need to run: /usr's programs and libraries, read-only, and the device
// nodes /dev/null, zero, full, random, urandom and tty. The handset's
// getprop and console are this build's, the modem's terminal is the live
// simulator's of the root. No network, its own pids, the shell's uid.
#pragma once

#include <sys/types.h>

#include <android-base/unique_fd.h>

#include <string>
#include <vector>

namespace orvalex::adbd {

// Bubblewrap's program, found on PATH.
inline constexpr char kSandboxProgram[] = "bwrap";

struct HandsetLayout {
  std::string root;            // the handset's folder, a real path
  std::string console;         // host path of orvalex-console-handset
  std::string getprop;         // host path of orvalex-getprop
  std::string libraries;       // host folder of the build's libraries
  std::string launcher;        // host path of orvalex-adbd-launcher
  std::string serial;          // ro.serialno to show, "" for build.prop's own
  std::string mask;            // the overlay layer of makeMask, "" for none
};

// Makes, in the empty folder `folder` (outside the handset), the overlay
// layer that hides the handset's own entries where the sandbox puts the
// host's device nodes and the modem's terminal. removeMask takes it away.
bool makeMask(const std::string& folder);
void removeMask(const std::string& folder);

// The handset's uid and gid of its shell user.
inline constexpr unsigned kShellId = 2000;

// The sandbox's program and arguments for running the launcher on its
// request socket `requestFd`. `buildPropFd` is a descriptor of the
// build.prop to show in place of the handset's, or -1. `modemTerminal`
// is the modem's terminal as sandboxModemTerminal says it.
std::vector<std::string> sandboxArguments(const HandsetLayout& handset, int buildPropFd, int requestFd,
                                          const std::string& modemTerminal);

// The live modem's terminal that a sandbox started now shows, "" for none:
// a sandbox shows the one it was started with, so a modem started again
// on another terminal needs a new one.
std::string sandboxModemTerminal(const HandsetLayout& handset);

// The handset's sh running `command` ("" for an interactive shell).
std::vector<std::string> shellArguments(const std::string& command);

// The environment of a command on the handset; `term` is its TERM, or "".
std::vector<std::string> sandboxEnvironment(const std::string& term);

// A descriptor (memfd) holding the handset's build.prop with its serial
// added, for sandboxArguments; none when the layout names no serial.
android::base::unique_fd serialBuildProp(const HandsetLayout& handset);

// The descriptors a started command talks through.
struct CommandPipes {
  android::base::unique_fd input;   // its standard input (the terminal, with a pty)
  android::base::unique_fd output;  // its standard output (with a pty, or when merged, its error too)
  android::base::unique_fd error;   // its standard error when kept apart, else none
};

enum class CommandStreams {
  kSeparate,  // stdout and stderr apart (the shell protocol)
  kMerged,    // stderr into stdout (legacy shell, exec:)
  kTerminal,  // a pseudo-terminal for all three
};

// A pseudo-terminal for a command: both sides and the slave's path.
struct Terminal {
  android::base::unique_fd master;
  android::base::unique_fd slave;
  std::string name;
};
// Opens one; false with errno.
bool openTerminal(Terminal& terminal);

// A handset's sandbox and its launcher, which the daemon starts once and
// replaces only when it is gone or shows another modem's terminal.
class Sandbox {
 public:
  Sandbox() = default;
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  // Starts it on `handset`; false with errno.
  bool start(const HandsetLayout& handset);
  bool running() const { return requests_.ok(); }
  pid_t pid() const { return pid_; }
  const std::string& modemTerminal() const { return modemTerminal_; }
  // Sends the launcher a command on the three descriptors; its control
  // socket (the exit status comes on it; closing it kills the command), or
  // an invalid one with errno.
  android::base::unique_fd launch(const std::vector<std::string>& arguments,
                                  const std::vector<std::string>& environment, bool terminal, int input, int output,
                                  int error);
  // Lets the launcher go: it ends once its commands have, and the sandbox
  // with it. The sandbox's pid, for the caller to reap, or -1.
  pid_t release();

 private:
  android::base::unique_fd requests_;
  pid_t pid_ = -1;
  std::string modemTerminal_;
};

// Starts `arguments` in `sandbox`, with `environment` only; with kTerminal
// on `terminal` (whose descriptors it takes over). The command's control
// socket, or an invalid one with errno; `pipes` filled on success.
android::base::unique_fd startCommand(Sandbox& sandbox, const std::vector<std::string>& arguments,
                                      const std::vector<std::string>& environment, CommandStreams streams,
                                      CommandPipes& pipes, Terminal& terminal);

}  // namespace orvalex::adbd
