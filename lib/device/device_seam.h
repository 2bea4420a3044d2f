// SPDX-License-Identifier: Apache-2.0
// The device seam: the one place through which the library opens every
// device path and makes every ioctl.
//
// The android build passes each call straight to the kernel. The host
// build resolves absolute paths under ORVALEX_DEVICE_ROOT; a device node
// under /dev that is a regular file there is emulated: openPath records its
// path, and ioctlDevice hands its requests to the simulated devices (see
// docs/simulated-handset.md). Callers keep the handset's real paths and never call
// open/close/fopen/opendir/ioctl on device paths themselves.
#pragma once

#include <dirent.h>
#include <stdio.h>

namespace orvalex::device {

// open(2) of a device path; -1 with errno on failure. Close the descriptor
// with closePath (device::UniqueFd does), or hand it on with releasePath.
int openPath(const char* path, int flags);

// close(2) of a descriptor that openPath returned.
void closePath(int fd);

// Forgets a descriptor that openPath returned without closing it, for a
// new owner that will close it itself; returns the descriptor.
int releasePath(int fd);

// ioctl(2) on a descriptor that openPath returned.
int ioctlDevice(int fd, unsigned long request, void* arg);

// fopen(3) of a device path; null with errno on failure.
FILE* openStream(const char* path, const char* mode);

// opendir(3) of a device path; null with errno on failure.
DIR* openDirectory(const char* path);

}  // namespace orvalex::device
