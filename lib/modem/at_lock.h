// SPDX-License-Identifier: Apache-2.0
// The AT-port lock: the lock state and the password check of the AT-lock
// library, with the deployment's default password or the caller's.
#pragma once

#include <stddef.h>

namespace orvalex::modem {

// The default password: exactly this many ASCII characters, and a NUL.
inline constexpr size_t kDefaultPasswordLength = 16;
using DefaultPasswordBuffer = char[kDefaultPasswordLength + 1];

// A caller's password: at most this many bytes, and a NUL after them.
inline constexpr size_t kCallerPasswordMax = 17;
using CallerPasswordBuffer = char[kCallerPasswordMax + 1];

// The lock state the library reports, logged and unchanged.
int atLockStatus() noexcept;

// Reads the default password setting into `buffer`: false, with an error
// line that holds nothing of the file's bytes, when the setting is missing
// or malformed (buffer then all zeros).
bool readDefaultPassword(DefaultPasswordBuffer& buffer) noexcept;

// The password check with the default password and `op`: true when it
// succeeds. Without a well-formed setting the library is not called.
bool openAtLock(int op) noexcept;

// Copies a caller's `length` bytes into the zero-filled `buffer`, so that
// the text ends at the first zero byte or after the last byte, and logs the
// length. False, with nothing copied or logged, for more than 17 bytes.
bool takeCallerPassword(const void* bytes, size_t length, CallerPasswordBuffer& buffer) noexcept;

// The password check with the text in `buffer` and `op`: true when it
// succeeds. The buffer is wiped afterwards.
bool checkCallerPassword(CallerPasswordBuffer& buffer, int op) noexcept;

}  // namespace orvalex::modem
