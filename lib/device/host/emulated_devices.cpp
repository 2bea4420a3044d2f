#include "device/host/emulated_devices.h"

#include <errno.h>
#include <limits.h>
#include <string.h>
#include <sys/stat.h>

#include "device/host/nv_image.h"

namespace orvalex::device::host {

namespace {

constexpr size_t kHostPathMax = PATH_MAX;

// The path of a descriptor whose file a writer has since replaced (by
// renaming a new file over it) reads back with this suffix; the device's
// state is then the file now at the path without it.
constexpr char kReplacedSuffix[] = " (deleted)";

const char* currentStatePath(const char* hostPath, char (&path)[kHostPathMax]) {
  const size_t length = strlen(hostPath);
  const size_t suffix = sizeof kReplacedSuffix - 1;
  struct stat status;
  if (length <= suffix || length >= sizeof path || strcmp(hostPath + length - suffix, kReplacedSuffix) != 0 ||
      ::stat(hostPath, &status) == 0) {
    return hostPath;
  }
  memcpy(path, hostPath, length - suffix);
  path[length - suffix] = '\0';
  return path;
}

}  // namespace

int emulateIoctl(const char* hostPath, unsigned long request, void* arg) noexcept {
  char path[kHostPathMax];
  const char* statePath = currentStatePath(hostPath, path);
  switch (request) {
    case kNvDriverRequest:
      return answerNvRequest(statePath, arg);
    default:
      errno = ENOTTY;
      return -1;
  }
}

}  // namespace orvalex::device::host
