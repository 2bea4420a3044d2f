// SPDX-License-Identifier: Apache-2.0
// The escaped one-line text form, both ways. Every text escapes to one line
// of printable bytes and reads back as itself; any line, however malformed,
// reads as the documented rules say, checked against a reading of its own.

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <string_view>

#include "host/text/escaped_text.h"
#include "tests/fuzz/scratch_root.h"

namespace {

using orvalex::fuzz::fail;

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The reading rules, one escape at a time: \\ \n \r \t \s \" \0 and \xHH of
// either case; a backslash that starts none of these stands for itself and
// the bytes after it are read as they come.
std::string readAsDocumented(std::string_view text) {
  std::string out;
  size_t at = 0;
  while (at < text.size()) {
    if (text[at] != '\\' || at + 1 == text.size()) {
      out += text[at++];
      continue;
    }
    const char next = text[at + 1];
    const char* const kSingles = "\\nrts\"0";
    const char* const kMeanings = "\\\n\r\t \"";
    const std::string_view singles(kSingles);
    const size_t single = singles.find(next);
    if (single != std::string_view::npos) {
      out += single < 6 ? kMeanings[single] : '\0';
      at += 2;
    } else if (next == 'x' && at + 3 < text.size() && hexDigit(text[at + 2]) >= 0 &&
               hexDigit(text[at + 3]) >= 0) {
      out += static_cast<char>(hexDigit(text[at + 2]) * 16 + hexDigit(text[at + 3]));
      at += 4;
    } else {
      out += '\\';
      at += 1;
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  const std::string escaped = orvalex::hosttext::escape(bytes);
  for (const char c : escaped) {
    if (c < 0x20 || c > 0x7e) fail("escaped text holds an unprintable byte:", bytes);
  }
  if (orvalex::hosttext::unescape(escaped) != bytes) fail("escaped text does not read back:", bytes);

  const std::string read = orvalex::hosttext::unescape(bytes);
  if (read.size() > bytes.size()) fail("reading made the text longer:", bytes);
  if (read != readAsDocumented(bytes)) fail("read otherwise than the documented rules:", bytes);
  return 0;
}
