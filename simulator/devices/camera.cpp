// SPDX-License-Identifier: Apache-2.0
#include "simulator/devices/camera.h"

#include <errno.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "simulator/devices/device_description.h"
#include "host/text/escaped_text.h"
#include "simulator/devices/request_numbers.h"

namespace orvalex::sim {

namespace {

using description::refuse;

struct Camera {
  std::optional<std::string> sensor;
  std::optional<std::string> record;  // the driver's bytes as they stand, in place of a name
  bool requestFails = false;
};

bool setFailures(std::string_view arguments, Camera& camera) {
  const std::vector<std::string_view> operations = description::words(arguments);
  if (operations.empty()) return false;
  for (const std::string_view operation : operations) {
    if (operation != "ioctl") return false;
    camera.requestFails = true;
  }
  return true;
}

bool parseDescription(std::string_view text, Camera& camera) {
  for (const std::string_view line : description::directiveLines(text)) {
    std::string_view rest;
    const std::string_view keyword = description::splitKeyword(line, rest);
    if (keyword == "sensor") {
      if (camera.sensor || camera.record || rest.find('\0') != std::string_view::npos) return false;
      camera.sensor = std::string(rest);
    } else if (keyword == "record") {
      if (camera.sensor || camera.record) return false;
      camera.record = hosttext::unescape(rest);
      if (camera.record->size() > kCameraSensorRecordSize) return false;
    } else if (keyword == "fail") {
      if (!setFailures(rest, camera)) return false;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

int answerCameraRequest(std::string_view description, unsigned long request, void* arg) noexcept {
  // The kernel takes the request number as 32 bits (see answerInputRequest).
  if (static_cast<uint32_t>(request) != kCameraSensorInfoRequest) return refuse(ENOTTY);
  if (arg == nullptr) return refuse(EFAULT);
  try {
    Camera camera;
    if (!parseDescription(description, camera)) return refuse(EBADMSG);
    if (camera.requestFails) return refuse(EIO);
    if (camera.record) {
      // As a driver may: bytes after the name's end, or fewer than the record.
      memcpy(arg, camera.record->data(), camera.record->size());
      return 0;
    }
    unsigned char record[kCameraSensorRecordSize] = {};
    if (camera.sensor) memcpy(record, camera.sensor->data(), std::min(camera.sensor->size(), sizeof record));
    memcpy(arg, record, sizeof record);
    return 0;
  } catch (...) {
    return refuse(ENOMEM);  // the only failure left: a string or vector that could not grow
  }
}

}  // namespace orvalex::sim
