// Emulation of the ioctl devices of the handset, host build only. A device
// node under the device root that is a regular file holds the device's
// state as text; these functions answer the device's requests from it.
#pragma once

namespace orvalex::device::host {

// Answers `request` for the emulated device whose state file is `hostPath`.
// Returns what the device's driver would return, or -1 with errno (ENOTTY
// for a request no emulated device knows).
int emulateIoctl(const char* hostPath, unsigned long request, void* arg) noexcept;

}  // namespace orvalex::device::host
