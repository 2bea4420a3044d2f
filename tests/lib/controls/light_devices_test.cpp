// SPDX-License-Identifier: Apache-2.0
// The light test's plain functions: opening a light through the module's
// open, the handle registry that stands between the Java int and the
// arrays, and what each set operation writes on the simulated handset.

#include "controls/light_devices.h"

#include <gtest/gtest.h>
#include <limits.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "controls/light_handles.h"
#include "jni/natives.h"
#include "tests/support/fake_jni.h"
#include "tests/support/test_support.h"

namespace orvalex {
namespace {

namespace fs = std::filesystem;
using testing::FakeJni;
using testing::LogCapture;
using testing::openDescriptorCount;
using testing::TempDeviceRoot;

// The folders of the light test's six lights, in the menu's numbering, and
// of the flash light.
constexpr const char* kLightFolders[] = {
    "/sys/class/leds/lcd-backlight", "/sys/class/leds/keyboard-backlight", "/sys/class/leds/button-backlight",
    "/sys/class/leds/battery",       "/sys/class/leds/notifications",      "/sys/class/leds/attention",
};
constexpr const char kFlashFolder[] = "/sys/class/leds/flashlight";

const std::string kOldState = "old\n";

std::string stateText(unsigned color, int flashMode, int onMS, int offMS, int brightnessMode) {
  char text[160];
  snprintf(text, sizeof text, "color=0x%08x\nflashMode=%d\nflashOnMS=%d\nflashOffMS=%d\nbrightnessMode=%d\n",
           color, flashMode, onMS, offMS, brightnessMode);
  return text;
}

// Every file under the root and its bytes.
std::map<std::string, std::string> filesUnder(const TempDeviceRoot& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root.path())) {
    if (!entry.is_regular_file()) continue;
    const std::string devicePath = entry.path().string().substr(root.path().size());
    files[devicePath] = root.read(devicePath);
  }
  return files;
}

// A module whose open is scripted; a failed open leaves junk in the
// out-argument, as nothing forbids it to.
light_device_t scriptedDevice{};
int scriptedOpenResult = 0;
std::vector<std::string> scriptedOpenNames;

int scriptedOpen(const hw_module_t*, const char* name, hw_device_t** device) {
  scriptedOpenNames.push_back(name);
  *device =
      scriptedOpenResult == 0 ? &scriptedDevice.common : reinterpret_cast<hw_device_t*>(&scriptedOpenNames);
  return scriptedOpenResult;
}

TEST(OpenLightDevice, GivesTheDeviceOnlyWhenOpenSucceeds) {
  hw_module_methods_t methods = {scriptedOpen};
  const hw_module_t module = {HARDWARE_MODULE_TAG, 1, 0, "lights", "scripted", "tests", &methods};
  scriptedOpenNames.clear();
  scriptedOpenResult = 0;
  EXPECT_EQ(&scriptedDevice, controls::openLightDevice(&module, "buttons"));
  for (const int failure : {-19, -1, 1}) {
    scriptedOpenResult = failure;
    EXPECT_EQ(nullptr, controls::openLightDevice(&module, "battery")) << failure;
  }
  EXPECT_EQ((std::vector<std::string>{"buttons", "battery", "battery", "battery"}), scriptedOpenNames);

  hw_module_methods_t noOpen = {nullptr};
  const hw_module_t withoutOpen = {HARDWARE_MODULE_TAG, 1, 0, "lights", "scripted", "tests", &noOpen};
  EXPECT_EQ(nullptr, controls::openLightDevice(&withoutOpen, "buttons"));
  EXPECT_EQ(nullptr, controls::openLightDevice(nullptr, "buttons"));
}

TEST(LightTestHandles, OnlyHandlesHandedOutLeadToAnArray) {
  TempDeviceRoot root;
  const int first = controls::initLightTest();
  const int second = controls::initLightTest();
  EXPECT_GT(first, 0);
  EXPECT_GT(second, first) << "never reused";
  EXPECT_NE(nullptr, controls::findLightTestHandles(first));
  EXPECT_NE(controls::findLightTestHandles(first), controls::findLightTestHandles(second));
  for (const int foreign : {0, -1, -first, second + 1, second + 1000, INT_MAX, INT_MIN}) {
    EXPECT_EQ(nullptr, controls::findLightTestHandles(foreign)) << foreign;
  }
  EXPECT_EQ(controls::kNoLightTestHandles, controls::registerLightTestHandles(nullptr));
  EXPECT_EQ(nullptr, controls::findLightTestHandles(second + 1)) << "a failed registration takes no handle";
}

TEST(LightTestHandles, ConcurrentInitsGetDistinctHandles) {
  TempDeviceRoot root;
  constexpr int kThreads = 8;
  constexpr int kInitsPerThread = 25;
  std::vector<std::vector<int>> handles(kThreads);
  std::vector<std::thread> threads;
  for (int thread = 0; thread < kThreads; ++thread) {
    threads.emplace_back([&handles, thread] {
      for (int i = 0; i < kInitsPerThread; ++i)
        handles[static_cast<size_t>(thread)].push_back(controls::initLightTest());
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::set<int> distinct;
  for (const std::vector<int>& ofThread : handles) {
    EXPECT_TRUE(std::is_sorted(ofThread.begin(), ofThread.end()));
    for (const int handle : ofThread) {
      EXPECT_NE(nullptr, controls::findLightTestHandles(handle)) << handle;
      distinct.insert(handle);
    }
  }
  EXPECT_EQ(static_cast<size_t>(kThreads * kInitsPerThread), distinct.size());
  EXPECT_EQ(0, distinct.count(controls::kNoLightTestHandles));
}

class LightTestOnHandset : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* folder : kLightFolders) root.write(std::string(folder) + "/state", kOldState);
    root.write(std::string(kFlashFolder) + "/state", kOldState);
  }

  std::string state(const char* folder) const { return root.read(std::string(folder) + "/state"); }

  TempDeviceRoot root;
  LogCapture log;
};

TEST_F(LightTestOnHandset, EachLightNumberSetsItsOwnLightWithTheFieldsInOrder) {
  root.remove(std::string(kLightFolders[1]) + "/state");
  fs::remove(root.hostPath(kLightFolders[1]));  // no keyboard light
  const int handles = controls::initLightTest();
  const int descriptors = openDescriptorCount();
  for (int light = 0; light < 6; ++light) {
    const std::map<std::string, std::string> before = filesUnder(root);
    controls::setTestLight(handles, light, 0x80000000u + static_cast<unsigned>(light), light + 1, 100 * light,
                           -light, light % 2);
    std::map<std::string, std::string> expected = before;
    if (light != 1) {
      expected[std::string(kLightFolders[light]) + "/state"] =
          stateText(0x80000000u + static_cast<unsigned>(light), light + 1, 100 * light, -light, light % 2);
    }
    EXPECT_EQ(expected, filesUnder(root)) << "light " << light;
  }
  EXPECT_EQ(descriptors, openDescriptorCount());
  EXPECT_TRUE(log.lines().empty()) << testing::describe(log.lines());
}

TEST_F(LightTestOnHandset, OtherLightsAndForeignHandlesChangeNothing) {
  const int handles = controls::initLightTest();
  const std::map<std::string, std::string> before = filesUnder(root);
  for (const int light : {6, 7, -1, INT_MIN, INT_MAX}) controls::setTestLight(handles, light, 1, 1, 1, 1, 1);
  for (const int foreign : {0, -1, handles + 1, INT_MAX, INT_MIN}) {
    for (int light = 0; light < 6; ++light) controls::setTestLight(foreign, light, 1, 1, 1, 1, 1);
  }
  EXPECT_EQ(before, filesUnder(root));
  EXPECT_TRUE(log.lines().empty()) << testing::describe(log.lines());
}

TEST_F(LightTestOnHandset, WithoutALightsModuleTheArrayHoldsNoDeviceAndNothingIsSet) {
  root.write("/.sim/lights/no-module", "");
  const int handles = controls::initLightTest();
  EXPECT_NE(controls::kNoLightTestHandles, handles);
  const controls::LightTestHandles* array = controls::findLightTestHandles(handles);
  ASSERT_NE(nullptr, array);
  for (const light_device_t* device : array->lights) EXPECT_EQ(nullptr, device);
  root.remove("/.sim/lights/no-module");  // the array keeps its null devices
  const std::map<std::string, std::string> before = filesUnder(root);
  for (int light = 0; light < 6; ++light) controls::setTestLight(handles, light, 1, 1, 1, 1, 1);
  EXPECT_EQ(before, filesUnder(root));
}

TEST_F(LightTestOnHandset, TheFlashLightIsLookedUpOnEveryCall) {
  controls::setFlashLight(0);
  EXPECT_EQ(stateText(0, 0, 0, 0, 0), state(kFlashFolder)) << "a colour of 0 is still set";
  controls::setFlashLight(0xff00ff00u);
  EXPECT_EQ(stateText(0xff00ff00u, 0, 0, 0, 0), state(kFlashFolder));

  root.write("/.sim/lights/no-module", "");
  controls::setFlashLight(1);
  EXPECT_EQ(stateText(0xff00ff00u, 0, 0, 0, 0), state(kFlashFolder));
  root.remove("/.sim/lights/no-module");

  fs::remove_all(root.hostPath(kFlashFolder));
  const std::map<std::string, std::string> before = filesUnder(root);
  controls::setFlashLight(2);
  EXPECT_EQ(before, filesUnder(root));
  EXPECT_TRUE(log.lines().empty()) << testing::describe(log.lines());
}

// The natives only convert their ints: the colour's bits pass unchanged,
// and nothing is asked of the VM (the fake's functions are all null).
TEST_F(LightTestOnHandset, TheNativesPassTheirIntsOnAndAskNothingOfTheVm) {
  FakeJni vm;
  const jint handles = natives::init_native_test(vm.env(), nullptr);
  EXPECT_NE(controls::kNoLightTestHandles, handles);
  natives::setLight_native_test(vm.env(), nullptr, handles, 5, -1, -2, INT_MIN, INT_MAX, 3);
  EXPECT_EQ(stateText(0xffffffffu, -2, INT_MIN, INT_MAX, 3), state(kLightFolders[5]));
  natives::setLight_native_test(vm.env(), nullptr, handles + 1, 4, 1, 1, 1, 1, 1);
  EXPECT_EQ(kOldState, state(kLightFolders[4])) << "a handle not handed out";
  natives::setLightTest(vm.env(), nullptr, INT_MIN);
  EXPECT_EQ(stateText(0x80000000u, 0, 0, 0, 0), state(kFlashFolder));
  EXPECT_EQ(0, vm.localRefsDeleted);
  EXPECT_TRUE(vm.madeStrings.empty());
  EXPECT_TRUE(log.lines().empty()) << testing::describe(log.lines());
}

}  // namespace
}  // namespace orvalex
