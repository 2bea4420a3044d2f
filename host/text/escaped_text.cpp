// SPDX-License-Identifier: Apache-2.0
#include "host/text/escaped_text.h"

#include <algorithm>

namespace orvalex::hosttext {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Bytes from 0x7f up are not plain, so a UTF-8 character is escaped byte by byte.
bool isPlain(unsigned char c) { return c >= 0x20 && c <= 0x7e && c != '\\'; }

}  // namespace

// Writes no NUL and checks no bound: the caller provides up to four bytes per input byte and takes
// the length from the returned end.
char* escapeInto(std::string_view text, char* out) {
  size_t i = 0;
  while (i < text.size()) {
    // Plain bytes go in runs: a log line is mostly plain text.
    size_t plain = i;
    while (plain < text.size() && isPlain(static_cast<unsigned char>(text[plain]))) ++plain;
    std::copy(text.data() + i, text.data() + plain, out);
    out += plain - i;
    if (plain == text.size()) break;
    // Unsigned, so that 0xe9 gives the digit indexes 14 and 9 ("\xe9") and not a negative index.
    const unsigned char c = static_cast<unsigned char>(text[plain]);
    *out++ = '\\';
    switch (c) {
      case '\\':
        *out++ = '\\';
        break;
      case '\n':
        *out++ = 'n';
        break;
      case '\r':
        *out++ = 'r';
        break;
      case '\t':
        *out++ = 't';
        break;
      default:
        *out++ = 'x';
        *out++ = kHexDigits[c >> 4];
        *out++ = kHexDigits[c & 0x0f];
    }
    i = plain + 1;
  }
  return out;
}

void escapeAppend(std::string_view text, std::string& out) {
  // Grows to the worst case, then trims to what was written. `text` must not view `out`, whose
  // buffer the resize may move.
  const size_t start = out.size();
  out.resize(start + kEscapedBytesMax * text.size());
  out.resize(static_cast<size_t>(escapeInto(text, out.data() + start) - out.data()));
}

std::string escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  escapeAppend(text, out);
  return out;
}

std::string unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  unescapeAppend(text, out);
  return out;
}

void unescapeAppend(std::string_view text, std::string& out) {
  size_t i = 0;
  while (i < text.size()) {
    // The bytes up to the next backslash go in one run.
    const size_t backslash = std::min(text.find('\\', i), text.size());
    out.append(text.data() + i, backslash - i);
    i = backslash;
    if (i >= text.size()) return;
    if (i + 1 >= text.size()) {
      out += '\\';  // a trailing backslash is a backslash
      return;
    }
    switch (text[i + 1]) {
      case '\\':
        out += '\\';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 's':
        out += ' ';
        break;
      case '"':
        out += '"';
        break;
      case '0':
        out += '\0';
        break;
      case 'x':
        // Needs both digits: "\x41" gives "A", while "\x4" stays as it is.
        if (i + 3 < text.size() && hexValue(text[i + 2]) >= 0 && hexValue(text[i + 3]) >= 0) {
          out += static_cast<char>(hexValue(text[i + 2]) * 16 + hexValue(text[i + 3]));
          i += 4;
          continue;
        }
        [[fallthrough]];
      default:
        out += '\\';  // the backslash stands for itself; what follows is read next
        ++i;
        continue;
    }
    i += 2;
  }
}

}  // namespace orvalex::hosttext
