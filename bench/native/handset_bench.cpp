// SPDX-License-Identifier: Apache-2.0
// orvalex-handset-bench: the library's methods on the handset's path, each
// against the C floor of the same calls. The library's own objects run
// with the handset's device seam (bench/native/handset_seam.cpp: straight
// to the kernel, under the simulated handset's folder) and properties read
// from memory (handset_properties.cpp), as on a handset; their log lines go
// to the host log. The floor makes the same device calls in plain C and
// writes one bare line to the same log file for each line the method must
// log.
//
//   ORVALEX_DEVICE_ROOT=HANDSET ORVALEX_LOG_FILE=FILE orvalex-handset-bench [--rounds N]
//
// HANDSET is a default simulated handset (scripts/make-handset.sh). Methods
// whose device answers only by ioctl (NV, input, camera) and those of the
// platform's own libraries (AT channel, OEM information, AT lock, lights)
// are left out: on the host their device is the simulator's.

#include <android/log.h>
#include <cutils/properties.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "controls/device_controls.h"
#include "bench/native/floors.h"
#include "bench/native/handset_seam.h"
#include "identity/component_probes.h"
#include "identity/flash_identity.h"
#include "identity/touch_screen.h"
#include "identity/version_identity.h"
#include "jni/natives.h"
#include "bench/native/paired.h"

namespace orvalex::bench {

namespace {

// A log line of the usual length, as the host log writes it.
constexpr char kBareLine[] = "6\tOEMINFO\tvelmOperaNVWR read or write nv file ok\n";
constexpr char kNoMountPrefix[] = "/mnt/sdcard2";  // as the menu's report asks
constexpr double kTarget = 1.5;
constexpr char kTargetWhy[] = "its device calls and log lines";

std::string gRoot;
int gLogFd = -1;

bool bareLines(int count) {
  for (int i = 0; i < count; ++i) {
    if (::write(gLogFd, kBareLine, sizeof kBareLine - 1) < 0) return false;
  }
  return true;
}

std::string hostPath(const char* devicePath) { return gRoot + devicePath; }

void truncateLog() { (void)!::ftruncate(gLogFd, 0); }

// The lines `subject` logs in one call.
int linesLoggedBy(const std::function<bool()>& subject) {
  truncateLog();
  subject();
  std::ifstream log(getenv("ORVALEX_LOG_FILE"), std::ios::binary);
  int lines = 0;
  for (std::string line; std::getline(log, line);) ++lines;
  truncateLog();
  return lines;
}

bool readsWhole(const std::string& path) { return floor_read_whole(path.c_str()) >= 0; }

// One method against the C floor of its device calls and a bare write for
// each line the method logs (unless the floor's calls write them itself).
void methodPair(const std::string& method, const std::function<bool()>& subject,
                const std::function<bool()>& deviceCalls, bool floorWritesItsLines = false) {
  const std::string root = gRoot;
  setDeviceRoot(root);
  const int lines = linesLoggedBy(subject);
  char name[160];
  snprintf(name, sizeof name, "%s / C: same calls + %d bare log write%s", method.c_str(), lines, lines == 1 ? "" : "s");
  const int bare = floorWritesItsLines ? 0 : lines;
  registerPair({
      .name = name,
      .target = {kTarget, kTargetWhy},
      .subject = subject,
      .floor = [deviceCalls, bare] { return deviceCalls() && bareLines(bare); },
      .prepare =
          [root] {
            setDeviceRoot(root);
            truncateLog();
          },
  });
}

void registerMethodPairs() {
  methodPair(
      "innerSdCardOnly(\"/mnt/sdcard2\")", [] { return controls::noMountPointBeginsWith(kNoMountPrefix); },
      // The floor writes its own lines: one per line compared, one at the end.
      [path = hostPath("/proc/mounts")] {
        return floor_mount_table(path.c_str(), kNoMountPrefix, gLogFd, kBareLine, sizeof kBareLine - 1) >= 0;
      },
      true);
  methodPair(
      "getTouchScreenTypeInfo()",
      [] {
        char text[identity::kTouchTypeTextSize];
        return identity::touchScreenTypeInfo(text)[0] != '\0';
      },
      [path = hostPath("/proc/tp_hw_type")] { return readsWhole(path); });
  methodPair(
      "readHWBoardID()",
      [] {
        char text[identity::kBoardValueSize];
        return identity::hardwareBoardId(text)[0] != '\0';
      },
      [path = hostPath("/proc/app_info")] { return floor_tag_value(path.c_str(), "hw_version") > 0; });
  methodPair(
      "readFlashID(), eMMC",
      [] {
        char text[identity::kFlashTextSize];
        return identity::flashIdentity(text)[0] != '\0';
      },
      [id = hostPath("/sys/devices/platform/omap/omap_hsmmc.1/mmc_host/mmc0/mmc0:0001/manfid"),
       size = hostPath("/sys/devices/platform/omap/omap_hsmmc.1/mmc_host/mmc0/mmc0:0001/block/mmcblk0/size")] {
        char value[PROPERTY_VALUE_MAX];
        property_get("ro.emmc", value, "0");
        return readsWhole(id) && readsWhole(size);
      });
  methodPair(
      "readBoardID()",
      [] {
        char text[identity::kBoardValueSize];
        return identity::boardIdLine(text)[0] != '\0';
      },
      [path = hostPath("/sys/kernel/debug/boardid/id")] { return readsWhole(path); });
  for (const int kind : {0, 3, 7}) {
    static const char* const kWhat[] = {"a property", "", "", "the board's name", "", "", "", "the kernel's version"};
    char method[64];
    snprintf(method, sizeof method, "getSHVersion(%d), %s", kind, kWhat[kind]);
    methodPair(
        method,
        [kind] {
          identity::VersionBuffers buffers;
          return identity::versionText(kind, buffers)[0] != '\0';
        },
        [kind, boardId = hostPath("/sys/kernel/debug/boardid/id"),
         version = hostPath("/proc/sys/kernel/version")] {
          if (kind == 3) return readsWhole(boardId);
          if (kind == 7) return readsWhole(version);
          char value[PROPERTY_VALUE_MAX];
          return property_get("ro.confg.vl_ubootversion", value, "(unknown)") > 0;
        });
  }
  const struct {
    const char* method;
    const char* (*probe)(identity::ProbeBuffer&);
    const char* file;
  } kProbes[] = {
      {"getGsensorInfo()", identity::accelerationSensorInfo, "/sys/bus/i2c/drivers/lis3dh_acc/4-0018/accl_info"},
      {"getCompassInfo()", identity::compassInfo, "/sys/bus/i2c/drivers/akm8975/4-000c/compass_info"},
      {"readLCDID()", identity::lcdPanelInfo, "/sys/devices/omapdss/display0/lcd_info"},
      {"get_simoffline()", identity::simOfflineLog, "/data/offlinelogs/simoffline.txt"},
  };
  for (const auto& probe : kProbes) {
    methodPair(
        probe.method,
        [run = probe.probe] {
          identity::ProbeBuffer buffer;
          return run(buffer)[0] != '\0';
        },
        [path = hostPath(probe.file)] { return readsWhole(path); });
  }
  methodPair(
      "ctrlUSBSwitch(1)", [] { return controls::setUsbSwitch(1); },
      [path = hostPath("/sys/devices/virtual/usbswitch/usbsw/swstate")] {
        return floor_write_file(path.c_str(), "1\n", 2) == 0;
      });
  methodPair(
      "logPrioritySetting(7)", [] { return controls::setConsoleLogLevel(7); },
      [path = hostPath("/proc/sys/kernel/printk")] { return floor_write_file(path.c_str(), "7", 1) == 0; });
  methodPair(
      "touchScreenFirmwareUpgrade()", [] { return identity::touchScreenFirmwareUpgrade() == 1; },
      [path = hostPath("/sys/touch_screen/update_firmware")] { return floor_write_file(path.c_str(), "2", 1) == 0; });
  methodPair(
      "getQfuseStatus()", [] { return natives::getQfuseStatus(nullptr, nullptr) == 0; }, [] { return true; });
  methodPair(
      "initPLMN()", [] { return natives::initPLMN(nullptr, nullptr) == JNI_TRUE; }, [] { return true; });
}

// innerSdCardOnly on tables of growing length, none matching: a line
// read, split and compared, and one log line, per mount.
void registerMountGrowth(const std::string& scratch) {
  const std::string series = "innerSdCardOnly, mount table lines";
  for (const int lines : {10, 1000}) {
    const std::string root = scratch + "/mounts-" + std::to_string(lines);
    std::filesystem::create_directories(root + "/proc");
    std::ofstream table(root + "/proc/mounts");
    for (int i = 0; i < lines; ++i) table << "tmpfs /mnt/obb" << i << " tmpfs rw,relatime 0 0\n";
    table.close();
    char name[128];
    snprintf(name, sizeof name, "innerSdCardOnly, mount table of %d lines / C: same calls + log writes", lines);
    registerPair({
        .name = name,
        .target = {kTarget, kTargetWhy},
        .subject = [] { return controls::noMountPointBeginsWith(kNoMountPrefix); },
        .floor =
            [path = root + "/proc/mounts"] {
              return floor_mount_table(path.c_str(), kNoMountPrefix, gLogFd, kBareLine, sizeof kBareLine - 1) >= 0;
            },
        .prepare =
            [root] {
              setDeviceRoot(root);
              truncateLog();
            },
        .series = series,
        .size = static_cast<double>(lines),
    });
  }
  registerGrowth(series, 10, 1000, {0.05, "linear"});
}

}  // namespace

}  // namespace orvalex::bench

int main(int argc, char** argv) {
  using namespace orvalex::bench;
  initialize(argc, argv);
  const char* root = getenv("ORVALEX_DEVICE_ROOT");
  const char* logFile = getenv("ORVALEX_LOG_FILE");
  struct stat status;
  if (root == nullptr || logFile == nullptr || stat((std::string(root) + "/proc/mounts").c_str(), &status) != 0) {
    fprintf(stderr, "orvalex-handset-bench: ORVALEX_DEVICE_ROOT must name a default simulated handset, and"
                    " ORVALEX_LOG_FILE the log file\n");
    return 2;
  }
  gRoot = root;
  gLogFd = ::open(logFile, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  std::string scratch = (std::filesystem::temp_directory_path() / "orvalex-handset-bench-XXXXXX").string();
  if (gLogFd < 0 || mkdtemp(scratch.data()) == nullptr) {
    perror("orvalex-handset-bench");
    return 1;
  }
  setSideName("handset path (the library's methods, its device seam to the kernel, properties from memory)");
  registerMethodPairs();
  registerMountGrowth(scratch);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::error_code ignored;
  std::filesystem::remove_all(scratch, ignored);
  return reporter.allRan() ? 0 : 1;
}
