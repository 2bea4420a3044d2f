// SPDX-License-Identifier: Apache-2.0
// The simulated handset's lights hardware module (lights.default.so).
//
// A light exists when its folder exists inside the device root (a link on
// its way counts when it leads to a folder inside the root; see
// host/root/host_root.h):
//   backlight      /sys/class/leds/lcd-backlight
//   keyboard       /sys/class/leds/keyboard-backlight
//   buttons        /sys/class/leds/button-backlight
//   battery        /sys/class/leds/battery
//   notifications  /sys/class/leds/notifications
//   attention      /sys/class/leds/attention
//   flash          /sys/class/leds/flashlight
// open checks the folder on every call and hands out the light's one
// device record (closing it does nothing). set_light writes the light's
// state file, FOLDER/state, five lines in the record's order:
//   color=0xAARRGGBB
//   flashMode=N
//   flashOnMS=N
//   flashOffMS=N
//   brightnessMode=N
// staged in ROOT/.sim/lights/staged/NAME-PID-TID, synced and renamed into
// place, so a writer killed at any moment leaves the old state or the new
// one; each write first removes what dead writers left there (exactly
// NAME-PID-TID, the process gone), and afterwards the staging folders
// when they are empty. Every step of a write works beneath one descriptor
// of the root. The module keeps no descriptor open between calls and
// nothing about the root: every call resolves it afresh.

#include <errno.h>
#include <fcntl.h>
#include <hardware/lights.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "host/file/host_file.h"
#include "host/root/host_root.h"

namespace {

constexpr size_t kStateTextMax = 128;
// Tries at making the staged file of a write: whoever clears .sim may
// remove the staging folder meanwhile.
constexpr int kStagingAttempts = 8;

constexpr const char kStagedFolder[] = "/.sim/lights/staged";
constexpr const char kStateFileName[] = "state";
constexpr const char kFlashLightName[] = "flash";

int openLight(const hw_module_t* module, const char* name, hw_device_t** device);
int closeLight(hw_device_t* device);
int setLight(light_device_t* device, const light_state_t* state);

hw_module_methods_t lightsMethods = {openLight};

}  // namespace

// The module's record, the one symbol the module exports.
extern "C" {
__attribute__((visibility("default"))) hw_module_t HAL_MODULE_INFO_SYM = {
    HARDWARE_MODULE_TAG, 1, 0, LIGHTS_HARDWARE_MODULE_ID, "Velmor simulated lights", "Velmor", &lightsMethods,
};
}

namespace {

struct Light {
  light_device_t device;  // first: the device handed out stands for its light
  const char* name;
  const char* folder;  // device path
};

constexpr light_device_t lightDevice() {
  return light_device_t{{HARDWARE_DEVICE_TAG, 0, &HAL_MODULE_INFO_SYM, closeLight}, setLight};
}

// Never written: every caller shares them.
Light lights[] = {
    {lightDevice(), LIGHT_ID_BACKLIGHT, "/sys/class/leds/lcd-backlight"},
    {lightDevice(), LIGHT_ID_KEYBOARD, "/sys/class/leds/keyboard-backlight"},
    {lightDevice(), LIGHT_ID_BUTTONS, "/sys/class/leds/button-backlight"},
    {lightDevice(), LIGHT_ID_BATTERY, "/sys/class/leds/battery"},
    {lightDevice(), LIGHT_ID_NOTIFICATIONS, "/sys/class/leds/notifications"},
    {lightDevice(), LIGHT_ID_ATTENTION, "/sys/class/leds/attention"},
    {lightDevice(), kFlashLightName, "/sys/class/leds/flashlight"},
};

Light* lightNamed(const char* name) {
  for (Light& light : lights) {
    if (strcmp(light.name, name) == 0) return &light;
  }
  return nullptr;
}

const Light* lightOf(const light_device_t* device) {
  for (const Light& light : lights) {
    if (&light.device == device) return &light;
  }
  return nullptr;
}

using android::base::unique_fd;
using orvalex::hostroot::Root;

// 0 with the light's folder open in `folder` when it is there, inside the
// root; else a negative errno value.
int openLightFolder(Root& root, const Light& light, unique_fd& folder) {
  folder.reset(root.openFolder(light.folder));
  if (folder.ok()) return 0;
  return errno == EXDEV || errno == ENAMETOOLONG ? -errno : -ENOENT;
}

// A staged file's prefix: the name of one of the lights.
bool isLightName(std::string_view prefix) {
  for (const Light& light : lights) {
    if (prefix == light.name) return true;
  }
  return false;
}

// The five lines of the state file.
std::string stateText(const light_state_t& state) {
  char text[kStateTextMax];
  const int written = snprintf(
      text, sizeof text, "color=0x%08x\nflashMode=%d\nflashOnMS=%d\nflashOffMS=%d\nbrightnessMode=%d\n",
      state.color, state.flashMode, state.flashOnMS, state.flashOffMS, state.brightnessMode);
  return written > 0 && static_cast<size_t>(written) < sizeof text
             ? std::string(text, static_cast<size_t>(written))
             : std::string();
}

int storeState(const Light& light, const light_state_t& state) {
  Root root;
  if (!root.bind()) return -errno;
  unique_fd folder;
  if (const int missing = openLightFolder(root, light, folder); missing != 0) return missing;
  const std::string text = stateText(state);
  if (text.empty()) return -EINVAL;
  const std::string staged = orvalex::hostfile::stagedName(light.name);
  int result = -EIO;
  for (int attempt = 0; attempt < kStagingAttempts && result != 0; ++attempt) {
    const unique_fd staging(root.openFolder(kStagedFolder, true));
    if (!staging.ok()) {
      result = -errno;
      if (errno == ENOENT) continue;
      break;
    }
    orvalex::hostfile::removeStagedFilesOfDeadWriters(staging.get(), isLightName);
    if (orvalex::hostfile::replaceAt(folder.get(), kStateFileName, staging.get(), staged.c_str(), text)) {
      result = 0;
    } else {
      result = errno != 0 ? -errno : -EIO;
      if (errno != ENOENT) break;
    }
  }
  return result;
}

int openLight(const hw_module_t*, const char* name, hw_device_t** device) {
  if (name == nullptr || device == nullptr) return -EINVAL;
  Light* light = lightNamed(name);
  if (light == nullptr) return -EINVAL;
  Root root;
  unique_fd folder;
  if (const int missing = openLightFolder(root, *light, folder); missing != 0) return missing;
  *device = &light->device.common;
  return 0;
}

int closeLight(hw_device_t*) { return 0; }

int setLight(light_device_t* device, const light_state_t* state) {
  const Light* light = lightOf(device);
  if (light == nullptr || state == nullptr) return -EINVAL;
  try {
    return storeState(*light, *state);
  } catch (...) {  // nothing thrown crosses into the caller
    return -ENOMEM;
  }
}

}  // namespace
