// SPDX-License-Identifier: Apache-2.0
// Device seam of the android build: every call goes to the kernel as it is,
// except that a stream's open never waits (device/stream_open.h).

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "device/device_seam.h"
#include "device/stream_open.h"

namespace orvalex::device {

int openPath(const char* path, int flags) { return ::open(path, flags); }

void closePath(int fd) { ::close(fd); }

int releasePath(int fd) { return fd; }

int ioctlDevice(int fd, unsigned long request, void* arg) { return ::ioctl(fd, request, arg); }

FILE* openStream(const char* path, const char* mode) { return openStreamWithoutWaiting(path, mode); }

DIR* openDirectory(const char* path) { return ::opendir(path); }

}  // namespace orvalex::device
