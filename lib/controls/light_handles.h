// SPDX-License-Identifier: Apache-2.0
// The handle arrays of the light test, as the Java side holds them: each
// array that init_native_test makes is registered here and handed out as a
// small int, and only an int handed out leads back to an array. Handles
// start at 1 and are never reused; 0 is never a handle.
#pragma once

#include "controls/light_devices.h"

namespace orvalex::controls {

inline constexpr int kNoLightTestHandles = 0;

// Takes `handles` for the life of the process and returns its handle, or
// kNoLightTestHandles (with `handles` freed) when it cannot be registered.
int registerLightTestHandles(LightTestHandles* handles) noexcept;

// The array of `handle`, or null for any int that was not handed out.
const LightTestHandles* findLightTestHandles(int handle) noexcept;

}  // namespace orvalex::controls
