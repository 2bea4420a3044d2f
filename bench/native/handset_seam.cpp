// SPDX-License-Identifier: Apache-2.0
// The device seam of the handset-path benchmarks: the handset's own seam
// (every call straight to the kernel), with the simulated handset's folder
// put before each device path, as cheaply as that can be done. No fault
// control, no request journal, no emulation: what a method costs here is
// what it costs on a handset whose files are these, ioctls apart.

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "bench/native/handset_seam.h"

#include "device/device_seam.h"
#include "device/stream_open.h"

namespace {

char gRoot[PATH_MAX / 2];
size_t gRootLength;

}  // namespace

void orvalex::bench::setDeviceRoot(const std::string& root) {
  gRootLength = root.copy(gRoot, sizeof gRoot - 1);
  gRoot[gRootLength] = '\0';
}

namespace orvalex::device {

namespace {

// The root and a path after it, in one buffer per call.
class RootedPath {
 public:
  explicit RootedPath(const char* path) {
    const size_t length = strnlen(path, sizeof text_ - gRootLength - 1);
    memcpy(text_, gRoot, gRootLength);
    memcpy(text_ + gRootLength, path, length);
    text_[gRootLength + length] = '\0';
  }
  const char* get() const { return text_; }

 private:
  char text_[PATH_MAX];
};

}  // namespace

int openPath(const char* path, int flags) { return ::open(RootedPath(path).get(), flags); }

void closePath(int fd) { ::close(fd); }

int releasePath(int fd) { return fd; }

int ioctlDevice(int fd, unsigned long request, void* arg) { return ::ioctl(fd, request, arg); }

FILE* openStream(const char* path, const char* mode) {
  return openStreamWithoutWaiting(RootedPath(path).get(), mode);
}

DIR* openDirectory(const char* path) { return ::opendir(RootedPath(path).get()); }

}  // namespace orvalex::device
