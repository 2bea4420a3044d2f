// SPDX-License-Identifier: Apache-2.0
#include "simulator/modem/text.h"

#include <ctype.h>

namespace orvalex::sim {

// Stateless string helpers: the line reader trims each line before judging it, and the prefix test
// compares upper-cased copies.
std::string trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  const size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

std::string upper(const std::string& text) {
  std::string out = text;
  // toupper is undefined for a negative char, hence the cast.
  for (char& c : out) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return out;
}

bool startsWithNoCase(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && upper(text.substr(0, prefix.size())) == upper(prefix);
}

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> pieces;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(separator, start);
    // At the last piece end is npos and substr clamps the huge count: "a,,b," split at ',' gives
    // "a", "", "b", "", and empty text gives one empty piece.
    pieces.push_back(text.substr(start, end - start));
    if (end == std::string::npos) return pieces;
    start = end + 1;
  }
}

bool isInteger(const std::string& text) {
  size_t i = (!text.empty() && text[0] == '-') ? 1 : 0;
  // Refuses empty text and a lone "-"; the number of digits has no limit.
  if (i == text.size()) return false;
  for (; i < text.size(); ++i) {
    if (!isdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

bool forEachContentLine(std::istream& in, const std::function<bool(int, const std::string&)>& visit) {
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // Counted before the skips, so blank and comment lines keep their numbers.
    ++number;
    // trim leaves a CR, so a blank CRLF line would otherwise reach visit.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string content = trim(line);
    if (content.empty() || content[0] == '#') continue;
    if (!visit(number, content)) return false;
  }
  return true;
}

}  // namespace orvalex::sim
