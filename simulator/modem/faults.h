// SPDX-License-Identifier: Apache-2.0
// Faults the modem simulator is told to show: rules that replace the
// answer of matching commands. The fault file is read afresh before every
// command, so a test can change the faults while the simulator runs.
#pragma once

#include <string>
#include <vector>

#include "simulator/modem/modem.h"

namespace orvalex::sim {

// One rule, a line "PATTERN ACTION [ARGUMENT]" of the fault file or of
// --fail. PATTERN is a command line compared without regard to case; a
// trailing * matches any rest, and * alone every command.
struct FaultRule {
  enum class Action { Error, CmeError, CmsError, Ok, Silent, Reply, Raw, Delay, NoEcho, Flood };
  std::string pattern;
  Action action = Action::Error;
  std::string argument;  // error number, milliseconds, or the text of reply, raw and flood (escapes undone)

  bool matches(const std::string& commandLine) const;
  // Delay, NoEcho and Flood change how the modem's own answer goes out; the
  // other actions replace it, and the command is not carried out.
  bool keepsOwnAnswer() const;
  // The answer that replaces the modem's own.
  Answer answer() const;
};

// Parses one rule; false with a reason for a malformed one.
bool parseFaultRule(const std::string& line, FaultRule& rule, std::string& error);

// The rules of a fault file; a missing file has none. Malformed lines are
// reported in `warnings` and skipped.
std::vector<FaultRule> readFaultFile(const std::string& name, const std::string& text,
                                     std::vector<std::string>& warnings);

}  // namespace orvalex::sim
