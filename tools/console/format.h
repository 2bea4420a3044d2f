// SPDX-License-Identifier: Apache-2.0
// What the console prints of the library's answers.
#pragma once

#include <stddef.h>

#include <string>
#include <vector>

namespace orvalex::console {

// The AT senders' result code in words: "0 ok", "-2 command failed".
std::string atResultWords(int result);

// The joined answer of the multi-line sender cut back into its lines: each
// line began with `prefix`, so a line starts wherever the prefix does (a
// line that holds the prefix further on is cut there too). An empty prefix
// leaves the answer whole; an empty answer has no lines.
std::vector<std::string> splitAtPrefix(const std::string& answer, const std::string& prefix);

// Lines of 16 bytes: the offset in hex, the bytes in hex, and the bytes as
// text with '.' for every byte outside 0x20..0x7e. Nothing for no bytes.
//   0000  51 58 34 41 00 ff                                QX4A..
std::string hexDump(const unsigned char* bytes, size_t count);

// "1 byte", "16 bytes".
std::string byteCount(size_t count);

}  // namespace orvalex::console
