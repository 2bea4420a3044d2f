// SPDX-License-Identifier: Apache-2.0
// Device controls that act on kernel files directly: the USB switch, the
// kernel's console log level, and the check for mounted cards.
#pragma once

namespace orvalex::controls {

// Writes `mode` as "%d\n" to the USB switch state file: true when the
// write was taken. Modes above 5 are refused before anything is opened;
// lower ones, negative ones included, are the driver's to judge.
bool setUsbSwitch(int mode) noexcept;

// Writes the digit of `level` (0..7), one byte, to the kernel's printk
// file: true when that byte was written; a write that fails is logged as
// the open that fails is.
bool setConsoleLogLevel(int level) noexcept;

// Whether no mount point of the mount table begins with the NUL-terminated
// `prefix` (compared over its bytes); false as well when the table cannot
// be opened.
bool noMountPointBeginsWith(const char* prefix) noexcept;

}  // namespace orvalex::controls
