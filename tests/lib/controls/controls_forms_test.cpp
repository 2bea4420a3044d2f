// SPDX-License-Identifier: Apache-2.0
// The device controls and the lights, each of their files in every form.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "controls/device_controls.h"
#include "controls/light_devices.h"
#include "tests/support/file_forms.h"

namespace orvalex::testing {
namespace {

using Lines = std::vector<LogLine>;

constexpr char kUsbSwitchState[] = "/sys/devices/virtual/usbswitch/usbsw/swstate";
constexpr char kPrintk[] = "/proc/sys/kernel/printk";
constexpr char kMountTable[] = "/proc/mounts";

class ControlFiles : public FileForms {};

TEST_P(ControlFiles, UsbSwitchIsWrittenOnlyWhereAWriteIsTaken) {
  plant(kUsbSwitchState);
  const bool written = observe([] { return controls::setUsbSwitch(3); });
  if (form() == Form::kFolder) {
    EXPECT_FALSE(written);
    EXPECT_EQ(Lines{tagged("usbswitch open error\n")}, lines()) << describe(lines());
    EXPECT_EQ("folder", nodeState(kUsbSwitchState));
    return;
  }
  if (form() == Form::kFullFifo) {
    // Nothing can be taken now: the write fails at once.
    EXPECT_FALSE(written);
    EXPECT_EQ((Lines{tagged("usbArrayBuf write len:2\n"), tagged("usbswitch write error\n")}), lines())
        << describe(lines());
    return;
  }
  // A regular file, a FIFO and /dev/zero all take the write.
  EXPECT_TRUE(written);
  EXPECT_EQ((Lines{tagged("usbArrayBuf write len:2\n"), tagged("usbswitch write ok\n")}), lines())
      << describe(lines());
  if (isRegular(form())) {
    EXPECT_EQ("3\n", headOf(kUsbSwitchState, 2));
  }
  if (form() == Form::kHuge) {
    EXPECT_EQ(std::filesystem::file_size(root.hostPath(kUsbSwitchState)), kHugeFileSize);
  }
  if (form() == Form::kHeldFifo) {
    EXPECT_EQ("3\n", drainHeldFifo());
  }
}

TEST_P(ControlFiles, LogLevelIsWrittenOnlyWhereAWriteIsTaken) {
  plant(kPrintk);
  const bool written = observe([] { return controls::setConsoleLogLevel(7); });
  const LogLine asked = tagged("logOnOff logPrioritySetting  = 7");
  if (form() == Form::kFolder) {
    EXPECT_FALSE(written);
    EXPECT_EQ((Lines{asked, tagged("logPrioritySetting open  ERROR\n")}), lines()) << describe(lines());
    return;
  }
  if (form() == Form::kFullFifo) {
    // Nothing can be taken now: the write fails at once.
    EXPECT_FALSE(written);
    EXPECT_EQ((Lines{asked, tagged("logPrioritySetting write  ERROR\n")}), lines()) << describe(lines());
    return;
  }
  EXPECT_TRUE(written);
  EXPECT_EQ(Lines{asked}, lines()) << describe(lines());
  if (isRegular(form())) {
    EXPECT_EQ("7", headOf(kPrintk, 1));
  }
  if (form() == Form::kHeldFifo) {
    EXPECT_EQ("7", drainHeldFifo());
  }
}

TEST_P(ControlFiles, MountTableThatIsNoTableHoldsNoMountPoint) {
  plant(kMountTable);
  const bool none = observe([] { return controls::noMountPointBeginsWith("/mnt/sd"); });
  EXPECT_TRUE(none);
  // One comparison line per line with a mount point, then the result.
  const Lines logged = lines();
  ASSERT_FALSE(logged.empty());
  EXPECT_EQ(tagged("innerSdCardOnly return result: true"), logged.back());
  for (size_t i = 0; i + 1 < logged.size(); ++i) EXPECT_EQ(tagged("innerSdCardOnly strncmp"), logged[i]);
  if (form() != Form::kBinary) {
    EXPECT_EQ(1u, logged.size()) << describe(logged);
  }
}

// A full FIFO as well: these are the files the controls write.
INSTANTIATE_TEST_SUITE_P(Forms, ControlFiles, ::testing::ValuesIn(writtenFileForms()), formName);

constexpr char kFlashState[] = "/sys/class/leds/flashlight/state";
constexpr char kBatteryFolder[] = "/sys/class/leds/battery";
constexpr char kBatteryState[] = "/sys/class/leds/battery/state";
constexpr char kStagedLights[] = "/.sim/lights/staged";
constexpr int kBattery = 3;  // the light test's index of the battery light

const std::string kGreenState = "color=0xff00ff00\nflashMode=0\nflashOnMS=0\nflashOffMS=0\nbrightnessMode=0\n";

bool noneStaged(const TempDeviceRoot& root) {
  std::error_code missing;
  return std::filesystem::is_empty(root.hostPath(kStagedLights), missing) || missing;
}

class LightFiles : public FileForms {};

TEST_P(LightFiles, StateFileInAnyFormIsReplacedOrLeftAlone) {
  plant(kFlashState);
  observeVoid([] { controls::setFlashLight(0xff00ff00u); });
  EXPECT_TRUE(lines().empty()) << describe(lines());
  EXPECT_TRUE(noneStaged(root)) << "a staged state is left behind";
  if (form() == Form::kFolder) {
    // Nothing can be renamed over a folder: it stays, and nothing else changes.
    EXPECT_EQ("folder", nodeState(kFlashState));
  } else {
    // Each other form is replaced whole by the new state, a regular file.
    EXPECT_EQ("regular " + std::to_string(kGreenState.size()) + ": " + kGreenState, nodeState(kFlashState));
  }
}

TEST_P(LightFiles, LightWhoseFolderIsNoFolderIsNoLight) {
  plant(kBatteryFolder);
  const std::string before = nodeState(kBatteryFolder);
  const int handles = observe([] { return controls::initLightTest(); });
  EXPECT_NE(0, handles);
  observeVoid([&] { controls::setTestLight(handles, kBattery, 0xff00ff00u, 0, 0, 0, 0); });
  EXPECT_TRUE(lines().empty()) << describe(lines());
  if (form() == Form::kFolder) {
    EXPECT_EQ(kGreenState, root.read(kBatteryState)) << "a folder is the light";
  } else {
    EXPECT_EQ(before, nodeState(kBatteryFolder)) << "not a light: left alone";
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, LightFiles, ::testing::ValuesIn(allForms()), formName);

}  // namespace
}  // namespace orvalex::testing
