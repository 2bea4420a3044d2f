// SPDX-License-Identifier: Apache-2.0
// Probes of single components: the acceleration sensor, the compass, the
// LCD panel and the SIM offline log by the first line of their files, and
// the camera sensors by the camera driver's request.
#pragma once

#include <linux/ioctl.h>
#include <stddef.h>
#include <stdint.h>

#include "identity/line_reads.h"

namespace orvalex::identity {

using ProbeBuffer = char[kProbeBufferSize];

// First line of the first acceleration-sensor file that opens; "query open
// error" when none opens, "query  get error" when it gives no line.
const char* accelerationSensorInfo(ProbeBuffer& buffer) noexcept;
// First line of the compass file, with the same failure texts.
const char* compassInfo(ProbeBuffer& buffer) noexcept;
// First line of the LCD panel file, with the same failure texts.
const char* lcdPanelInfo(ProbeBuffer& buffer) noexcept;
// First line of the SIM offline log; "0" without the log, "simcard log open
// error" when it gives no line.
const char* simOfflineLog(ProbeBuffer& buffer) noexcept;

// The camera driver's sensor information record: the sensor name, a NUL
// when it fits, and what else the driver keeps there.
inline constexpr size_t kCameraSensorRecordSize = 36;
inline constexpr size_t kCameraSensorNameSize = kCameraSensorRecordSize;  // at most 35 characters

// _IOR('m', 1, a pointer) of the 32-bit target. A 64-bit build's _IOR of a
// pointer would carry 8 in the size field, so this is the target's literal;
// a 4-byte type stands for the target's pointer in the check.
inline constexpr unsigned long kCameraSensorInfoRequest = 0x80046D01UL;
static_assert(kCameraSensorInfoRequest == _IOR('m', 1, uint32_t));

// The sensor name of camera 0 or 1, or "query error".
const char* cameraSensorName(int index, char (&name)[kCameraSensorNameSize]) noexcept;

}  // namespace orvalex::identity
