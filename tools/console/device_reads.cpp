// SPDX-License-Identifier: Apache-2.0
#include "tools/console/device_reads.h"

#include <atpswdck.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/input.h>
#include <oeminfo.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "device/device_seam.h"
#include "device/handles.h"
#include "tools/console/format.h"

namespace orvalex::console {

namespace {

constexpr char kProgram[] = "orvalex-console";

// The largest OEM record the console reads: the OEM information area's own limit.
constexpr int kOemRecordMax = 1 << 20;

// What the library asks of an input device, in the lengths it asks with.
constexpr char kInputFolder[] = "/dev/input";
constexpr size_t kInputNameSize = 40;
constexpr size_t kKeyMaskSize = 96;  // key bits 0..767
constexpr size_t kAxisMaskSize = 8;  // axis bits 0..63
constexpr unsigned long kInputNameRequest = EVIOCGNAME(kInputNameSize);
constexpr unsigned long kKeyMaskRequest = EVIOCGBIT(EV_KEY, kKeyMaskSize);
constexpr unsigned long kAxisMaskRequest = EVIOCGBIT(EV_ABS, kAxisMaskSize);

constexpr const char* kCameraNodes[kCameraCount] = {"/dev/msm_camera/msm_camera0",
                                                    "/dev/msm_camera/msm_camera1"};
constexpr size_t kSensorRecordSize = 36;
// The camera driver's get-sensor-information request as the 32-bit target
// encodes it, _IOR('m', 1, a pointer of 4 bytes), whatever this build's
// pointer size.
constexpr unsigned long kCameraSensorInfoRequest = 0x80046D01UL;
static_assert(kCameraSensorInfoRequest == _IOR('m', 1, uint32_t));

void print(const std::string& text) { fwrite(text.data(), 1, text.size(), stdout); }

void printError(const std::string& text) { fprintf(stderr, "%s: %s\n", kProgram, text.c_str()); }

std::string errnoWords(int error) { return "errno " + std::to_string(error) + " (" + strerror(error) + ")"; }

// The text of a name the driver copied: up to its first zero byte, within
// the count it reported.
std::string nameText(const unsigned char* bytes, size_t count) {
  const char* text = reinterpret_cast<const char*>(bytes);
  return std::string(text, strnlen(text, count));
}

// " 0 1 47" for the bits set in `mask`, in rising order.
std::string bitList(const unsigned char* mask, size_t size) {
  std::string list;
  for (size_t bit = 0; bit < size * 8; ++bit) {
    if ((mask[bit / 8] >> (bit % 8) & 1) == 0) continue;
    // Appended in two steps: GCC 12 at -O2 takes `" " + std::to_string(bit)` for an overlapping copy.
    list += ' ';
    list += std::to_string(bit);
  }
  return list;
}

// Prints the line of one capability mask request; false when it failed.
bool printMask(const std::string& node, int fd, const char* what, unsigned long request, size_t size) {
  unsigned char mask[kKeyMaskSize] = {};
  const int copied = device::ioctlDevice(fd, request, mask);
  if (copied < 0) {
    print(node + " " + what + " failed: " + errnoWords(errno) + "\n");
    return false;
  }
  print(node + " " + what + bitList(mask, std::min(static_cast<size_t>(copied), size)) + "\n");
  return true;
}

// Prints what one input device answers; false when it did not open or a
// request failed.
bool describeInputDevice(const std::string& node) {
  // As the library's scan opens: without waiting, so that a FIFO cannot hang it.
  const device::UniqueFd fd(device::openPath(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.ok()) {
    print(node + " open failed: " + errnoWords(errno) + "\n");
    return false;
  }
  struct stat status;
  if (fstat(fd.get(), &status) == 0 && S_ISDIR(status.st_mode)) {
    print(node + " folder\n");
    return true;
  }
  bool answered = true;
  unsigned char name[kInputNameSize] = {};
  const int named = device::ioctlDevice(fd.get(), kInputNameRequest, name);
  if (named < 0) {
    print(node + " name failed: " + errnoWords(errno) + "\n");
    answered = false;
  } else {
    print(node + " name " + quoted(nameText(name, std::min(static_cast<size_t>(named), sizeof name))) + "\n");
  }
  answered = printMask(node, fd.get(), "key", kKeyMaskRequest, kKeyMaskSize) && answered;
  answered = printMask(node, fd.get(), "abs", kAxisMaskRequest, kAxisMaskSize) && answered;
  return answered;
}

}  // namespace

int runOemRead(const Request& request) {
  const int type = request.oemType;
  const std::string record = "the record of type " + std::to_string(type);
  if (oeminfo_init_device() == 0) {
    printError("oem read: the OEM information area could not be opened (oeminfo_init_device failed)");
    return kExitFailed;
  }
  int offset = 0;
  int size = 0;
  if (oeminfo_get_info(type, &offset, &size) == 0) {
    printError("oem read: there is no record of type " + std::to_string(type) + " (oeminfo_get_info failed)");
    return kExitFailed;
  }
  if (size < 0 || size > kOemRecordMax) {
    printError("oem read: " + record + " reports " + std::to_string(size) + " bytes, outside 0.." +
               std::to_string(kOemRecordMax));
    return kExitFailed;
  }
  // One byte more, so that a record of no bytes still has a buffer to read into.
  std::vector<unsigned char> bytes(static_cast<size_t>(size) + 1);
  if (oeminfo_read(type, bytes.data(), size) == 0) {
    printError("oem read: " + record + " could not be read (oeminfo_read failed)");
    return kExitFailed;
  }
  const size_t count = static_cast<size_t>(size);
  print("oem record " + std::to_string(type) + ": " + byteCount(count) + "\n" + hexDump(bytes.data(), count));
  return kExitOk;
}

int runInput(const Request& request) {
  if (!request.inputNode.empty()) return describeInputDevice(request.inputNode) ? kExitOk : kExitFailed;
  std::vector<std::string> nodes;
  {
    const device::UniqueDir folder(device::openDirectory(kInputFolder));
    if (folder == nullptr) {
      print(std::string(kInputFolder) + " open failed: " + errnoWords(errno) + "\n");
      return kExitFailed;
    }
    while (const dirent* entry = readdir(folder.get())) {
      if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
      nodes.push_back(std::string(kInputFolder) + "/" + entry->d_name);
    }
  }
  bool answered = true;
  for (const std::string& node : nodes) answered = describeInputDevice(node) && answered;
  return answered ? kExitOk : kExitFailed;
}

int runCamera(const Request& request) {
  bool answered = true;
  for (int index = 0; index < kCameraCount; ++index) {
    if (request.cameraIndex && *request.cameraIndex != index) continue;
    const std::string node = kCameraNodes[index];
    const device::UniqueFd fd(device::openPath(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.ok()) {
      print(node + " open failed: " + errnoWords(errno) + "\n");
      answered = false;
      continue;
    }
    unsigned char record[kSensorRecordSize] = {};
    if (device::ioctlDevice(fd.get(), kCameraSensorInfoRequest, record) < 0) {
      print(node + " sensor failed: " + errnoWords(errno) + "\n");
      answered = false;
      continue;
    }
    print(node + " sensor " + quoted(nameText(record, sizeof record)) + "\n");
  }
  return answered ? kExitOk : kExitFailed;
}

int runAtLockState() {
  const int state = states_at_lock();
  std::string words;
  if (state == ATLOCK_STATE_OPEN) words = " open";
  if (state == ATLOCK_STATE_LOCKED) words = " locked";
  if (state < 0) words = " cannot be read";
  print("atlock state: " + std::to_string(state) + words + "\n");
  return state < 0 ? kExitFailed : kExitOk;
}

}  // namespace orvalex::console
