// SPDX-License-Identifier: Apache-2.0
// The menu's light test: six lights of the lights hardware module opened
// once and set one at a time, and the flash light set by colour.
#pragma once

#include <hardware/hardware.h>
#include <hardware/lights.h>
#include <stddef.h>

namespace orvalex::controls {

inline constexpr size_t kLightTestLightCount = 6;

// The devices of one init_native_test call, indexed as the menu numbers
// the lights: backlight, keyboard, buttons, battery, notifications,
// attention. A light whose device did not open is null.
struct LightTestHandles {
  light_device_t* lights[kLightTestLightCount];
};

// The device of the light `name` from the module's open, or null when open
// reports failure.
light_device_t* openLightDevice(const hw_module_t* module, const char* name) noexcept;

// Opens the six lights into a new handle array and returns its handle (see
// light_handles.h): all six null when there is no lights module. 0 when no
// array can be made.
int initLightTest() noexcept;

// Sets light 0..5 of the array `handles` to the state given field by field;
// nothing for any other light, a null device or a handle not handed out.
void setTestLight(int handles, int light, unsigned color, int flashMode, int flashOnMS, int flashOffMS,
                  int brightnessMode) noexcept;

// Sets the "flash" light to `color`, every other field 0, looking the
// module and the light up afresh; nothing when either is missing.
void setFlashLight(unsigned color) noexcept;

}  // namespace orvalex::controls
