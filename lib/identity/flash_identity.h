// SPDX-License-Identifier: Apache-2.0
// Flash memory identity: the eMMC vendor and size, or the flash id of the
// kernel's application information on a device without eMMC.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <optional>

#include "identity/line_reads.h"

namespace orvalex::identity {

inline constexpr size_t kFlashTextSize = 50;

struct EmmcVendor {
  uint16_t manufacturerId;
  const char* name;
};

// Searched in order; an id outside it names the vendor "unknown".
inline constexpr EmmcVendor EmmcVendorTable[] = {
    {0x13, "Micron"}, {0x15, "Samsung"}, {0x45, "TOSHIBA"}, {0x90, "Hynix"}, {0x02, "SanDisk"},
};

// "VENDOR-BYTES" of the eMMC card when "ro.emmc" is a non-zero number
// ("query error" when its files cannot be opened or read, or its size does
// not fit in 64 bits), else the "FLASH_ID" value of /proc/app_info or "".
const char* flashIdentity(char (&text)[kFlashTextSize]) noexcept;

// The sector count at the start of a size line (leading white space, then
// digits; 0 without digits) times 512; none when that many bytes do not fit
// in 64 bits.
std::optional<uint64_t> sectorLineBytes(const char* line) noexcept;

}  // namespace orvalex::identity
