// Touch screen identity and firmware: the panel description, the scan of
// the input devices, the first input device's name and the firmware
// upgrade trigger.
#pragma once

#include <stddef.h>

namespace orvalex::identity {

// The panel description: at most 63 characters.
inline constexpr size_t kTouchTypeTextSize = 64;
// The driver's name of an input device: 40 bytes, and a NUL after them.
inline constexpr size_t kInputNameSize = 40;
inline constexpr size_t kInputNameTextSize = kInputNameSize + 1;

// Input event requests as the target's kernel encodes them (read
// direction 2 in bits 30-31, the buffer size in bits 16-29, type 'E' in
// bits 8-15, the number in bits 0-7). Spelled out, so that the values do
// not depend on the build host's headers.
inline constexpr size_t kKeyMaskSize = 96;                            // key bits 0..767
inline constexpr size_t kAxisMaskSize = 8;                            // absolute-axis bits 0..63
inline constexpr unsigned long kInputKeyBitsRequest = 0x80604521UL;   // EVIOCGBIT(EV_KEY, 96)
inline constexpr unsigned long kInputAxisBitsRequest = 0x80084523UL;  // EVIOCGBIT(EV_ABS, 8)
inline constexpr unsigned long kInputNameRequest = 0x80284506UL;      // EVIOCGNAME(40)
static_assert(kInputKeyBitsRequest == ((2UL << 30) | (kKeyMaskSize << 16) | ('E' << 8) | (0x20 + 1)));
static_assert(kInputAxisBitsRequest == ((2UL << 30) | (kAxisMaskSize << 16) | ('E' << 8) | (0x20 + 3)));
static_assert(kInputNameRequest == ((2UL << 30) | (kInputNameSize << 16) | ('E' << 8) | 0x06));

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
