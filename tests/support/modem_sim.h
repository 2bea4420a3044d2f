// SPDX-License-Identifier: Apache-2.0
// A modem simulator serving a device root for one test, and what it
// recorded. Its record and fault files live outside the root.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace orvalex::testing {

// One command line as the simulator recorded it.
struct ReceivedCommand {
  double seconds;  // CLOCK_MONOTONIC, when the line arrived
  std::string command;
};

class ModemSim {
 public:
  // Starts the simulator for `root` with the extra options `args` and waits
  // until its tty link is in place.
  explicit ModemSim(const std::string& root, const std::vector<std::string>& args = {});
  ~ModemSim();
  ModemSim(const ModemSim&) = delete;
  ModemSim& operator=(const ModemSim&) = delete;

  // Stops it with SIGTERM and returns its exit status (-1 when it did not
  // exit normally); later calls return the same.
  int stop();
  // Ends it at once, as a modem that disappears.
  void kill();

  std::vector<ReceivedCommand> received() const;
  std::vector<std::string> commands() const;
  void clearRecord() const;

  // Replaces the fault file, which the simulator reads before every command.
  void setFaults(const std::string& rules) const;

  // Everything it printed.
  std::string output() const;

  // Its process, while it runs.
  pid_t pid() const { return pid_; }

 private:
  std::string dir_;
  pid_t pid_ = -1;
  int status_ = -1;
};

// Runs the simulator to its end with `args`, for options that make it stop
// at once: its exit status and what it printed on either stream.
struct SimRun {
  int status;
  std::string output;
};
SimRun runModemSim(const std::vector<std::string>& args);

// The words that start the simulator: its path, after the emulator's
// words in a cross build.
std::vector<std::string> modemSimCommand();

}  // namespace orvalex::testing
