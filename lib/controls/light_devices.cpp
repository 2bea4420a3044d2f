// SPDX-License-Identifier: Apache-2.0
#include "controls/light_devices.h"

#include <new>

#include "controls/light_handles.h"

namespace orvalex::controls {

namespace {

// The menu's light numbers are indices into this table.
constexpr const char* const kLightTestLightNames[kLightTestLightCount] = {
    LIGHT_ID_BACKLIGHT, LIGHT_ID_KEYBOARD,      LIGHT_ID_BUTTONS,
    LIGHT_ID_BATTERY,   LIGHT_ID_NOTIFICATIONS, LIGHT_ID_ATTENTION,
};

constexpr const char kFlashLightName[] = "flash";

// The lights module, or null when there is none.
const hw_module_t* loadLightsModule() noexcept {
  const hw_module_t* module = nullptr;
  // The pointer counts only when the lookup returns 0; any other result becomes null, which
  // openLightDevice accepts as its module.
  return hw_get_module(LIGHTS_HARDWARE_MODULE_ID, &module) == 0 ? module : nullptr;
}

void applyLightState(light_device_t* device, const light_state_t& state) noexcept {
  if (device->set_light != nullptr) device->set_light(device, &state);  // its result says nothing we act on
}

}  // namespace

light_device_t* openLightDevice(const hw_module_t* module, const char* name) noexcept {
  // The null module is turned away here, so setFlashLight can pass loadLightsModule's result on
  // unchecked.
  if (module == nullptr || module->methods == nullptr || module->methods->open == nullptr) return nullptr;
  hw_device_t* device = nullptr;
  if (module->methods->open(module, name, &device) != 0) return nullptr;
  // A light device begins with its common head.
  return reinterpret_cast<light_device_t*>(device);
}

int initLightTest() noexcept {
  // The empty braces set every light to null, so with no lights module the array is still
  // registered and setTestLight finds nothing to set in it.
  auto* handles = new (std::nothrow) LightTestHandles{};
  if (handles == nullptr) return kNoLightTestHandles;
  if (const hw_module_t* module = loadLightsModule()) {
    for (size_t light = 0; light < kLightTestLightCount; ++light) {
      handles->lights[light] = openLightDevice(module, kLightTestLightNames[light]);
    }
  }
  // Ownership passes to the registry here, which frees the array itself if it cannot keep it, so
  // nothing is deleted on this path.
  return registerLightTestHandles(handles);
}

void setTestLight(int handles, int light, unsigned color, int flashMode, int flashOnMS, int flashOffMS,
                  int brightnessMode) noexcept {
  // Negative lights are above 5 as unsigned numbers.
  if (static_cast<unsigned>(light) >= kLightTestLightCount) return;
  // The array is read after the registry's lock is released. That holds because entries are never
  // removed, and a growing registry moves only its owning pointers, not the arrays they point to.
  const LightTestHandles* array = findLightTestHandles(handles);
  if (array == nullptr) return;
  light_device_t* device = array->lights[light];
  if (device == nullptr) return;
  light_state_t state{};
  state.color = color;
  state.flashMode = flashMode;
  state.flashOnMS = flashOnMS;
  state.flashOffMS = flashOffMS;
  state.brightnessMode = brightnessMode;
  applyLightState(device, state);
}

void setFlashLight(unsigned color) noexcept {
  light_device_t* device = openLightDevice(loadLightsModule(), kFlashLightName);
  if (device == nullptr) return;
  // Zero in the flash and brightness modes means LIGHT_FLASH_NONE and BRIGHTNESS_MODE_USER, so the
  // colour is asked for as a steady light.
  light_state_t state{};
  state.color = color;
  applyLightState(device, state);
}

}  // namespace orvalex::controls
