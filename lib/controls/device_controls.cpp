// The USB switch, the console log level and the mount table check: each
// opens its kernel file through the device seam and closes it before
// returning.

#define LOG_TAG "OEMINFO"

#include "controls/device_controls.h"

#include <fcntl.h>
#include <log/log.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "device/device_seam.h"
#include "device/handles.h"
#include "device/stream_open.h"

namespace orvalex::controls {

namespace {

constexpr const char kUsbSwitchStatePath[] = "/sys/devices/virtual/usbswitch/usbsw/swstate";
constexpr int kUsbSwitchModeMax = 5;
constexpr size_t kUsbSwitchTextSize = 32;

constexpr const char kPrintkPath[] = "/proc/sys/kernel/printk";
constexpr unsigned kConsoleLogLevelMax = 7;
constexpr size_t kLevelTextSize = 12;  // "%d" of any int, and the NUL

constexpr const char kMountTablePath[] = "/proc/mounts";
constexpr size_t kMountLineSize = 1024;
constexpr size_t kMountFieldSize = 256;
// Device, mount point and file system type, each at most 255 characters.
constexpr const char kMountLineFormat[] = "%255s %255s %255s\n";
constexpr int kMountPointField = 2;  // fields a line must fill before its mount point counts
static_assert(kMountFieldSize == 256, "the widths of kMountLineFormat are kMountFieldSize - 1");

// Reads the next line into `line`, at most its size less one character,
// and reads past the rest of a longer one; false at the end. A zero byte
// ends the table, so that /dev/zero in its place ends the scan.
bool readMountLine(FILE* mounts, char (&line)[kMountLineSize]) {
  int c = getc(mounts);
  if (c == EOF) return false;
  size_t length = 0;
  for (; c != EOF && c != '\n'; c = getc(mounts)) {
    if (c == '\0') return false;
    if (length < kMountLineSize - 1) line[length++] = static_cast<char>(c);
  }
  if (c == '\n' && length < kMountLineSize - 1) line[length++] = '\n';
  line[length] = '\0';
  return true;
}

// Reads the table line by line up to the first mount point that begins
// with `prefix`: true when there is one.
bool someMountPointBeginsWith(FILE* mounts, const char* prefix) {
  const size_t prefixLength = strlen(prefix);
  char line[kMountLineSize] = {};
  while (readMountLine(mounts, line)) {
    const size_t length = strlen(line);
    if (length > 0 && line[length - 1] == '\n') line[length - 1] = '\0';
    char device[kMountFieldSize] = {};
    char mountPoint[kMountFieldSize] = {};
    char type[kMountFieldSize] = {};
    // A line without a mount point is no mount: nothing to compare.
    if (sscanf(line, kMountLineFormat, device, mountPoint, type) < kMountPointField) continue;
    ALOGE("innerSdCardOnly strncmp");
    if (strncmp(mountPoint, prefix, prefixLength) == 0) return true;
  }
  return false;
}

}  // namespace

bool setUsbSwitch(int mode) noexcept {
  if (mode > kUsbSwitchModeMax) {
    ALOGE("usbswitch input mode error\n");
    return false;
  }
  // Without waiting: a FIFO in the file's place that a peer holds and never
  // reads fails the write, as a device that takes no byte does.
  const device::UniqueFd state(device::openPathWithoutWaiting(kUsbSwitchStatePath, O_RDWR | O_CLOEXEC));
  if (!state.ok()) {
    ALOGE("usbswitch open error\n");
    return false;
  }
  char text[kUsbSwitchTextSize] = {};
  const int length = snprintf(text, sizeof text, "%d\n", mode);
  ALOGE("usbArrayBuf write len:%d\n", length);
  if (::write(state.get(), text, static_cast<size_t>(length)) < 0) {
    ALOGE("usbswitch write error\n");
    return false;
  }
  ALOGE("usbswitch write ok\n");
  return true;
}

bool setConsoleLogLevel(int level) noexcept {
  ALOGE("logOnOff logPrioritySetting  = %d", level);
  // Unsigned, so that every negative level is outside as well.
  if (static_cast<unsigned>(level) > kConsoleLogLevelMax) {
    ALOGE("logPriority value is err\n");
    return false;
  }
  const device::UniqueFd printk(device::openPathWithoutWaiting(kPrintkPath, O_RDWR | O_CLOEXEC));
  if (!printk.ok()) {
    ALOGE("logPrioritySetting open  ERROR\n");
    return false;
  }
  char text[kLevelTextSize] = {};
  snprintf(text, sizeof text, "%d", level);
  // The kernel takes the first digit as the console level; only that byte goes.
  if (::write(printk.get(), text, 1) != 1) {
    ALOGE("logPrioritySetting write  ERROR\n");
    return false;
  }
  return true;
}

bool noMountPointBeginsWith(const char* prefix) noexcept {
  bool matched = false;
  {
    const device::UniqueFile mounts(device::openStream(kMountTablePath, "re"));
    if (mounts == nullptr) {
      ALOGE("Error opening /proc/mounts ");
      return false;
    }
    matched = someMountPointBeginsWith(mounts.get(), prefix);
  }  // the table is closed before the line that reports the result
  if (matched) {
    ALOGE("innerSdCardOnly return false");
    return false;
  }
  ALOGE("innerSdCardOnly return result: true");
  return true;
}

}  // namespace orvalex::controls
