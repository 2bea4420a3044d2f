// SPDX-License-Identifier: Apache-2.0
#include "simulator/modem/faults.h"

#include <sstream>

#include "host/text/escaped_text.h"
#include "simulator/modem/text.h"

namespace orvalex::sim {

// With a trailing * only the text before it is compared: "at+cg*" accepts "AT+CGDCONT?" but not
// "AT+C", which is shorter than the prefix. For "*" alone the compared length is 0, so every
// command matches. A * elsewhere in the pattern is an ordinary character.
bool FaultRule::matches(const std::string& commandLine) const {
  const std::string command = upper(trim(commandLine));
  const std::string wanted = upper(pattern);
  if (!wanted.empty() && wanted.back() == '*') {
    return command.compare(0, wanted.size() - 1, wanted, 0, wanted.size() - 1) == 0;
  }
  return command == wanted;
}

bool FaultRule::keepsOwnAnswer() const {
  return action == Action::Delay || action == Action::NoEcho || action == Action::Flood;
}

// The server calls this only when keepsOwnAnswer is false, so the empty Answer for Delay, NoEcho
// and Flood is never sent by it.
Answer FaultRule::answer() const {
  switch (action) {
    case Action::Error:
      return finalOnly("ERROR");
    case Action::CmeError:
      return finalOnly("+CME ERROR: " + argument);
    case Action::CmsError:
      return finalOnly("+CMS ERROR: " + argument);
    case Action::Ok:
      return finalOnly("OK");
    case Action::Silent:
    case Action::Delay:
    case Action::NoEcho:
    case Action::Flood:
      return Answer();
    case Action::Reply: {
      Answer answer = finalOnly("OK");
      // The argument has its escapes undone already, so one reply rule can give several lines
      // before the final OK.
      answer.lines = split(argument, '\n');
      return answer;
    }
    case Action::Raw: {
      Answer answer;
      answer.rawOnly = true;
      answer.raw = argument;
      return answer;
    }
  }
  return Answer();
}

// The first two blanks-separated words are pattern and action, and the rest is the argument:
// "AT+CREG? cme 10" gives "AT+CREG?", "cme" and "10". A pattern therefore cannot contain a blank.
// On false the rule may be partly filled, so callers must drop it.
bool parseFaultRule(const std::string& line, FaultRule& rule, std::string& error) {
  const std::string content = trim(line);
  const size_t patternEnd = content.find_first_of(" \t");
  if (patternEnd == std::string::npos) {
    error = "no action after '" + content + "'";
    return false;
  }
  rule.pattern = content.substr(0, patternEnd);
  const std::string rest = trim(content.substr(patternEnd));
  const size_t actionEnd = rest.find_first_of(" \t");
  const std::string action = rest.substr(0, actionEnd);
  const std::string argument = actionEnd == std::string::npos ? std::string() : trim(rest.substr(actionEnd));

  static const struct {
    const char* name;
    FaultRule::Action action;
    bool number;  // the argument is an error number
    bool text;    // the argument is a text
  } kActions[] = {
      {"error", FaultRule::Action::Error, false, false},   {"cme", FaultRule::Action::CmeError, true, false},
      {"cms", FaultRule::Action::CmsError, true, false},   {"ok", FaultRule::Action::Ok, false, false},
      {"silent", FaultRule::Action::Silent, false, false}, {"reply", FaultRule::Action::Reply, false, true},
      {"raw", FaultRule::Action::Raw, false, true},        {"delay", FaultRule::Action::Delay, true, false},
      {"noecho", FaultRule::Action::NoEcho, false, false}, {"flood", FaultRule::Action::Flood, false, true},
  };
  for (const auto& known : kActions) {
    if (action != known.name) continue;
    if (known.number && !isInteger(argument)) {
      error = action + " needs a number";
      return false;
    }
    if (!known.number && !known.text && !argument.empty()) {
      error = action + " takes no argument";
      return false;
    }
    rule.action = known.action;
    rule.argument = known.text ? hosttext::unescape(argument) : argument;
    // Tested after unescaping, because the server takes an empty flood text to mean that no flood
    // is running.
    if (rule.action == FaultRule::Action::Flood && rule.argument.empty()) {
      error = action + " needs a text";
      return false;
    }
    return true;
  }
  error = "unknown action '" + action + "'";
  return false;
}

std::vector<FaultRule> readFaultFile(const std::string& name, const std::string& text,
                                     std::vector<std::string>& warnings) {
  std::vector<FaultRule> rules;
  std::istringstream in(text);
  forEachContentLine(in, [&](int number, const std::string& content) {
    FaultRule rule;
    std::string error;
    if (parseFaultRule(content, rule, error)) {
      rules.push_back(rule);
    } else {
      warnings.push_back(name + ":" + std::to_string(number) + ": " + error);
    }
    return true;
  });
  return rules;
}

}  // namespace orvalex::sim
