// SPDX-License-Identifier: Apache-2.0
#include "tests/fuzz/fuzz_check.h"

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>

#include "host/text/escaped_text.h"

namespace orvalex::fuzz {

[[noreturn]] void fail(const char* what, std::string_view detail) {
  fprintf(stderr, "fuzz check failed: %s %s\n", what, shown(detail).c_str());
  abort();
}

std::string shown(std::string_view bytes) {
  constexpr size_t kShownMax = 400;
  // Cut before escaping, so the limit counts input bytes and the shown text can be longer than
  // kShownMax.
  std::string text = hosttext::escape(bytes.substr(0, kShownMax));
  if (bytes.size() > kShownMax) text += "...";
  return text;
}

// Empty text, a lone sign or a byte that is no digit fails and leaves value as it was; a number
// outside the bounds fails too, but is stored. Both bounds must be smaller in magnitude than 1 <<
// 40, where the reading is capped.
bool isDecimalInt(std::string_view word, int64_t low, int64_t high, int64_t& value) {
  size_t at = word.empty() || (word[0] != '+' && word[0] != '-') ? 0 : 1;
  if (at == word.size()) return false;
  int64_t magnitude = 0;
  for (; at < word.size(); ++at) {
    if (word[at] < '0' || word[at] > '9') return false;
    // Held past the int32 range, so that leading zeros of any number count for nothing.
    magnitude = std::min<int64_t>(magnitude * 10 + (word[at] - '0'), int64_t{1} << 40);
  }
  value = word[0] == '-' ? -magnitude : magnitude;
  return value >= low && value <= high;
}

}  // namespace orvalex::fuzz
