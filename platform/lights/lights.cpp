// The simulated handset's lights hardware module (lights.default.so).
//
// A light exists when its folder exists under the device root (and, once
// every link in it is followed, still lies inside the root):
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
// one; each write first removes what dead writers left there. The module
// keeps no descriptor open between calls and nothing about the root: every
// call resolves it afresh.

#include <dirent.h>
#include <errno.h>
#include <hardware/lights.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "host_file.h"
#include "host_root.h"

namespace {

constexpr size_t kHostPathMax = 4096;
constexpr size_t kStateTextMax = 128;

constexpr const char kStagedFolder[] = ORVALEX_SIM_FOLDER "/lights/staged";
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

// Host path of a device path; empty when the root makes it too long.
std::string hostPath(const char* devicePath) {
  char host[kHostPathMax];
  return orvalex_host_resolve(devicePath, host, sizeof host) == 0 ? std::string(host) : std::string();
}

// 0 when the light's folder is there, inside the root, with its host path
// in `folder`; else a negative errno value.
int findLightFolder(const Light& light, std::string& folder) {
  folder = hostPath(light.folder);
  if (folder.empty()) return -ENAMETOOLONG;
  struct stat status;
  if (stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return -ENOENT;
  return orvalex_host_is_inside_root(folder.c_str()) == 1 ? 0 : -EXDEV;
}

// Removes the staged files of writers that died before they renamed
// theirs: "NAME-PID-TID" whose process is gone.
void removeStagedFilesOfDeadWriters(const std::string& folder) {
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), closedir);
  if (dir == nullptr) return;
  while (const dirent* entry = readdir(dir.get())) {
    char name[16];
    long pid = 0;
    long tid = 0;
    char rest = 0;
    if (sscanf(entry->d_name, "%15[a-z]-%ld-%ld%c", name, &pid, &tid, &rest) != 3 || pid <= 0) continue;
    if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
      unlink((folder + "/" + entry->d_name).c_str());
  }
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
  std::string folder;
  if (const int missing = findLightFolder(light, folder); missing != 0) return missing;
  const std::string staged = hostPath(kStagedFolder);
  if (staged.empty()) return -ENAMETOOLONG;
  if (!orvalex::hostfile::makeFolders(staged)) return -errno;
  removeStagedFilesOfDeadWriters(staged);

  const std::string text = stateText(state);
  if (text.empty()) return -EINVAL;
  const std::string temporary = staged + "/" + light.name + "-" + std::to_string(getpid()) + "-" +
                                std::to_string(static_cast<long>(syscall(SYS_gettid)));
  if (!orvalex::hostfile::replaceFile(folder + "/" + kStateFileName, temporary, text))
    return errno != 0 ? -errno : -EIO;
  return 0;
}

int openLight(const hw_module_t*, const char* name, hw_device_t** device) {
  if (name == nullptr || device == nullptr) return -EINVAL;
  Light* light = lightNamed(name);
  if (light == nullptr) return -EINVAL;
  try {
    std::string folder;
    if (const int missing = findLightFolder(*light, folder); missing != 0) return missing;
  } catch (...) {  // nothing thrown crosses into the caller
    return -ENOMEM;
  }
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
