// SPDX-License-Identifier: Apache-2.0
// The escaped one-line form of a text that the host tools write and read:
// the log capture of liblog, the modem simulator's command record, state
// file and fault file, and (in Java) the menu's LogCapture. The form is
// described once, in docs/handset-formats.md ("Escaped text").
#pragma once

#include <string>
#include <string_view>

namespace orvalex::hosttext {

// A backslash is written \\, LF \n, CR \r, TAB \t, and every other byte
// outside 0x20..0x7e \xHH (lowercase hex), so that any text fits on one
// line. Nothing else is escaped.
std::string escape(std::string_view text);
// The same, appended to `out`.
void escapeAppend(std::string_view text, std::string& out);
// The same, written at `out`, which holds at least kEscapedBytesMax bytes
// for each byte of `text`; the end of what was written.
inline constexpr size_t kEscapedBytesMax = 4;  // "\xHH"
char* escapeInto(std::string_view text, char* out);

// Undoes escape() and reads the escapes hand-written files use too: \\ \n
// \r \t, \s (a blank), \" (a quote), \0 (a zero byte) and \xHH (either
// case). A backslash that starts none of these stands for itself, and the
// bytes after it are read as they come: a malformed \x is kept as text and
// a trailing backslash is a backslash.
std::string unescape(std::string_view text);
// The same, appended to `out`.
void unescapeAppend(std::string_view text, std::string& out);

}  // namespace orvalex::hosttext
