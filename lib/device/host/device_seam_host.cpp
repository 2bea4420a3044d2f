// Device seam of the host build: device paths resolve under the device
// root, and a device node that is a regular file there is emulated.

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "device/device_seam.h"
#include "device/host/emulated_devices.h"
#include "host_root.h"

namespace orvalex::device {

namespace {

constexpr size_t kHostPathMax = PATH_MAX;

// Host path of the file an open descriptor refers to.
bool hostPathOf(int fd, char* path, size_t size) {
  char link[64];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t length = readlink(link, path, size - 1);
  if (length < 0) return false;
  if (static_cast<size_t>(length) >= size - 1) {
    errno = ENAMETOOLONG;
    return false;
  }
  path[length] = '\0';
  return true;
}

}  // namespace

int openPath(const char* path, int flags) {
  char hostPath[kHostPathMax];
  if (orvalex_host_resolve(path, hostPath, sizeof hostPath) != 0) return -1;
  return ::open(hostPath, flags);
}

FILE* openStream(const char* path, const char* mode) {
  char hostPath[kHostPathMax];
  if (orvalex_host_resolve(path, hostPath, sizeof hostPath) != 0) return nullptr;
  return ::fopen(hostPath, mode);
}

DIR* openDirectory(const char* path) {
  char hostPath[kHostPathMax];
  if (orvalex_host_resolve(path, hostPath, sizeof hostPath) != 0) return nullptr;
  return ::opendir(hostPath);
}

int ioctlDevice(int fd, unsigned long request, void* arg) {
  struct stat status;
  if (fstat(fd, &status) != 0) return -1;
  if (!S_ISREG(status.st_mode)) return ::ioctl(fd, request, arg);

  // A regular file stands for the device: its state is the file's text.
  char hostPath[kHostPathMax];
  if (!hostPathOf(fd, hostPath, sizeof hostPath)) return -1;
  return host::emulateIoctl(hostPath, request, arg);
}

}  // namespace orvalex::device
