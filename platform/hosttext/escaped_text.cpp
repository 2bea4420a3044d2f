/*
 * Turns arbitrary bytes into printable ASCII on one line and back again. escapeAppend and
 * unescapeAppend do the work and add to a string the caller owns; escape and unescape wrap them
 * with a fresh one. Unescaping an escaped text gives the original bytes. The reader also takes \s,
 * \" and \0, which the writer does not produce.
 */
#include "escaped_text.h"

namespace orvalex::hosttext {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool isPlain(unsigned char c) { return c >= 0x20 && c <= 0x7e && c != '\\'; }

}  // namespace

void escapeAppend(std::string_view text, std::string& out) {
  size_t i = 0;
  while (i < text.size()) {
    // Plain bytes go in runs: a log line is mostly plain text.
    size_t plain = i;
    while (plain < text.size() && isPlain(static_cast<unsigned char>(text[plain]))) ++plain;
    out.append(text.data() + i, plain - i);
    if (plain == text.size()) return;
    const unsigned char c = static_cast<unsigned char>(text[plain]);
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += "\\x";
        // High half first, so byte 0x1b becomes \x1b; both digits are written even for small
        // values, because the reader requires two.
        out += kHexDigits[c >> 4];
        out += kHexDigits[c & 0x0f];
    }
    i = plain + 1;
  }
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
  for (size_t i = 0; i < text.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept.
    if (text[i] != '\\' || i + 1 >= text.size()) {
      out += text[i];
      continue;
    }
    const char next = text[i + 1];
    switch (next) {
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
        if (i + 3 < text.size() && hexValue(text[i + 2]) >= 0 && hexValue(text[i + 3]) >= 0) {
          out += static_cast<char>(hexValue(text[i + 2]) * 16 + hexValue(text[i + 3]));
          // Two steps here, one after the switch and one from the loop pass all four characters of
          // \x41.
          i += 2;
          break;
        }
        out += '\\';
        continue;  // the backslash stands for itself; the 'x' is read next
      default:
        out += '\\';
        // Skips the increment below, so the next character is read on its own and \q comes out
        // unchanged.
        continue;
    }
    ++i;
  }
}

}  // namespace orvalex::hosttext
