// Device seam of the host build: device paths resolve under the device
// root, and a device node under /dev that is a regular file there is
// emulated by the simulated devices (simulator/devices/).
//
// An emulated node is worked on at its own path under the root: openPath
// records the node's device and host paths with its descriptor, so that
// ioctlDevice can hand each request to the device the node stands for, and
// closePath forgets them. A node whose links lead to a regular file outside
// the root is refused (EXDEV); one that leads to a real device, inside the
// root or not, gets the real ioctl. Before any open, the simulated devices'
// open-fault control may make it fail.

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <unordered_map>

#include "device/device_seam.h"
#include "device/stream_open.h"
#include "host_root.h"
#include "sim_devices.h"

namespace orvalex::device {

namespace {

constexpr size_t kHostPathMax = PATH_MAX;
constexpr char kDeviceFolder[] = "/dev/";

struct EmulatedNode {
  std::string devicePath;
  std::string hostPath;
};

std::mutex gNodesMutex;
std::unordered_map<int, EmulatedNode> gNodes;  // by descriptor; guarded by gNodesMutex

bool isDeviceNodePath(const char* path) {
  return strncmp(path, kDeviceFolder, sizeof kDeviceFolder - 1) == 0;
}

void forget(int fd) noexcept {
  const std::lock_guard<std::mutex> lock(gNodesMutex);
  gNodes.erase(fd);
}

// Resolves `path` under the root and applies the open-fault control.
bool prepareOpen(const char* path, char (&hostPath)[kHostPathMax]) {
  if (path == nullptr) {
    errno = EFAULT;
    return false;
  }
  if (orvalex_host_resolve(path, hostPath, sizeof hostPath) != 0) return false;
  const int fault = orvalex_sim_open_fault(path);
  if (fault != 0) {
    errno = fault;
    return false;
  }
  return true;
}

}  // namespace

int openPath(const char* path, int flags) {
  char hostPath[kHostPathMax];
  if (!prepareOpen(path, hostPath)) return -1;
  const int fd = ::open(hostPath, flags);
  if (fd < 0) return -1;
  forget(fd);  // a record of an earlier descriptor of that number, closed elsewhere
  struct stat status;
  if (!isDeviceNodePath(path) || ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return fd;

  if (orvalex_host_is_inside_root(hostPath) != 1) {
    ::close(fd);
    errno = EXDEV;
    return -1;
  }
  try {
    const std::lock_guard<std::mutex> lock(gNodesMutex);
    gNodes[fd] = EmulatedNode{path, hostPath};
  } catch (...) {
    ::close(fd);
    errno = ENOMEM;
    return -1;
  }
  return fd;
}

void closePath(int fd) {
  if (fd < 0) return;
  forget(fd);
  ::close(fd);
}

int releasePath(int fd) {
  if (fd >= 0) forget(fd);
  return fd;
}

int ioctlDevice(int fd, unsigned long request, void* arg) {
  char devicePath[kHostPathMax];
  char hostPath[kHostPathMax];
  {
    const std::lock_guard<std::mutex> lock(gNodesMutex);
    const auto node = gNodes.find(fd);
    if (node == gNodes.end()) return ::ioctl(fd, request, arg);
    // Both fit: they were PATH_MAX-bounded when openPath recorded them.
    snprintf(devicePath, sizeof devicePath, "%s", node->second.devicePath.c_str());
    snprintf(hostPath, sizeof hostPath, "%s", node->second.hostPath.c_str());
  }
  return orvalex_sim_device_ioctl(devicePath, hostPath, request, arg);
}

FILE* openStream(const char* path, const char* mode) {
  char hostPath[kHostPathMax];
  if (!prepareOpen(path, hostPath)) return nullptr;
  return openStreamWithoutWaiting(hostPath, mode);
}

DIR* openDirectory(const char* path) {
  char hostPath[kHostPathMax];
  if (path == nullptr) {
    errno = EFAULT;
    return nullptr;
  }
  if (orvalex_host_resolve(path, hostPath, sizeof hostPath) != 0) return nullptr;
  return ::opendir(hostPath);
}

}  // namespace orvalex::device
