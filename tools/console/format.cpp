// SPDX-License-Identifier: Apache-2.0
#include "tools/console/format.h"

#include <stdio.h>

#include <algorithm>

namespace orvalex::console {

namespace {

constexpr size_t kDumpWidth = 16;

}  // namespace

std::string atResultWords(int result) {
  switch (result) {
    case 0:
      return "0 ok";
    case -1:
      return "-1 channel could not be opened";
    case -2:
      return "-2 command failed";
    case -3:
      return "-3 no response text";
    default:
      return std::to_string(result) + " unknown result";
  }
}

std::vector<std::string> splitAtPrefix(const std::string& answer, const std::string& prefix) {
  if (answer.empty()) return {};
  if (prefix.empty()) return {answer};
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < answer.size()) {
    const bool atPrefix = answer.compare(start, prefix.size(), prefix) == 0;
    // The search skips a prefix standing at start; otherwise it would find that one again, cut an
    // empty line and never advance. With prefix "+A", "+A1+A2" is cut at 3, then at its end, as
    // min turns npos into the size. Text before the first prefix becomes a line of its own.
    const size_t next =
        std::min(answer.find(prefix, atPrefix ? start + prefix.size() : start), answer.size());
    lines.push_back(answer.substr(start, next - start));
    start = next;
  }
  return lines;
}

std::string hexDump(const unsigned char* bytes, size_t count) {
  std::string dump;
  for (size_t offset = 0; offset < count; offset += kDumpWidth) {
    char field[24];
    snprintf(field, sizeof field, "%04zx  ", offset);
    dump += field;
    std::string text;
    // Runs the full width even past count, so that a short last row is padded and its text column
    // still lines up.
    for (size_t i = offset; i < offset + kDumpWidth; ++i) {
      if (i < count) {
        snprintf(field, sizeof field, "%02x ", bytes[i]);
        dump += field;
        text += (bytes[i] >= 0x20 && bytes[i] <= 0x7e) ? static_cast<char>(bytes[i]) : '.';
      } else {
        dump += "   ";
      }
    }
    dump += " " + text + "\n";
  }
  return dump;
}

std::string byteCount(size_t count) { return std::to_string(count) + (count == 1 ? " byte" : " bytes"); }

}  // namespace orvalex::console
