// SPDX-License-Identifier: Apache-2.0
// OEM information records, read and written through the OEM information
// library in its fixed order of calls.
#pragma once

#include <stddef.h>

#include <memory>

namespace orvalex::nvdata {

// The largest record the menu reads, and the buffer it reads into; the
// buffer's zero bytes past the record end its text.
inline constexpr int kOemRecordMax = 16384;
inline constexpr size_t kOemReadBufferSize = 65536;
static_assert(static_cast<size_t>(kOemRecordMax) < kOemReadBufferSize);

// The types set_oeminfo writes; any other is refused.
inline constexpr int kOemTypeFirst = 1;
inline constexpr int kOemTypeLast = 28;

// The record of `type` in a heap buffer of kOemReadBufferSize bytes, its
// bytes followed by a zero byte (the bytes that the record's size covers
// are zeroed before the read), so that its text ends at its first zero
// byte and never past its size; null, with the failing step's log line,
// when it cannot be read.
std::unique_ptr<char[]> readOemRecord(int type) noexcept;

// Writes the first `length` bytes of `text` (zero-padded when the text is
// shorter) as the record of `type`, then reads it back and compares; true
// only when the record reads back identical. A type outside 1..28 is
// refused before the area is touched. Every failure is logged.
bool writeOemRecord(int type, int length, const char* text) noexcept;

}  // namespace orvalex::nvdata
