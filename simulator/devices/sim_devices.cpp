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
#include <limits.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "camera.h"
#include "host_file.h"
#include "host_root.h"
#include "input_device.h"
#include "nv_image.h"

namespace {

constexpr char kOpenFailFolder[] = ORVALEX_SIM_FOLDER "/open-fail";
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

int openFault(const char* devicePath) {
  if (devicePath == nullptr || devicePath[0] != '/') return 0;
  char control[PATH_MAX];
  if (orvalex_host_resolve((std::string(kOpenFailFolder) + devicePath).c_str(), control, sizeof control) !=
      0) {
    return 0;
  }
  std::string word;
  if (!orvalex::hostfile::readWholeFile(control, word)) return 0;  // no control: the open goes on
  word = trimmed(word);
  if (word == "once") return ::unlink(control) == 0 ? EIO : 0;
  return EIO;  // "always", and any other word: a typo never passes for a working node
}

}  // namespace

extern "C" int orvalex_sim_open_fault(const char* device_path) {
  try {
    return openFault(device_path);
  } catch (...) {
    return 0;
  }
}

extern "C" int orvalex_sim_device_ioctl(const char* device_path, const char* host_path, int fd,
                                        const struct stat* node, unsigned long request, void* arg) {
  if (device_path == nullptr || host_path == nullptr || node == nullptr) {
    errno = EFAULT;
    return -1;
  }
  if (strcmp(device_path, kNvDevicePath) == 0 && request == orvalex::sim::kNvDriverRequest) {
    return orvalex::sim::answerNvRequest(host_path, fd, node, arg);
  }
  if (isNodeIn(device_path, kInputFolder)) return orvalex::sim::answerInputRequest(host_path, request, arg);
  if (isNodeIn(device_path, kCameraFolder)) return orvalex::sim::answerCameraRequest(host_path, request, arg);
  errno = ENOTTY;
  return -1;
}
