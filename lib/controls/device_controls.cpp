// SPDX-License-Identifier: Apache-2.0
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

#include <string_view>

#include "device/device_seam.h"
#include "device/handles.h"
#include "device/line_reader.h"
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
// Device, mount point and file system type, each a word of at most 255
// characters, split as sscanf(line, "%255s %255s %255s\n", ...) splits
// them: a longer word goes on into the next field.
constexpr size_t kMountFieldMax = 255;
constexpr int kMountPointField = 2;  // fields a line must fill before its mount point counts

// Reads the next line into `line`, at most its size less one character,
// and reads past the rest of a longer one; false at the end. A line with a
// zero byte is read whole and is taken as far as its zero byte, as the
// field split takes it; the line after it is read as usual. The line reader
// ends a device such as /dev/zero in the table's place.
bool readMountLine(device::LineReader& mounts, char (&line)[kMountLineSize]) {
  size_t length = 0;
  bool newline = false;
  for (;;) {
    const std::string_view piece = mounts.take(sizeof line - 1 - length);
    if (piece.empty()) break;
    memcpy(line + length, piece.data(), piece.size());
    length += piece.size();
    newline = piece.back() == '\n';
    if (newline || length == sizeof line - 1) break;
  }
  if (length == 0) return false;
  line[length] = '\0';
  // A line longer than the buffer: its rest, up to its newline, is passed over.
  while (!newline) {
    const std::string_view rest = mounts.take(kMountLineSize);
    if (rest.empty()) break;
    newline = rest.back() == '\n';
  }
  return true;
}

// The blanks of the C locale, as %s passes over them.
bool isBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The mount point of a table line: its second word, as the fields above
// split it; empty when the line fills fewer than two fields.
std::string_view mountPointOf(const char* line) {
  const char* at = line;
  std::string_view field;
  for (int filled = 0; filled < kMountPointField; ++filled) {
    while (isBlank(*at)) ++at;
    const char* start = at;
    while (*at != '\0' && !isBlank(*at) && static_cast<size_t>(at - start) < kMountFieldMax) ++at;
    if (at == start) return {};
    field = std::string_view(start, static_cast<size_t>(at - start));
  }
  return field;
}

// Reads the table line by line up to the first mount point that begins
// with `prefix`: true when there is one.
bool someMountPointBeginsWith(android::base::borrowed_fd fd, const char* prefix) {
  const std::string_view wanted(prefix);
  device::LineReader mounts(fd);
  char line[kMountLineSize];
  while (readMountLine(mounts, line)) {
    const size_t length = strlen(line);
    if (length > 0 && line[length - 1] == '\n') line[length - 1] = '\0';
    // A line without a mount point is no mount: nothing to compare.
    const std::string_view mountPoint = mountPointOf(line);
    if (mountPoint.empty()) continue;
    ALOGE("innerSdCardOnly strncmp");
    // strncmp over the prefix's length: a shorter mount point never matches.
    if (mountPoint.substr(0, wanted.size()) == wanted) return true;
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
    const device::UniqueFd mounts(device::openForReading(kMountTablePath));
    if (!mounts.ok()) {
      ALOGE("Error opening /proc/mounts ");
      return false;
    }
    matched = someMountPointBeginsWith(mounts, prefix);
  }  // the table is closed before the line that reports the result
  if (matched) {
    ALOGE("innerSdCardOnly return false");
    return false;
  }
  ALOGE("innerSdCardOnly return result: true");
  return true;
}

}  // namespace orvalex::controls
