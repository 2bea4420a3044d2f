// SPDX-License-Identifier: Apache-2.0
#include "simulator/devices/device_description.h"

#include <charconv>

namespace orvalex::sim::description {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view trimmed(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && isBlank(text[begin])) ++begin;
  while (end > begin && isBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

}  // namespace

std::vector<std::string_view> directiveLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = trimmed(text.substr(start, end - start));
    if (!line.empty() && line.front() != '#') lines.push_back(line);
    // After a last line without a newline, end is text.size(), so start passes it and the loop
    // stops.
    start = end + 1;
  }
  return lines;
}

std::string_view splitKeyword(std::string_view line, std::string_view& rest) {
  size_t end = 0;
  while (end < line.size() && !isBlank(line[end])) ++end;
  rest = trimmed(line.substr(end));
  return line.substr(0, end);
}

std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> found;
  size_t i = 0;
  while (i < text.size()) {
    if (isBlank(text[i])) {
      ++i;
      continue;
    }
    // Only a '#' that starts a word ends the list: "3 #4" gives one word, while "3#4" stays whole.
    if (text[i] == '#') break;
    const size_t begin = i;
    while (i < text.size() && !isBlank(text[i])) ++i;
    found.push_back(text.substr(begin, i - begin));
  }
  return found;
}

bool parseDecimal(std::string_view word, unsigned max, unsigned& value) {
  // An unsigned from_chars takes no sign and no blank.
  const char* const end = word.data() + word.size();
  unsigned parsed = 0;
  const std::from_chars_result result = std::from_chars(word.data(), end, parsed);
  // The pointer check refuses leftovers, as in "12x"; an empty word fails in from_chars. The
  // caller's value changes only on success.
  if (result.ec != std::errc{} || result.ptr != end || parsed > max) return false;
  value = parsed;
  return true;
}

}  // namespace orvalex::sim::description
