// Entry points of the simulated devices: the open-fault control and the
// dispatch of each request to the device that the node stands for: the NV
// image at /dev/nve0, an input event device for every node in /dev/input/,
// a camera for every node in /dev/msm_camera/.
//
// Open faults: a file ROOT/.sim/open-fail/<device path> holding the word
// "always" makes every open of that node fail with EIO; one holding "once"
// makes the next open fail and is removed by it (of two opens at the same
// moment, the one whose removal succeeds fails). Any other word counts as
// "always", so that a typo never passes for a working node.

#include "sim_devices.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "camera.h"
#include "file_text.h"
#include "host_file.h"
#include "host_root.h"
#include "input_device.h"
#include "nv_image.h"

namespace {

using android::base::unique_fd;
using orvalex::hostroot::Root;

constexpr char kOpenFailFolder[] = "/.sim/open-fail";
constexpr char kNvDevicePath[] = "/dev/nve0";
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

int openFault(const orvalex_sim_root& handset, const char* devicePath) {
  if (devicePath == nullptr || devicePath[0] != '/') return 0;
  Root root = rootOf(handset);
  const std::string control = std::string(kOpenFailFolder) + devicePath;
  std::string word;
  {
    // No control: the open goes on.
    const unique_fd fd(orvalex::hostroot::openRegularFile(root, control.c_str()));
    if (!fd.ok() || !orvalex::hostfile::readAllFrom(fd.get(), word)) return 0;
  }
  word = trimmed(word);
  if (word != "once") return EIO;  // "always", and any other word: a typo never passes for a working node
  // Of two opens at the same moment, the one whose removal succeeds fails.
  char folder[orvalex::hostroot::kPathMax];
  const char* name = nullptr;
  if (!orvalex::hostroot::splitLast(control.c_str(), folder, name)) return 0;
  const unique_fd controls(root.openFolder(folder));
  return controls.ok() && ::unlinkat(controls.get(), name, 0) == 0 ? EIO : 0;
}

bool isRegular(int fd) {
  struct stat status;
  return ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

int refuse(int error) {
  errno = error;
  return -1;
}

int answer(const orvalex_sim_node& node, unsigned long request, void* arg, bool& emulated) {
  Root root = rootOf(node.root);
  if (strcmp(node.device_path, kNvDevicePath) == 0 && request == orvalex::sim::kNvDriverRequest) {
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

extern "C" int orvalex_sim_open_fault(const struct orvalex_sim_root* root, const char* device_path) {
  if (root == nullptr) return 0;
  try {
    return openFault(*root, device_path);
  } catch (...) {
    return 0;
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
