// SPDX-License-Identifier: Apache-2.0
// Entry points of the simulated devices: the open-fault control, which
// pseudo-terminal a live simulator of a root serves (live_modem.h) and the dispatch of each request
// to the device that the node stands for: the NV image at /dev/nve0, an
// input event device for every node in /dev/input/, a camera for every
// node in /dev/msm_camera/.
//
// Open faults: a file ROOT/.sim/open-fail/<device path> holding the word
// "always" makes every open of that node fail with EIO; one holding a count
// N makes the next N opens fail, then the node opens, and "once" is the
// count 1. A count is taken down under the control's flock, so that of
// opens at the same moment exactly N fail, and the file is removed when it
// reaches 0 (0 is written first, for an open that already holds the file).
// Any other word counts as "always", so that a typo never passes for a
// working node.

#include "simulator/devices/sim_devices.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "simulator/devices/camera.h"
#include "host/file/file_text.h"
#include "host/file/host_file.h"
#include "host/root/host_root.h"
#include "simulator/devices/input_device.h"
#include "simulator/modem/live_modem.h"
#include "simulator/devices/nv_image.h"

namespace {

using android::base::unique_fd;
using orvalex::hostroot::Root;

constexpr char kOpenFailFolder[] = ORVALEX_SIM_OPEN_FAIL_FOLDER;
constexpr size_t kMaxCountDigits = 9;
constexpr char kInputFolder[] = "/dev/input/";
constexpr char kCameraFolder[] = "/dev/msm_camera/";

// Whether `devicePath` names a node directly in `folder` (a path ending in
// '/'), whatever its name: a scan of the folder may open any entry.
template <size_t N>
bool isNodeIn(const char* devicePath, const char (&folder)[N]) {
  constexpr size_t kFolderLength = N - 1;
  if (strncmp(devicePath, folder, kFolderLength) != 0) return false;
  const char* name = devicePath + kFolderLength;
  return name[0] != '\0' && strchr(name, '/') == nullptr;
}

std::string trimmed(const std::string& text) {
  const size_t begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return std::string();
  return text.substr(begin, text.find_last_not_of(" \t\r\n") - begin + 1);
}

Root rootOf(const orvalex_sim_root& root) {
  return Root(root.host_path != nullptr ? root.host_path : "", root.descriptor, root.by_name != 0);
}

bool isRegular(int fd) {
  struct stat status;
  return ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

// The failures a control's word asks for: a count, or -1 for every open.
long failuresOf(const std::string& word) {
  if (word == "once") return 1;
  if (word.empty() || word.size() > kMaxCountDigits ||
      word.find_first_not_of("0123456789") != std::string::npos) {
    return -1;  // "always", and any other word: a typo never passes for a working node
  }
  return std::stol(word);
}

int openFault(const orvalex_sim_root& handset, const char* devicePath) {
  if (devicePath == nullptr || devicePath[0] != '/') return 0;
  Root root = rootOf(handset);
  const std::string control = std::string(kOpenFailFolder) + devicePath;
  const unique_fd file(root.open(control.c_str(), O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  std::string word;
  if (!file.ok() || !isRegular(file.get())) return 0;  // no control: the open goes on
  // A count is written in place: a control that is a hard link to a file
  // elsewhere is never taken down, so it fails as "always" does.
  if (!orvalex::hostroot::isUnsharedRegular(file.get())) return EIO;
  ::flock(file.get(), LOCK_EX);  // released when the descriptor closes
  if (!orvalex::hostfile::readAllFrom(file.get(), word)) return 0;
  const long failures = failuresOf(trimmed(word));
  if (failures < 0) return EIO;
  char folder[orvalex::hostroot::kPathMax];
  const char* name = nullptr;
  if (!orvalex::hostroot::splitLast(control.c_str(), folder, name)) return 0;
  const auto remove = [&] {
    const unique_fd controls(root.openFolder(folder));
    if (controls.ok()) ::unlinkat(controls.get(), name, 0);
  };
  if (failures == 0) {
    remove();
    return 0;
  }
  const std::string left = std::to_string(failures - 1) + "\n";
  if (::ftruncate(file.get(), 0) != 0 || ::lseek(file.get(), 0, SEEK_SET) != 0 ||
      !orvalex::hostfile::writeAll(file.get(), left.data(), left.size())) {
    return EIO;  // a count that cannot be taken down fails as "always" does
  }
  if (failures == 1) remove();
  return EIO;
}

// A modem tty link to a pseudo-terminal that is gone: the link a killed
// simulator left once its terminal's number was freed (ENXIO, a stale
// link, rather than a way out of the root). Only ever a refusal: a
// terminal that is there is judged on the node the open finds.
int goneTerminalFault(const orvalex_sim_root& handset) {
  Root root = rootOf(handset);
  const std::string tty = std::string(root.path()) + orvalex::sim::kModemTtyPath;
  return orvalex::sim::leadsToGoneTerminal(tty) ? ENXIO : 0;
}

// Whether `terminal` is the pseudo-terminal that a live simulator of the
// root serves, as its serving record names it.
bool servesTerminal(const orvalex_sim_root& handset, dev_t terminal) {
  Root root = rootOf(handset);
  const unique_fd record(orvalex::hostroot::openRegularFile(root, orvalex::sim::kServingRecordPath));
  const std::optional<orvalex::sim::LiveModem> modem =
      record.ok() ? orvalex::sim::liveModemOf(record.get()) : std::nullopt;
  struct stat slave;
  return modem && ::stat(modem->slave.c_str(), &slave) == 0 && orvalex::sim::isPseudoTerminal(slave) &&
         slave.st_rdev == terminal;
}

int refuse(int error) {
  errno = error;
  return -1;
}

int answer(const orvalex_sim_node& node, unsigned long request, void* arg, bool& emulated) {
  Root root = rootOf(node.root);
  if (strcmp(node.device_path, orvalex::sim::kNvImagePath) == 0 && request == orvalex::sim::kNvDriverRequest) {
    return orvalex::sim::answerNvRequest(node.fd, root, node.sim_files != 0, arg, emulated);
  }
  const bool input = isNodeIn(node.device_path, kInputFolder);
  if (!input && !isNodeIn(node.device_path, kCameraFolder)) {
    emulated = isRegular(node.fd);
    return refuse(ENOTTY);
  }
  const orvalex::hostfile::FileText text = orvalex::hostfile::readText(node.fd);
  emulated = text.regular;
  if (!emulated) return -1;
  if (text.error != 0) return refuse(text.error);
  return input ? orvalex::sim::answerInputRequest(text.view(), request, arg)
               : orvalex::sim::answerCameraRequest(text.view(), request, arg);
}

}  // namespace

extern "C" const char* orvalex_sim_request_journal(const char* device_path) {
  if (device_path == nullptr || strcmp(device_path, orvalex::sim::kNvImagePath) != 0) return nullptr;
  return orvalex::sim::kNvRequestJournal;
}

extern "C" int orvalex_sim_open_refusal(const struct orvalex_sim_root* root, const char* device_path,
                                       int sim_files) {
  if (root == nullptr || device_path == nullptr) return 0;
  if (sim_files != 0) {
    try {
      const int fault = openFault(*root, device_path);
      if (fault != 0) return fault;
    } catch (...) {
      // a control that cannot be read leaves the open to go on
    }
  }
  if (strcmp(device_path, orvalex::sim::kModemTtyPath) != 0) return 0;
  try {
    return goneTerminalFault(*root);
  } catch (...) {
    return 0;  // the open's own judgement follows
  }
}

extern "C" int orvalex_sim_serves_terminal(const struct orvalex_sim_root* root, unsigned long long terminal) {
  if (root == nullptr) return 0;
  try {
    return servesTerminal(*root, static_cast<dev_t>(terminal)) ? 1 : 0;
  } catch (...) {
    return 0;  // what cannot be checked is not followed
  }
}

extern "C" int orvalex_sim_device_ioctl(const struct orvalex_sim_node* node, unsigned long request, void* arg,
                                        int* emulated) {
  if (node == nullptr || node->device_path == nullptr || emulated == nullptr) return refuse(EFAULT);
  bool answered = true;
  int result = -1;
  try {
    result = answer(*node, request, arg, answered);
  } catch (...) {
    result = refuse(ENOMEM);  // a buffer that could not grow
  }
  *emulated = answered ? 1 : 0;
  return result;
}
