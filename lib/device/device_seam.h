// The device seam: the one place through which the library opens every
// device path and issues every ioctl.
//
// The android build passes each call straight to the kernel. The host
// build resolves absolute paths under ORVALEX_DEVICE_ROOT and, where a
// device node under the root is a regular file, answers the device's ioctl
// requests from that file (see docs/handset-formats.md). Callers keep the
// handset's real paths and never call open/fopen/opendir/ioctl themselves.
#pragma once

#include <dirent.h>
#include <stdio.h>

namespace orvalex::device {

// open(2) of a device path; -1 with errno on failure.
int openPath(const char* path, int flags);

// fopen(3) of a device path; null with errno on failure.
FILE* openStream(const char* path, const char* mode);

// opendir(3) of a device path; null with errno on failure.
DIR* openDirectory(const char* path);

// ioctl(2) on a descriptor that openPath returned.
int ioctlDevice(int fd, unsigned long request, void* arg);

}  // namespace orvalex::device
