// SPDX-License-Identifier: Apache-2.0
// Small text helpers of the modem simulator.
#pragma once

#include <functional>
#include <istream>
#include <string>
#include <vector>

namespace orvalex::sim {

// The text without blanks and tabs at either end.
std::string trim(const std::string& text);

std::string upper(const std::string& text);

bool startsWithNoCase(const std::string& text, const std::string& prefix);

// The pieces of `text` between `separator`s.
std::vector<std::string> split(const std::string& text, char separator);

// Calls visit(lineNumber, content) for every line of a state or fault file
// that is neither blank nor a '#' comment, with the line trimmed and a CR
// before its LF dropped. Stops at the first visit that returns false, and
// returns false then.
bool forEachContentLine(std::istream& in, const std::function<bool(int, const std::string&)>& visit);

// Whole-text decimal integer, an optional minus sign first.
bool isInteger(const std::string& text);

}  // namespace orvalex::sim
