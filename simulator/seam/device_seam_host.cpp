// SPDX-License-Identifier: Apache-2.0
// Device seam of the host build. Every device path the library opens is
// resolved inside the device root by the host side's one rule
// (host/root/host_root.h): no link and no ".." leads out of it, but to the
// few device nodes a simulated handset needs, and to the pseudo-terminal
// that a live modem simulator of the root serves. A device node under /dev
// that is a regular file there is emulated by the simulated devices
// (simulator/devices/).
//
// A request is an open, its ioctls and the close. Its open makes the one
// look-up of the simulator's files (every fault control and journal lives
// in a folder of .sim): only when that finds some are the simulated
// devices asked whether the open is to fail, and only then do they look
// for their journals. openPath records every node under /dev that it opens
// inside the root with its descriptor: its device path, the root it was
// opened in (bound when the node's path held a link, so that a write
// through it works on that handset from the open to its rename) and what
// the look-up found; ioctlDevice hands each request on a recorded
// descriptor to the simulated devices, which answer it through that
// descriptor (or leave it to the kernel when the node is no regular file);
// closePath forgets the record. A node reached through a link to a real
// device outside the root is not recorded: the kernel answers it. Which
// opens the simulated devices refuse (an open-fault control) is theirs to
// say, in one call before the open; which pseudo-terminal a link out may
// lead to, on the node found, before it is opened.
//
// When ROOT/.sim/seam/opens exists, the device path of every open that
// succeeds is appended to it, one line each: the record of what a run of
// the library opened, which a capture of a handset is checked against.

#include <android-base/unique_fd.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "device/device_seam.h"
#include "device/stream_open.h"
#include "host/root/host_root.h"
#include "simulator/devices/sim_devices.h"

namespace orvalex::device {

namespace {

using hostroot::Root;
using hostroot::SimFiles;

constexpr char kDeviceFolder[] = "/dev/";
constexpr char kOpenJournal[] = "/.sim/seam/opens";
// As fopen creates files, less the umask; the library's opens create none.
constexpr mode_t kNewFileMode = 0666;

struct EmulatedNode {
  std::string devicePath;
  Root root;
  bool simFiles;
};

std::mutex gNodesMutex;
// By descriptor; guarded by gNodesMutex. Shared, so that a request in
// progress keeps its node's root while another thread closes it.
std::unordered_map<int, std::shared_ptr<const EmulatedNode>> gNodes;

bool isDeviceNodePath(const char* path) {
  return strncmp(path, kDeviceFolder, sizeof kDeviceFolder - 1) == 0;
}

void forget(int fd) noexcept {
  const std::lock_guard<std::mutex> lock(gNodesMutex);
  gNodes.erase(fd);
}

orvalex_sim_root simRootOf(const Root& root) {
  return {root.path().data(), root.descriptor(), root.resolvedByName() ? 1 : 0};
}

// The request's one look-up: whether any of the files an open of `path`
// may consult exists (its open-fault control, the journal of opens, the
// device's request journal).
SimFiles lookUp(Root& root, const char* path) noexcept {
  constexpr size_t kFolderLength = sizeof ORVALEX_SIM_OPEN_FAIL_FOLDER - 1;
  char control[hostroot::kPathMax];
  const size_t pathLength = strlen(path);
  // A control's path too long to name is one that no open finds.
  std::string_view openFault;
  if (kFolderLength + pathLength < sizeof control) {
    memcpy(control, ORVALEX_SIM_OPEN_FAIL_FOLDER, kFolderLength);
    memcpy(control + kFolderLength, path, pathLength);
    openFault = std::string_view(control, kFolderLength + pathLength);
  }
  const char* requestJournal = orvalex_sim_request_journal(path);
  return root.simFiles({openFault, kOpenJournal, requestJournal != nullptr ? requestJournal : std::string_view()});
}

// Whether a live simulator of the root serves `terminal`.
bool servedByLiveModem(Root& root, dev_t terminal) noexcept {
  const orvalex_sim_root handset = simRootOf(root);
  return orvalex_sim_serves_terminal(&handset, static_cast<unsigned long long>(terminal)) != 0;
}

// The request's look-up, and the simulated devices' judgement of the open
// (its fault control, the modem tty's rule): false, with errno, when the
// open is to fail.
bool mayOpen(Root& root, const char* path, SimFiles& simFiles) noexcept {
  simFiles = lookUp(root, path);
  const orvalex_sim_root handset = simRootOf(root);
  const int refusal = orvalex_sim_open_refusal(&handset, path, simFiles != SimFiles::kNone ? 1 : 0);
  if (refusal == 0) return true;
  errno = refusal;
  return false;
}

// Appends `path` to the open journal when the request's look-up found
// simulator files and the handset has the journal; errno stays.
void journalOpen(Root& root, SimFiles simFiles, const char* path) noexcept {
  if (simFiles == SimFiles::kNone) return;
  const int savedErrno = errno;
  // Not waiting, and never through a link: a FIFO, a link or a hard link in its place is no journal.
  const android::base::unique_fd journal(hostroot::openInPlace(root, kOpenJournal, O_WRONLY | O_APPEND));
  if (journal.ok()) {
    char line[hostroot::kPathMax + 1];
    const int length = snprintf(line, sizeof line, "%s\n", path);
    if (length > 0 && static_cast<size_t>(length) < sizeof line) {
      const ssize_t written = ::write(journal.get(), line, static_cast<size_t>(length));
      (void)written;  // a journal that takes nothing costs the open nothing
    }
  }
  errno = savedErrno;
}

// Keeps the node with its descriptor; false (the descriptor closed, errno
// ENOMEM) when it cannot be kept.
bool record(int fd, const char* path, Root root, SimFiles simFiles) {
  try {
    auto node = std::make_shared<const EmulatedNode>(
        EmulatedNode{path, std::move(root), simFiles != SimFiles::kNone});
    const std::lock_guard<std::mutex> lock(gNodesMutex);
    gNodes[fd] = std::move(node);
    return true;
  } catch (...) {
    ::close(fd);
    errno = ENOMEM;
    return false;
  }
}

// open(2) of a stream's device path, for openStreamWithoutWaiting.
int openStreamDescriptor(const char* path, int flags, mode_t mode) {
  Root root;
  SimFiles simFiles = SimFiles::kNone;
  if (!mayOpen(root, path, simFiles)) return -1;
  bool realDevice = false;
  const int fd = root.openNode(path, flags, mode, realDevice, servedByLiveModem);
  if (fd >= 0) journalOpen(root, simFiles, path);
  return fd;
}

}  // namespace

int openPath(const char* path, int flags) {
  if (path == nullptr) {
    errno = EFAULT;
    return -1;
  }
  Root root;
  SimFiles simFiles = SimFiles::kNone;
  if (!mayOpen(root, path, simFiles)) return -1;
  bool realDevice = false;
  const int fd = root.openNode(path, flags, kNewFileMode, realDevice, servedByLiveModem);
  if (fd < 0) return -1;
  forget(fd);  // a record of an earlier descriptor of that number, closed elsewhere
  journalOpen(root, simFiles, path);
  if (!isDeviceNodePath(path) || realDevice) return fd;
  return record(fd, path, std::move(root), simFiles) ? fd : -1;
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
  std::shared_ptr<const EmulatedNode> node;
  {
    const std::lock_guard<std::mutex> lock(gNodesMutex);
    const auto found = gNodes.find(fd);
    if (found == gNodes.end()) return ::ioctl(fd, request, arg);
    node = found->second;
  }
  const orvalex_sim_node requestNode = {
      node->devicePath.c_str(),
      fd,
      simRootOf(node->root),
      node->simFiles ? 1 : 0};
  int emulated = 1;
  const int result = orvalex_sim_device_ioctl(&requestNode, request, arg, &emulated);
  return emulated != 0 ? result : ::ioctl(fd, request, arg);
}

FILE* openStream(const char* path, const char* mode) {
  if (path == nullptr) {
    errno = EFAULT;
    return nullptr;
  }
  return openStreamWithoutWaiting(path, mode, openStreamDescriptor);
}

DIR* openDirectory(const char* path) {
  if (path == nullptr) {
    errno = EFAULT;
    return nullptr;
  }
  Root root;
  const SimFiles simFiles = root.simFiles({kOpenJournal});
  const int fd = root.open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return nullptr;
  }
  journalOpen(root, simFiles, path);
  return dir;
}

}  // namespace orvalex::device
