// SPDX-License-Identifier: Apache-2.0
//
// The 32-bit little-endian words of the adb transport, the shell protocol,
// the sync service and the launcher's requests.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <string_view>

namespace orvalex::adbd {

inline void appendWord(std::string& out, uint32_t word) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((word >> shift) & 0xff));
}

// The word at `offset`, which has four bytes after it.
inline uint32_t wordAt(std::string_view bytes, size_t offset) {
  uint32_t word = 0;
  for (size_t i = 0; i < 4; ++i) word |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[offset + i])) << (8 * i);
  return word;
}

}  // namespace orvalex::adbd
