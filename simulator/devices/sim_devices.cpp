// Entry points of the simulated devices: the open-fault control, the check
// of the modem's tty link (live_modem.h) and the dispatch of each request to the device that the node stands for: the NV
// image at /dev/nve0, an input event device for every node in /dev/input/,
// a camera for every node in /dev/msm_camera/.
//
// Open faults: a file ROOT/.sim/open-fail/<device path> holding the word
// "always" makes every open of that node fail with EIO; one holding a count
// N makes the next N opens fail, then the node opens, and "once" is the
// count 1. A count is taken down under the control's flock, so that of
// opens at the same moment exactly N fail, and the file is removed when it
// reaches 0 (0 is written first, for an open that already holds the file).
// Any other word counts as "always", so that a typo never passes for a
// working node.

#include "sim_devices.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "camera.h"
#include "host_file.h"
#include "host_root.h"
#include "input_device.h"
#include "live_modem.h"
#include "nv_image.h"

namespace {

constexpr char kOpenFailFolder[] = ORVALEX_SIM_FOLDER "/open-fail";
constexpr size_t kMaxCountDigits = 9;
constexpr size_t kControlReadSize = 64;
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

// The failures a control's word asks for: a count, or -1 for every open.
long failuresOf(const std::string& word) {
  if (word == "once") return 1;
  if (word.empty() || word.size() > kMaxCountDigits ||
      word.find_first_not_of("0123456789") != std::string::npos) {
    return -1;  // "always", and any other word: a typo never passes for a working node
  }
  return std::stol(word);
}

int openFault(const char* devicePath) {
  if (devicePath == nullptr || devicePath[0] != '/') return 0;
  char control[PATH_MAX];
  if (orvalex_host_resolve((std::string(kOpenFailFolder) + devicePath).c_str(), control, sizeof control) !=
      0) {
    return 0;
  }
  const android::base::unique_fd file(::open(control, O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW));
  struct stat status;
  if (!file.ok() || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
    return 0;  // no control: the open goes on
  }
  ::flock(file.get(), LOCK_EX);  // released when the descriptor closes
  std::string word;
  char chunk[kControlReadSize];
  for (off_t at = 0;;) {
    const ssize_t got = ::pread(file.get(), chunk, sizeof chunk, at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    word.append(chunk, static_cast<size_t>(got));
    at += got;
  }
  const long failures = failuresOf(trimmed(word));
  if (failures < 0) return EIO;
  if (failures == 0) {
    ::unlink(control);
    return 0;
  }
  const std::string left = std::to_string(failures - 1) + "\n";
  if (::ftruncate(file.get(), 0) != 0 || !orvalex::hostfile::writeAll(file.get(), left.data(), left.size())) {
    return EIO;  // a count that cannot be taken down fails as "always" does
  }
  if (failures == 1) ::unlink(control);
  return EIO;
}

}  // namespace

extern "C" int orvalex_sim_open_fault(const char* device_path) {
  try {
    return openFault(device_path);
  } catch (...) {
    return 0;
  }
}

extern "C" int orvalex_sim_modem_tty_fault(const char* tty_host_path) {
  if (tty_host_path == nullptr) return 0;
  try {
    char record[PATH_MAX];
    if (orvalex_host_resolve(orvalex::sim::kServingRecordPath, record, sizeof record) != 0) return ENXIO;
    return orvalex::sim::modemTtyFault(tty_host_path, record);
  } catch (...) {
    return ENXIO;  // what cannot be checked is not followed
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
