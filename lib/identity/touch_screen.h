// SPDX-License-Identifier: Apache-2.0
// Touch screen identity and firmware: the panel description, the scan of
// the input devices, the first input device's name and the firmware
// upgrade trigger.
#pragma once

#include <linux/input.h>
#include <stddef.h>

namespace orvalex::identity {

// The panel description: at most 63 characters.
inline constexpr size_t kTouchTypeTextSize = 64;
// The driver's name of an input device: 40 bytes, and a NUL after them.
inline constexpr size_t kInputNameSize = 40;
inline constexpr size_t kInputNameTextSize = kInputNameSize + 1;

// The input event requests. Their sizes are lengths, not pointers, so the
// kernel's macros give the target's numbers on every build.
inline constexpr size_t kKeyMaskSize = (KEY_MAX + 1) / 8;   // key bits 0..767
inline constexpr size_t kAxisMaskSize = (ABS_MAX + 1) / 8;  // absolute-axis bits 0..63
inline constexpr unsigned long kInputKeyBitsRequest = EVIOCGBIT(EV_KEY, kKeyMaskSize);
inline constexpr unsigned long kInputAxisBitsRequest = EVIOCGBIT(EV_ABS, kAxisMaskSize);
inline constexpr unsigned long kInputNameRequest = EVIOCGNAME(kInputNameSize);
static_assert(kInputKeyBitsRequest == 0x80604521UL && kInputAxisBitsRequest == 0x80084523UL &&
              kInputNameRequest == 0x80284506UL);

// The description assembled from /proc/tp_hw_type, the first line of
// /sys/android_touch/vendor when there is no type file, or an error text.
const char* touchScreenTypeInfo(char (&text)[kTouchTypeTextSize]) noexcept;

// Scans /dev/input for a touch device and logs what it finds; "query
// error" on every path. No step names the controller, so there is no name
// to answer with.
const char* touchScreenId() noexcept;

// The name /dev/input/event0 reports, or "query error".
const char* touchScreenVersion(char (&name)[kInputNameTextSize]) noexcept;

// Writes the upgrade command to the touch driver: the write's result (1),
// or -1.
int touchScreenFirmwareUpgrade() noexcept;

}  // namespace orvalex::identity
