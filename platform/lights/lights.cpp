// The simulated handset's lights hardware module (lights.default.so).
//
// A light exists when its folder exists under the device root:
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
// through a temporary file in ROOT/.sim/lights/ (PID-TID-LIGHTFOLDER.state),
// synced and renamed into place, so a writer killed at any moment leaves
// the old state or the new one. The module keeps no descriptor open
// between calls and nothing about the root: every call resolves it afresh.

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <hardware/lights.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "host_root.h"

namespace {

constexpr size_t kHostPathMax = 4096;
constexpr size_t kStateTextMax = 128;

constexpr const char kSimFolder[] = "/.sim";
constexpr const char kLightsSimFolder[] = "/.sim/lights";
constexpr const char kStateFileName[] = "state";
constexpr const char kTemporarySuffix[] = ".state";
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

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { closeNow(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int closeNow() {
    const int result = fd_ >= 0 ? close(fd_) : 0;
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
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

bool isFolder(const char* path) {
  struct stat status;
  return stat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

// Host path of a light's folder; false when the root makes it too long.
bool lightFolder(const Light& light, char (&host)[kHostPathMax]) {
  return orvalex_host_resolve(light.folder, host, sizeof host) == 0;
}

// ROOT/.sim/lights, made when missing.
bool temporaryFolder(char (&host)[kHostPathMax]) {
  char sim[kHostPathMax];
  if (orvalex_host_resolve(kSimFolder, sim, sizeof sim) != 0 ||
      orvalex_host_resolve(kLightsSimFolder, host, sizeof host) != 0)
    return false;
  if (mkdir(sim, 0755) != 0 && errno != EEXIST) return false;
  return (mkdir(host, 0755) == 0 || errno == EEXIST) && isFolder(host);
}

// Temporary files are PID-TID-LIGHTFOLDER.state; those of writers that
// died before they renamed theirs are removed.
void removeTemporaryFilesOfDeadWriters(const char* folder) {
  DIR* dir = opendir(folder);
  if (dir == nullptr) return;
  while (const dirent* entry = readdir(dir)) {
    long pid = 0;
    long tid = 0;
    const size_t length = strlen(entry->d_name);
    const size_t suffixLength = strlen(kTemporarySuffix);
    if (length <= suffixLength || strcmp(entry->d_name + length - suffixLength, kTemporarySuffix) != 0 ||
        sscanf(entry->d_name, "%ld-%ld-", &pid, &tid) != 2 || pid <= 0) {
      continue;
    }
    if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
      char path[kHostPathMax];
      if (snprintf(path, sizeof path, "%s/%s", folder, entry->d_name) < static_cast<int>(sizeof path)) {
        unlink(path);
      }
    }
  }
  closedir(dir);
}

// The five lines of the state file; false when they do not fit.
bool formatState(const light_state_t& state, char (&text)[kStateTextMax], size_t& length) {
  const int written = snprintf(text, sizeof text,
                               "color=0x%08x\nflashMode=%d\nflashOnMS=%d\nflashOffMS=%d\nbrightnessMode=%d\n",
                               state.color, state.flashMode, state.flashOnMS, state.flashOffMS,
                               state.brightnessMode);
  if (written < 0 || static_cast<size_t>(written) >= sizeof text) return false;
  length = static_cast<size_t>(written);
  return true;
}

bool writeAll(int fd, const char* bytes, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t put = write(fd, bytes + done, size - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(put);
  }
  return true;
}

bool syncFolder(const char* folder) {
  Fd fd(open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return fd.valid() && fsync(fd.get()) == 0;
}

// Writes `text` to `path` in full and syncs it: 0 or a negative errno value.
int writeSynced(const char* path, const char* text, size_t length) {
  Fd fd(open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!fd.valid()) return -errno;
  if (!writeAll(fd.get(), text, length) || fsync(fd.get()) != 0) return errno != 0 ? -errno : -EIO;
  return fd.closeNow() == 0 ? 0 : -errno;
}

int storeState(const Light& light, const light_state_t& state) {
  char folder[kHostPathMax];
  if (!lightFolder(light, folder)) return -ENAMETOOLONG;
  if (!isFolder(folder)) return -ENOENT;
  char temporaries[kHostPathMax];
  if (!temporaryFolder(temporaries)) return -EIO;
  removeTemporaryFilesOfDeadWriters(temporaries);

  char text[kStateTextMax];
  size_t length = 0;
  if (!formatState(state, text, length)) return -EINVAL;
  const char* folderName = strrchr(light.folder, '/') + 1;
  char temporary[kHostPathMax];
  char target[kHostPathMax];
  const int temporaryLength = snprintf(temporary, sizeof temporary, "%s/%ld-%ld-%s%s", temporaries,
                                       static_cast<long>(getpid()), static_cast<long>(syscall(SYS_gettid)),
                                       folderName, kTemporarySuffix);
  const int targetLength = snprintf(target, sizeof target, "%s/%s", folder, kStateFileName);
  if (temporaryLength < 0 || static_cast<size_t>(temporaryLength) >= sizeof temporary || targetLength < 0 ||
      static_cast<size_t>(targetLength) >= sizeof target)
    return -ENAMETOOLONG;

  const int written = writeSynced(temporary, text, length);
  if (written != 0) {
    unlink(temporary);
    return written;
  }
  if (rename(temporary, target) != 0) {
    const int renameError = errno;
    unlink(temporary);
    return -renameError;
  }
  return syncFolder(folder) ? 0 : -EIO;
}

int openLight(const hw_module_t*, const char* name, hw_device_t** device) {
  if (name == nullptr || device == nullptr) return -EINVAL;
  Light* light = lightNamed(name);
  if (light == nullptr) return -EINVAL;
  char folder[kHostPathMax];
  if (!lightFolder(*light, folder) || !isFolder(folder)) return -ENOENT;
  *device = &light->device.common;
  return 0;
}

int closeLight(hw_device_t*) { return 0; }

int setLight(light_device_t* device, const light_state_t* state) {
  const Light* light = lightOf(device);
  if (light == nullptr || state == nullptr) return -EINVAL;
  return storeState(*light, *state);
}

}  // namespace
