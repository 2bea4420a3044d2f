// SPDX-License-Identifier: Apache-2.0
// Reading the text descriptions that stand for emulated devices: one
// directive per line, a keyword and its arguments.
#pragma once

#include <errno.h>

#include <string_view>
#include <vector>

namespace orvalex::sim::description {

// The directive lines of a description: blank lines and lines whose first
// non-blank character is '#' are left out; blanks (space, tab, CR) around
// each line are dropped.
std::vector<std::string_view> directiveLines(std::string_view text);

// Splits a directive line into its keyword and the rest, blanks around the
// rest dropped.
std::string_view splitKeyword(std::string_view line, std::string_view& rest);

// The blank-separated words of `text`, up to a word that begins with '#'
// (a comment to the end of the line).
std::vector<std::string_view> words(std::string_view text);

// A decimal number of 0..`max`, digits only.
bool parseDecimal(std::string_view word, unsigned max, unsigned& value);

// A refused request, as the driver answers it: -1 with `error` in errno.
inline int refuse(int error) {
  errno = error;
  return -1;
}

}  // namespace orvalex::sim::description
