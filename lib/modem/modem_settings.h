// SPDX-License-Identifier: Apache-2.0
// Modem status and mode commands: SIM-lock state, cell information,
// SIM-less mode, packet service domain and the modem's trace output.
#pragma once

#include <stddef.h>

namespace orvalex::modem {

// The cell information line: answers up to this size, NUL included.
inline constexpr size_t kCellInfoBufferSize = 5120;
using CellInfoBuffer = char[kCellInfoBufferSize];

// The "+XCELLINFO:" answer line, held in `buffer`, or "Unknown".
const char* networkStatus(CellInfoBuffer& buffer) noexcept;

// The SIM-lock state as a weighted sum, 0 to 9.
int simLockStatus() noexcept;

// SIM-less mode 0 or 1, or -1.
int cardMode() noexcept;
bool setCardMode(int mode) noexcept;

// The packet service domain: 0 "CC", 1 "CG", 2 "B"; -1 when the query fails.
int serviceDomain() noexcept;
bool setServiceDomain(int domainType) noexcept;

// Trace output off (0) or on (1); any other mode is left alone and true.
bool setModemTrace(int mode) noexcept;

}  // namespace orvalex::modem
