// SPDX-License-Identifier: Apache-2.0
// The NV items behind the menu's settings and factory data: USB port mode,
// log switch, factory information, board information and serial number.
#pragma once

#include <stddef.h>

namespace orvalex::nvdata {

// Result buffers: one byte longer than the item's data, so that the text
// always ends in a zero byte.
inline constexpr size_t kFactoryInfoSize = 129;  // FAC11 (104) + FAC12 (24) + 1
inline constexpr size_t kBoardInfoSize = 33;     // BSN (32) + 1
inline constexpr size_t kSerialNumberSize = 17;  // SN (16) + 1

// The stored USB port mode; -1 when the item holds no number, 0 when the
// device or the request failed.
int readUsbMode() noexcept;
// Stores `mode` as decimal text; true when the driver answered 0.
bool writeUsbMode(int mode) noexcept;

// The log switch byte 0..255, or -1 when it cannot be read.
int readLogSwitch() noexcept;
// Stores the low 8 bits of `value`; true on success.
bool writeLogSwitch(int value) noexcept;

// Reads FAC11 into bytes 0..103 and FAC12 into bytes 104..127 of a zeroed
// buffer and logs what was read; failed reads leave their part zero. True
// when at least one of the two items was read.
bool readFactoryInfo(char (&text)[kFactoryInfoSize]) noexcept;
// Turns every byte of 0..127 that is zero or above 0x7F into a space, so
// that the text is 128 characters of 0x01..0x7F.
void spaceOutFactoryInfo(char (&text)[kFactoryInfoSize]) noexcept;

// The board information text, or "get borad failed".
void readBoardInfo(char (&text)[kBoardInfoSize]) noexcept;
// The serial number text, or "get sn failed".
void readSerialNumber(char (&text)[kSerialNumberSize]) noexcept;

// The value of the decimal number at the start of `bytes` (leading white
// space, an optional sign, digits), read as "%d" would and never past
// `size` bytes; false when there is none. Values beyond int are held at
// INT_MIN and INT_MAX.
bool parseDecimal(const unsigned char* bytes, size_t size, int& value) noexcept;

}  // namespace orvalex::nvdata
