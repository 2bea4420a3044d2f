// SPDX-License-Identifier: Apache-2.0
// The modem simulator's command line: its options, its messages and the
// usage text.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "simulator/modem/faults.h"

namespace orvalex::sim {

inline constexpr char kProgram[] = "orvalex-modem-sim";

enum class Mode { Serve, Shared, StopIfUnused };

struct Options {
  std::string root;
  std::string statePath;
  bool stateGiven = false;
  std::vector<std::pair<std::string, std::string>> items;
  std::string faultsPath;
  bool faultsOfRoot = false;  // faultsPath is the root's own fault file
  std::vector<FaultRule> failRules;
  std::string recordPath;
  bool exitWithParent = false;
  Mode mode = Mode::Serve;

  std::string path(const char* devicePath) const { return root + devicePath; }
};

// Parses the command line: -1 to go on, else the exit code.
int parseOptions(int argc, char** argv, Options& options);

// "orvalex-modem-sim: MESSAGE" on standard error, escaped (the escaped-text
// form: the paths and words in it are the user's); status 1.
int fail(const std::string& message);

// The same, as a warning.
void warn(const std::string& message);

}  // namespace orvalex::sim
