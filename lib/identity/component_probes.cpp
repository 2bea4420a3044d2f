// SPDX-License-Identifier: Apache-2.0
#define LOG_TAG "OEMINFO"

#include "identity/component_probes.h"

#include <fcntl.h>
#include <log/log.h>
#include <string.h>

#include <iterator>

#include "device/device_seam.h"
#include "device/handles.h"

namespace orvalex::identity {

namespace {

constexpr const char* kAccelerationSensorFiles[] = {
    "/sys/bus/i2c/drivers/lis3dh_acc/4-0018/accl_info",
    "/sys/bus/i2c/drivers/adxl34x/4-0053/accl_info",
    "/sys/bus/i2c/drivers/mma8452/4-001c/accl_info",
};
constexpr const char* kCompassFiles[] = {"/sys/bus/i2c/drivers/akm8975/4-000c/compass_info"};
constexpr const char* kLcdPanelFiles[] = {"/sys/devices/omapdss/display0/lcd_info"};
constexpr const char* kSimOfflineLogFiles[] = {"/data/offlinelogs/simoffline.txt"};

// Holds pointers only, so the path array and both texts must outlive it; the constants here last
// as long as the program.
struct FileProbe {
  const char* const* paths;
  size_t pathCount;
  const char* noFileText;
  const char* readFailedText;
};

// N is deduced from the array, so the count follows when a path is added or removed.
template <size_t N>
constexpr FileProbe probe(const char* const (&paths)[N], const char* noFileText, const char* readFailedText) {
  return {paths, N, noFileText, readFailedText};
}

constexpr char kOpenFailed[] = "query open error";
constexpr char kReadFailed[] = "query  get error";

constexpr FileProbe kAccelerationSensorProbe = probe(kAccelerationSensorFiles, kOpenFailed, kReadFailed);
constexpr FileProbe kCompassProbe = probe(kCompassFiles, kOpenFailed, kReadFailed);
constexpr FileProbe kLcdPanelProbe = probe(kLcdPanelFiles, kOpenFailed, kReadFailed);
constexpr FileProbe kSimOfflineLogProbe = probe(kSimOfflineLogFiles, "0", "simcard log open error");

const char* runProbe(const FileProbe& probe, ProbeBuffer& buffer) {
  return firstLineOr(probe.paths, probe.pathCount, buffer, sizeof buffer, probe.noFileText,
                     probe.readFailedText);
}

constexpr const char* kCameraDevices[] = {"/dev/msm_camera/msm_camera0", "/dev/msm_camera/msm_camera1"};
constexpr char kQueryError[] = "query error";

}  // namespace

const char* accelerationSensorInfo(ProbeBuffer& buffer) noexcept {
  return runProbe(kAccelerationSensorProbe, buffer);
}

const char* compassInfo(ProbeBuffer& buffer) noexcept { return runProbe(kCompassProbe, buffer); }

const char* lcdPanelInfo(ProbeBuffer& buffer) noexcept { return runProbe(kLcdPanelProbe, buffer); }

const char* simOfflineLog(ProbeBuffer& buffer) noexcept { return runProbe(kSimOfflineLogProbe, buffer); }

const char* cameraSensorName(int index, char (&name)[kCameraSensorNameSize]) noexcept {
  // These zeroes supply the final NUL, since the memcpy at the end copies at most 35 bytes and no
  // terminator.
  memset(name, 0, sizeof name);
  ALOGE("getCamSensorInfo %d\n", index);
  // Checked before the table is indexed: with two devices, 0 and 1 pass, while -1 and 2 give the
  // error text.
  if (index < 0 || index >= static_cast<int>(std::size(kCameraDevices))) {
    ALOGE("sensor open  ERROR\n");
    return kQueryError;
  }
  const char* path = kCameraDevices[index];
  device::UniqueFd camera(device::openPath(path, O_RDWR | O_CLOEXEC));
  // A first open that fails is tried once more, at once.
  if (!camera.ok()) camera.reset(device::openPath(path, O_RDWR | O_CLOEXEC));
  if (!camera.ok()) {
    ALOGE("sensor open  ERROR\n");
    return kQueryError;
  }
  // Zeroed so that bytes the driver leaves unwritten end the name.
  char record[kCameraSensorRecordSize] = {};
  if (device::ioctlDevice(camera.get(), kCameraSensorInfoRequest, record) < 0) {
    ALOGE("ioctl ERROR\n");
    return kQueryError;
  }
  camera.reset();
  // A record of 36 bytes with no NUL gives its first 35.
  memcpy(name, record, strnlen(record, sizeof name - 1));
  ALOGE("dbgmark getCamSensorInfo %s\n", name);
  return name;
}

}  // namespace orvalex::identity
