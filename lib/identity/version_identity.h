// SPDX-License-Identifier: Apache-2.0
// Version and board identity: the version texts of the menu's version
// screen, and the board id as the kernel gives it.
#pragma once

#include <stddef.h>

#include "identity/line_reads.h"

namespace orvalex::identity {

// Result buffers of the version texts.
inline constexpr size_t kVersionTextSize = 64;    // at most 63 characters
inline constexpr size_t kModemVersionSize = 100;  // the modem's answer line, at most 99 characters
inline constexpr size_t kBoardValueSize = kProbeBufferSize;

struct VersionBuffers {
  char text[kVersionTextSize];
  char modemAnswer[kModemVersionSize];
};

// The version or identity text of `kind` 0..7 (properties, board name,
// modem version, build date, fixed modem compile time, kernel version),
// held in `buffers` or fixed; "Error!" for any other kind. Logs the entry
// line first.
const char* versionText(int kind, VersionBuffers& buffers) noexcept;

// The board-id line, newline included, or "".
const char* boardIdLine(char (&buffer)[kBoardValueSize]) noexcept;

// The "hw_version" value of /proc/app_info when it is found and not
// empty, else the "board_id" value (even empty), else "".
const char* hardwareBoardId(char (&buffer)[kBoardValueSize]) noexcept;

}  // namespace orvalex::identity
