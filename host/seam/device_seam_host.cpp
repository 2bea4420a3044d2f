// Device seam of the host build: device paths resolve under the device
// root, and a device node under /dev that is a regular file there is
// emulated by the simulated devices (simulator/devices/).
//
// An emulated node is worked on at its own path under the root: openPath
// records the device and host paths of every node it opens under /dev with
// its descriptor, so that ioctlDevice can hand each request on a regular
// file to the device the node stands for, together with the descriptor to
// read it through; closePath forgets them. A node whose links lead to a
// regular file outside the root is refused (EXDEV); one that leads to a
// real device, inside the root or not, gets the real ioctl. Before any
// open, the simulated devices' open-fault control may make it fail, and the
// modem's tty is refused when it leads to no live modem simulator.
//
// A node is first opened with no symbolic link allowed anywhere in its
// host path: when that succeeds, the node lies inside the root by its path
// alone, and nothing is looked up again. Otherwise it is opened as it
// stands and, when it is a regular file, its real path is checked.
//
// When ROOT/.sim/seam/opens exists, the device path of every open that
// succeeds is appended to it, one line each: the record of what a run of
// the library opened, which a capture of a handset is checked against.

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/openat2.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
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
constexpr char kModemTtyPath[] = "/dev/xmd-tty6";
constexpr char kOpenJournal[] = ORVALEX_SIM_FOLDER "/seam/opens";

struct EmulatedNode {
  std::string devicePath;
  std::string hostPath;
};

std::mutex gNodesMutex;
std::unordered_map<int, EmulatedNode> gNodes;  // by descriptor; guarded by gNodesMutex

bool isDeviceNodePath(const char* path) {
  return strncmp(path, kDeviceFolder, sizeof kDeviceFolder - 1) == 0;
}

// Whether a ".." component could lead the path out of where it names.
bool climbs(const char* path) {
  for (const char* at = strstr(path, ".."); at != nullptr; at = strstr(at + 2, "..")) {
    if ((at == path || at[-1] == '/') && (at[2] == '\0' || at[2] == '/')) return true;
  }
  return false;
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

// On a simulated handset the modem's tty leads only to a live modem
// simulator of this root: a link left by one that was killed names a
// pseudo-terminal that someone else may hold now, and the channel's
// handshake must never reach it. Refused with ENXIO.
bool refusesModemTty(const char* path, const char* hostPath) {
  if (strcmp(path, kModemTtyPath) != 0) return false;
  const int fault = orvalex_sim_modem_tty_fault(hostPath);
  if (fault == 0) return false;
  errno = fault;
  return true;
}

// open(2) that fails when any component of the path is a symbolic link;
// -1 also where the kernel lacks openat2(2).
int openWithoutLinks(const char* hostPath, int flags) {
  struct open_how how;
  memset(&how, 0, sizeof how);
  how.flags = static_cast<unsigned long long>(flags);
  how.resolve = RESOLVE_NO_SYMLINKS;
  return static_cast<int>(::syscall(SYS_openat2, AT_FDCWD, hostPath, &how, sizeof how));
}

// Keeps the node's paths with its descriptor; false (the descriptor closed,
// errno ENOMEM) when they cannot be kept.
bool record(int fd, const char* path, const char* hostPath) {
  try {
    const std::lock_guard<std::mutex> lock(gNodesMutex);
    gNodes[fd] = EmulatedNode{path, hostPath};
    return true;
  } catch (...) {
    ::close(fd);
    errno = ENOMEM;
    return false;
  }
}

// Appends `path` to the open journal when the handset has one; errno stays.
void journalOpen(const char* path) noexcept {
  const int savedErrno = errno;
  char journal[kHostPathMax];
  if (orvalex_host_resolve(kOpenJournal, journal, sizeof journal) == 0) {
    // Not waiting, and never through a link: a FIFO or a link in its place is no journal.
    const int fd = ::open(journal, O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      char line[kHostPathMax + 1];
      const int length = snprintf(line, sizeof line, "%s\n", path);
      if (length > 0 && static_cast<size_t>(length) < sizeof line) {
        const ssize_t written = ::write(fd, line, static_cast<size_t>(length));
        (void)written;  // a journal that takes nothing costs the open nothing
      }
      ::close(fd);
    }
  }
  errno = savedErrno;
}

// The descriptor of an open that succeeded, journaled.
int journaled(int fd, const char* path) noexcept {
  if (fd >= 0) journalOpen(path);
  return fd;
}

}  // namespace

int openPath(const char* path, int flags) {
  char hostPath[kHostPathMax];
  if (!prepareOpen(path, hostPath)) return -1;
  if (refusesModemTty(path, hostPath)) return -1;
  if (isDeviceNodePath(path) && !climbs(path)) {
    const int fd = openWithoutLinks(hostPath, flags);
    if (fd >= 0) return record(fd, path, hostPath) ? journaled(fd, path) : -1;
  }
  const int fd = ::open(hostPath, flags);
  if (fd < 0) return -1;
  forget(fd);  // a record of an earlier descriptor of that number, closed elsewhere
  struct stat status;
  if (!isDeviceNodePath(path) || ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    return journaled(fd, path);
  }

  if (orvalex_host_is_inside_root(hostPath) != 1) {
    ::close(fd);
    errno = EXDEV;
    return -1;
  }
  return record(fd, path, hostPath) ? journaled(fd, path) : -1;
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
  struct stat status;
  if (::fstat(fd, &status) != 0) return -1;
  if (!S_ISREG(status.st_mode)) return ::ioctl(fd, request, arg);
  return orvalex_sim_device_ioctl(devicePath, hostPath, fd, &status, request, arg);
}

FILE* openStream(const char* path, const char* mode) {
  char hostPath[kHostPathMax];
  if (!prepareOpen(path, hostPath)) return nullptr;
  FILE* stream = openStreamWithoutWaiting(hostPath, mode);
  if (stream != nullptr) journalOpen(path);
  return stream;
}

DIR* openDirectory(const char* path) {
  char hostPath[kHostPathMax];
  if (path == nullptr) {
    errno = EFAULT;
    return nullptr;
  }
  if (orvalex_host_resolve(path, hostPath, sizeof hostPath) != 0) return nullptr;
  DIR* directory = ::opendir(hostPath);
  if (directory != nullptr) journalOpen(path);
  return directory;
}

}  // namespace orvalex::device
