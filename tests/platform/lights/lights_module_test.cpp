// SPDX-License-Identifier: Apache-2.0
// The simulated handset's lights module: a light per folder under
// sys/class/leds, and its state file written whole through a temporary
// file under .sim/lights.

#include <errno.h>
#include <gtest/gtest.h>
#include <hardware/lights.h>
#include <limits.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using orvalex::testing::openDescriptorCount;
using orvalex::testing::TempDeviceRoot;

// Pairs the name a caller passes to the module's open with the folder, as a path inside the device
// root, that must exist for that light to open.
struct LightFolder {
  const char* name;
  const char* folder;
};

// The two columns differ on purpose: the light "flash" lives in the folder "flashlight", and the
// folder's own name is refused by open, as OtherNamesDoNotOpen checks.
constexpr LightFolder kLightFolders[] = {
    {"backlight", "/sys/class/leds/lcd-backlight"},
    {"keyboard", "/sys/class/leds/keyboard-backlight"},
    {"buttons", "/sys/class/leds/button-backlight"},
    {"battery", "/sys/class/leds/battery"},
    {"notifications", "/sys/class/leds/notifications"},
    {"attention", "/sys/class/leds/attention"},
    {"flash", "/sys/class/leds/flashlight"},
};

// Builds the exact text expected in a state file. The colour is zero-padded to eight lowercase hex
// digits, so 1 gives color=0x00000001, while the other fields are signed decimals. With INT_MIN in
// all four, 11 characters each, the text is 111 characters long and fits the buffer.
std::string stateText(unsigned color, int flashMode, int onMS, int offMS, int brightnessMode) {
  char text[160];
  snprintf(text, sizeof text, "color=0x%08x\nflashMode=%d\nflashOnMS=%d\nflashOffMS=%d\nbrightnessMode=%d\n",
           color, flashMode, onMS, offMS, brightnessMode);
  return text;
}

class LightsModule : public ::testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so the tests can use module without
  // checking it for null.
  void SetUp() override { ASSERT_EQ(0, hw_get_module(LIGHTS_HARDWARE_MODULE_ID, &module)); }

  void makeFolder(const char* folder) const { fs::create_directories(root.hostPath(folder)); }

  // The module's open: its result, and the device (null when open failed).
  int open(const char* name, light_device_t*& device) const {
    // Starts as null, so the tests that expect a null device after a refused open see whether the
    // module left it alone.
    hw_device_t* opened = nullptr;
    const int result = module->methods->open(module, name, &opened);
    // The cast relies on the hardware module convention that a device record begins with its
    // common hw_device_t.
    device = reinterpret_cast<light_device_t*>(opened);
    return result;
  }

  // Uses EXPECT because an ASSERT can't return from a function that gives a value. The test goes
  // on after a failed open, so callers must check the device for null before using it.
  light_device_t* openOrFail(const char* name) const {
    light_device_t* device = nullptr;
    EXPECT_EQ(0, open(name, device)) << name;
    return device;
  }

  // Counts what is left in the staging folder. A missing folder counts as zero, as the directory
  // iterator would throw on it.
  size_t temporaryFiles() const {
    const fs::path folder = root.hostPath("/.sim/lights/staged");
    if (!fs::exists(folder)) return 0;
    return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
  }

  TempDeviceRoot root;
  const hw_module_t* module = nullptr;
};

TEST_F(LightsModule, ALightOpensWhenItsFolderExistsAndIsSetInThatFolder) {
  for (const LightFolder& light : kLightFolders) {
    SCOPED_TRACE(light.name);
    light_device_t* device = nullptr;
    // Folders made in earlier rounds are still there, so this also shows that one light's folder
    // doesn't let another open.
    EXPECT_EQ(-ENOENT, open(light.name, device)) << "no folder yet";
    EXPECT_EQ(nullptr, device);

    makeFolder(light.folder);
    ASSERT_EQ(0, open(light.name, device));
    ASSERT_NE(nullptr, device);
    EXPECT_EQ(HARDWARE_DEVICE_TAG, device->common.tag);
    EXPECT_EQ(module, device->common.module);
    // The colour's low byte is the name's first letter: "keyboard" begins with 0x6b, giving
    // 0xff00006b.
    const light_state_t state = {0xff000000u + static_cast<unsigned>(light.name[0]), 1, 2, 3, 0};
    EXPECT_EQ(0, device->set_light(device, &state));
    EXPECT_EQ(stateText(state.color, 1, 2, 3, 0), root.read(std::string(light.folder) + "/state"));
  }
}

TEST_F(LightsModule, OtherNamesDoNotOpen) {
  // With every light's folder present, a refusal can only come from the name, hence -EINVAL and
  // not -ENOENT.
  for (const LightFolder& light : kLightFolders) makeFolder(light.folder);
  for (const char* name : {"", "Backlight", "lcd-backlight", "flashlight", "bluetooth", "backlight "}) {
    SCOPED_TRACE(name);
    light_device_t* device = nullptr;
    EXPECT_EQ(-EINVAL, open(name, device));
    EXPECT_EQ(nullptr, device);
  }
  hw_device_t* device = nullptr;
  EXPECT_EQ(-EINVAL, module->methods->open(module, nullptr, &device));
  EXPECT_EQ(-EINVAL, module->methods->open(module, "flash", nullptr));
}

// On a handset the class folders are links into the device tree: a link
// that stays inside the root is a light, one that leads out of it is not,
// and nothing outside the root is written.
TEST(LightsModuleLinks, ALightFolderLinkCountsOnlyInsideTheRoot) {
  TempDeviceRoot outside;
  fs::create_directories(outside.hostPath("/battery"));
  TempDeviceRoot root;
  const hw_module_t* module = nullptr;
  ASSERT_EQ(0, hw_get_module(LIGHTS_HARDWARE_MODULE_ID, &module));
  fs::create_directories(root.hostPath("/sys/devices/leds/buttons"));
  fs::create_directories(root.hostPath("/sys/class/leds"));
  // The relative target is resolved from sys/class/leds: two steps up is sys, which leads to
  // sys/devices/leds/buttons inside the root.
  fs::create_directory_symlink("../../devices/leds/buttons",
                               root.hostPath("/sys/class/leds/button-backlight"));
  hw_device_t* opened = nullptr;
  ASSERT_EQ(0, module->methods->open(module, "buttons", &opened));
  auto* buttons = reinterpret_cast<light_device_t*>(opened);
  const light_state_t state = {0x00ff00ffu, 0, 0, 0, 1};
  EXPECT_EQ(0, buttons->set_light(buttons, &state));
  // Read through the real folder, not the link, to show where the write landed.
  EXPECT_EQ(stateText(0x00ff00ffu, 0, 0, 0, 1), root.read("/sys/devices/leds/buttons/state"));

  fs::create_directory_symlink(outside.hostPath("/battery"), root.hostPath("/sys/class/leds/battery"));
  opened = nullptr;
  EXPECT_EQ(-EXDEV, module->methods->open(module, "battery", &opened));
  EXPECT_EQ(nullptr, opened);
  // A device opened while its folder was inside is not written once the
  // folder leads out.
  fs::remove(root.hostPath("/sys/class/leds/button-backlight"));
  // The device opened earlier is kept and only its link now leads elsewhere, so set_light has to
  // check the folder on each call and can't rely on what open found.
  fs::create_directory_symlink(outside.hostPath("/battery"),
                               root.hostPath("/sys/class/leds/button-backlight"));
  EXPECT_EQ(-EXDEV, buttons->set_light(buttons, &state));
  EXPECT_FALSE(fs::exists(outside.hostPath("/battery/state")));
}

TEST_F(LightsModule, TheStateFileHoldsTheFiveFieldsInTheRecordsOrder) {
  makeFolder("/sys/class/leds/battery");
  light_device_t* battery = openOrFail("battery");
  ASSERT_NE(nullptr, battery);
  // Taken after the open, so the comparison below covers the set_light calls alone.
  const int descriptors = openDescriptorCount();
  const light_state_t state = {0x80112233u, 2, 1500, -250, 1};
  EXPECT_EQ(0, battery->set_light(battery, &state));
  EXPECT_EQ("color=0x80112233\nflashMode=2\nflashOnMS=1500\nflashOffMS=-250\nbrightnessMode=1\n",
            root.read("/sys/class/leds/battery/state"));
  // The widest values each field can hold: the colour becomes 0xffffffff and the rest -2147483648,
  // none cut short.
  const light_state_t extremes = {UINT_MAX, INT_MIN, INT_MIN, INT_MIN, INT_MIN};
  EXPECT_EQ(0, battery->set_light(battery, &extremes));
  EXPECT_EQ(stateText(UINT_MAX, INT_MIN, INT_MIN, INT_MIN, INT_MIN),
            root.read("/sys/class/leds/battery/state"));
  EXPECT_EQ(descriptors, openDescriptorCount()) << "nothing kept open between calls";
  EXPECT_EQ(0u, temporaryFiles());
  EXPECT_EQ(-EINVAL, battery->set_light(battery, nullptr));
}

TEST_F(LightsModule, ALightWhoseFolderWentAwayIsNotRecreated) {
  makeFolder("/sys/class/leds/attention");
  light_device_t* attention = openOrFail("attention");
  ASSERT_NE(nullptr, attention);
  fs::remove_all(root.hostPath("/sys/class/leds/attention"));
  const light_state_t state = {1, 0, 0, 0, 0};
  EXPECT_EQ(-ENOENT, attention->set_light(attention, &state));
  EXPECT_FALSE(fs::exists(root.hostPath("/sys/class/leds/attention")));
  EXPECT_EQ(0u, temporaryFiles());
}

// The sweep of dead writers' staged files takes exactly NAME-PID-TID of a
// light's name and a process that is gone, and nothing else of the
// staging folder; the folder goes with the last of them.
TEST_F(LightsModule, TheSweepRemovesOnlyDeadWritersOwnStagedFiles) {
  makeFolder("/sys/class/leds/flashlight");
  light_device_t* flash = openOrFail("flash");
  ASSERT_NE(nullptr, flash);
  const pid_t dead = fork();
  // _exit ends the child without running the exit handlers or flushing the output buffers it
  // inherited from the test process.
  if (dead == 0) _exit(0);
  ASSERT_GT(dead, 0);
  // Until it is waited for, an ended child still holds its process id. Only after this does the id
  // belong to no process.
  ASSERT_EQ(dead, waitpid(dead, nullptr, 0));
  const std::string pid = std::to_string(dead);
  // Each name misses the pattern in one way: a suffix after the thread id, no thread id, a name
  // that is no light's, one number too many, and an extra dash before the process id.
  const std::vector<std::string> kept = {"flash-" + pid + "-1.old", "flash-" + pid, "torch-" + pid + "-1",
                                         "flash-" + pid + "-1-1", "flash--" + pid + "-1"};
  // The second belongs to another light, so a write to "flash" must sweep for all light names, not
  // just its own.
  const std::vector<std::string> swept = {"flash-" + pid + "-1", "battery-" + pid + "-7"};
  for (const std::string& name : kept) root.write("/.sim/lights/staged/" + name, "kept");
  for (const std::string& name : swept) root.write("/.sim/lights/staged/" + name, "swept");
  const light_state_t state = {1, 0, 0, 0, 0};
  ASSERT_EQ(0, flash->set_light(flash, &state));
  // Equal counts mean that the swept names are gone and that this call's own staged file didn't
  // stay behind.
  EXPECT_EQ(kept.size(), temporaryFiles());
  for (const std::string& name : kept)
    EXPECT_TRUE(fs::exists(root.hostPath("/.sim/lights/staged/" + name))) << name;

  for (const std::string& name : kept) root.remove("/.sim/lights/staged/" + name);
  ASSERT_EQ(0, flash->set_light(flash, &state));
  EXPECT_TRUE(fs::is_empty(root.hostPath("/.sim/lights/staged"))) << "nothing left";
}

// Each thread writes through a temporary file of its own: every write
// lands whole, and the last one renamed stays.
TEST_F(LightsModule, ConcurrentWritersEachLeaveAWholeState) {
  makeFolder("/sys/class/leds/notifications");
  light_device_t* notifications = openOrFail("notifications");
  ASSERT_NE(nullptr, notifications);
  constexpr int kWriters = 4;
  constexpr int kWrites = 50;
  // One slot per thread, so the counts need no lock. They are read only after the joins.
  std::vector<int> failures(kWriters, 0);
  std::vector<std::thread> writers;
  for (int writer = 0; writer < kWriters; ++writer) {
    // The writer number is captured by value because the loop changes it while the threads run.
    // The rest is captured by reference and outlives them, as they are joined below.
    writers.emplace_back([&, writer] {
      // All five fields carry the writer's number, so a file mixed from two writers matches no
      // expected text: writer 2 must leave color=0x00000002 and 2 in each other field.
      const light_state_t state = {static_cast<unsigned>(writer), writer, writer, writer, writer};
      for (int i = 0; i < kWrites; ++i) {
        if (notifications->set_light(notifications, &state) != 0) ++failures[static_cast<size_t>(writer)];
      }
    });
  }
  for (std::thread& writer : writers) writer.join();
  EXPECT_EQ(std::vector<int>(kWriters, 0), failures);
  const std::string state = root.read("/sys/class/leds/notifications/state");
  bool oneOfTheWriters = false;
  for (int writer = 0; writer < kWriters; ++writer) {
    // Whichever thread renamed last wins, so a match with one of the four texts is enough.
    oneOfTheWriters =
        oneOfTheWriters || state == stateText(static_cast<unsigned>(writer), writer, writer, writer, writer);
  }
  EXPECT_TRUE(oneOfTheWriters) << state;
  EXPECT_EQ(0u, temporaryFiles());
}

}  // namespace
