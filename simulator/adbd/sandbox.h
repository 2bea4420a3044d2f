// SPDX-License-Identifier: Apache-2.0
//
// A command of the simulated handset, run as the handset's shell runs it:
// in a bubblewrap sandbox whose "/" is the handset's folder. The folder is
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

struct HandsetLayout {
  std::string root;            // the handset's folder, a real path
  std::string console;         // host path of orvalex-console-handset
  std::string getprop;         // host path of orvalex-getprop
  std::string libraries;       // host folder of the build's libraries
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

// The sandbox's program and arguments for running `command` in the
// handset's sh ("" for an interactive shell). `buildPropFd` is a
// descriptor of the build.prop to show in place of the handset's, or -1.
std::vector<std::string> sandboxArguments(const HandsetLayout& handset, const std::string& command, int buildPropFd);

// The environment of a command on the handset; `term` is its TERM, or "".
std::vector<std::string> sandboxEnvironment(const std::string& term);

// A descriptor (memfd) holding the handset's build.prop with its serial
// added, for sandboxArguments; -1 when the layout names no serial.
int serialBuildProp(const HandsetLayout& handset);

// The descriptors a started command talks through, ours to close.
struct CommandPipes {
  int input = -1;   // its standard input (the terminal, with a pty)
  int output = -1;  // its standard output (with a pty, or when merged, its error too)
  int error = -1;   // its standard error when kept apart, else -1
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

// Starts `arguments` in a session of its own, with `environment` only;
// with kTerminal on `terminal` (whose descriptors it takes over). The pid,
// or -1 with errno; `pipes` filled on success.
pid_t startCommand(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                   CommandStreams streams, CommandPipes& pipes, Terminal& terminal);

}  // namespace orvalex::adbd
