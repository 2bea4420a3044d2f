// SPDX-License-Identifier: Apache-2.0
#define LOG_TAG "OEMINFO"

#include "identity/touch_screen.h"

#include <dirent.h>
#include <fcntl.h>
#include <log/log.h>
#include <string.h>
#include <unistd.h>

#include "device/device_seam.h"
#include "device/handles.h"
#include "device/stream_open.h"
#include "identity/line_reads.h"

namespace orvalex::identity {

namespace {

constexpr char kQueryError[] = "query error";
constexpr char kEntryLine[] = "getTouchScreenVersion \n";
constexpr char kOpenErrorLine[] = "touch screen open  ERROR\n";
constexpr char kIoctlErrorLine[] = "ioctl ERROR\n";

// Panel type file: five lines; 0, 3 and 4 carry a value after their ':'.
constexpr char kTypeFilePath[] = "/proc/tp_hw_type";
constexpr char kVendorFilePath[] = "/sys/android_touch/vendor";
constexpr size_t kTypeLineSize = 64;  // at most 63 characters a line
constexpr int kTypeLineCount = 5;
constexpr int kControllerLine = 0;
constexpr int kVendorLine = 3;
constexpr int kDetailLine = 4;
constexpr char kControllerSeparator[] = "-ts-";
constexpr char kDetailSeparator[] = ".";

struct PanelVendor {
  char digit;
  const char* name;
};
constexpr PanelVendor kPanelVendors[] = {
    {'1', "BYD"}, {'2', "CMI"}, {'3', "Truly"}, {'4', "TPK"}, {'5', "O-film"},
};
constexpr size_t kPanelVendorNameMax = 6;

// The description is assembled whole, every removal applied, and then cut
// to what the result holds: two values of a line each, the separators and
// the longest vendor name fit.
constexpr size_t kAssemblySize = 2 * kTypeLineSize + sizeof kControllerSeparator + kPanelVendorNameMax + 1;

// Input devices.
constexpr char kInputDirectory[] = "/dev/input";
constexpr char kFirstInputDevice[] = "/dev/input/event0";
constexpr size_t kDevicePathSize = 4096;

constexpr char kFirmwareControlPath[] = "/sys/touch_screen/update_firmware";
constexpr char kFirmwareUpgradeCommand = '2';

// Appends as much of `text` as `assembly` holds.
void append(char (&assembly)[kAssemblySize], const char* text) {
  const size_t length = strlen(assembly);
  const size_t room = sizeof assembly - 1 - length;
  const size_t count = strnlen(text, room);
  memcpy(assembly + length, text, count);
  assembly[length + count] = '\0';
}

void removeLastCharacter(char* text) {
  const size_t length = strlen(text);
  if (length > 0) text[length - 1] = '\0';
}

// The text after the line's first ':'; a line without one has an empty
// value, so nothing outside the text read is taken.
const char* lineValue(const char* line) {
  const char* colon = strchr(line, ':');
  return colon != nullptr ? colon + 1 : line + strlen(line);
}

const char* panelVendorName(char digit) {
  for (const PanelVendor& vendor : kPanelVendors) {
    if (vendor.digit == digit) return vendor.name;
  }
  return "";
}

// The first line of the vendor file into the zeroed `text`, logged while
// the file is still open.
const char* vendorFileLine(char (&text)[kTouchTypeTextSize]) {
  static_assert(kProbeBufferSize <= kTouchTypeTextSize);
  const device::UniqueFd vendorFile(device::openForReading(kVendorFilePath));
  if (!vendorFile.ok()) {
    ALOGE("fopen Error");
    return "fopen Error";
  }
  device::LineReader lines(vendorFile.get());
  if (!readBoundedLine(lines, text, kProbeBufferSize)) return "query2  get error";
  ALOGE("getTouchSensorInfo strOutput = %s", text);
  return text;
}

bool bitSet(const unsigned char* mask, size_t size, unsigned bit) {
  return bit / 8 < size && (mask[bit / 8] & (1u << (bit % 8))) != 0;
}

struct Capabilities {
  unsigned char keys[kKeyMaskSize];
  unsigned char axes[kAxisMaskSize];
};

// A failed query leaves its mask zero.
Capabilities queryCapabilities(android::base::borrowed_fd fd, const char* path) {
  Capabilities capabilities{};
  if (device::ioctlDevice(fd.get(), kInputKeyBitsRequest, capabilities.keys) < 0) {
    memset(capabilities.keys, 0, sizeof capabilities.keys);
    ALOGE("cant find '%s' EV_KEY input devices.\n", path);
  }
  if (device::ioctlDevice(fd.get(), kInputAxisBitsRequest, capabilities.axes) < 0) {
    memset(capabilities.axes, 0, sizeof capabilities.axes);
    ALOGE("cant find '%s' EV_ABS input devices.\n", path);
  }
  return capabilities;
}

bool isMultiTouch(const Capabilities& c) {
  return bitSet(c.axes, sizeof c.axes, ABS_MT_TOUCH_MAJOR) &&
         bitSet(c.axes, sizeof c.axes, ABS_MT_POSITION_X) && bitSet(c.axes, sizeof c.axes, ABS_MT_POSITION_Y);
}

bool isSingleTouch(const Capabilities& c) {
  return bitSet(c.keys, sizeof c.keys, BTN_TOUCH) && bitSet(c.axes, sizeof c.axes, ABS_X) &&
         bitSet(c.axes, sizeof c.axes, ABS_Y);
}

// True when the device at `path` is a touch device; logs its open, the
// failed queries and its close.
bool isTouchDevice(const char* path) {
  // Without waiting: an entry that is a FIFO must not hang the scan.
  device::UniqueFd device(device::openPath(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  ALOGD("getTouchScreenID: open %s = %d\n", path, device.get());
  if (!device.ok()) return false;
  const Capabilities capabilities = queryCapabilities(device, path);
  if (isMultiTouch(capabilities)) {
    ALOGD("%s ioctl ERROR\n", path);
    return true;
  }
  if (isSingleTouch(capabilities)) {
    ALOGD("event1 ioctl ERROR\n");
    return true;
  }
  const int fd = device.get();
  device.reset();
  ALOGD("getTouchScreenID: close %s = %d\n", path, fd);
  return false;
}

}  // namespace

const char* touchScreenTypeInfo(char (&text)[kTouchTypeTextSize]) noexcept {
  memset(text, 0, sizeof text);
  char line[kTypeLineSize] = {};
  ALOGE("Enter getTouchSensorInfo");
  const device::UniqueFd typeFile(device::openForReading(kTypeFilePath));
  if (!typeFile.ok()) return vendorFileLine(text);

  device::LineReader lines(typeFile.get());
  char assembly[kAssemblySize] = {};
  for (int lineNumber = 0; lineNumber < kTypeLineCount; ++lineNumber) {
    const device::LineEnd end = lines.readLine(line, sizeof line);
    if (end == device::LineEnd::kNothing) {
      ALOGE("read Error");
      return "query1 get error";
    }
    // The end of the file ends its last line as a newline would: the
    // removals below take that newline, which is not there to take.
    const bool newlineEnded = end != device::LineEnd::kEndOfData;
    ALOGE("strOutputTmp = %s", line);
    if (lineNumber != kControllerLine && lineNumber != kVendorLine && lineNumber != kDetailLine) continue;
    ALOGE("intLen = %d", static_cast<int>(strlen(assembly)));
    const char* value = lineValue(line);
    ALOGE("&(strInput[i+1]) = %s", value);
    if (lineNumber == kControllerLine) {
      append(assembly, value);
      if (newlineEnded) removeLastCharacter(assembly);
      append(assembly, kControllerSeparator);
    } else if (lineNumber == kVendorLine) {
      ALOGE("factory = %c", value[0]);
      append(assembly, panelVendorName(value[0]));
      append(assembly, kDetailSeparator);
    } else {
      append(assembly, value);
      if (newlineEnded) removeLastCharacter(assembly);
    }
  }
  memcpy(text, assembly, strnlen(assembly, sizeof text - 1));
  ALOGE("getTouchSensorInfo strOutput = %s", text);
  return text;
}

const char* touchScreenId() noexcept {
  ALOGD("%s", kEntryLine);
  {
    const device::UniqueDir directory(device::openDirectory(kInputDirectory));
    if (directory == nullptr) return kQueryError;
    ALOGD("getTouchScreenID: opendir \n");
    while (const dirent* entry = readdir(directory.get())) {
      if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
      char path[kDevicePathSize];
      snprintf(path, sizeof path, "%s/%s", kInputDirectory, entry->d_name);
      // The scan stops at the first touch device.
      if (isTouchDevice(path)) return kQueryError;
    }
  }
  const device::UniqueFd device(device::openPath(kFirstInputDevice, O_RDWR | O_CLOEXEC));
  if (!device.ok()) {
    ALOGD("%s", kOpenErrorLine);
    return kQueryError;
  }
  ALOGD("%s", kIoctlErrorLine);
  return kQueryError;
}

const char* touchScreenVersion(char (&name)[kInputNameTextSize]) noexcept {
  unsigned char reported[kInputNameSize] = {};
  memset(name, 0, sizeof name);
  ALOGD("%s", kEntryLine);
  const device::UniqueFd device(device::openPath(kFirstInputDevice, O_RDWR | O_CLOEXEC));
  if (!device.ok()) {
    ALOGD("%s", kOpenErrorLine);
    return kQueryError;
  }
  if (device::ioctlDevice(device.get(), kInputNameRequest, reported) < 0) {
    ALOGD("%s", kIoctlErrorLine);
    return kQueryError;
  }
  // A driver that fills all 40 bytes leaves no NUL: the text stops there.
  memcpy(name, reported, strnlen(reinterpret_cast<const char*>(reported), sizeof reported));
  ALOGD("dbgmark getTouchScreenVersion result = %s\n", name);
  return name;
}

int touchScreenFirmwareUpgrade() noexcept {
  ALOGD("%s", kEntryLine);
  // Without waiting: a FIFO in the trigger's place that a peer holds and
  // never reads fails the write (-1) instead of holding the caller.
  const device::UniqueFd control(device::openPathWithoutWaiting(kFirmwareControlPath, O_RDWR | O_CLOEXEC));
  if (!control.ok()) {
    ALOGD("%s", kOpenErrorLine);
    return -1;
  }
  const int written = static_cast<int>(::write(control.get(), &kFirmwareUpgradeCommand, 1));
  ALOGD("dbgmark touchScreenFirmwareUpgrade ret = %d\n", written);
  return written;
}

}  // namespace orvalex::identity
