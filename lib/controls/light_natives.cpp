// SPDX-License-Identifier: Apache-2.0
// The device-control methods of the menu class: the light test. Each
// converts its arguments and calls the plain functions of controls/.

#include "controls/light_devices.h"
#include "jni/natives.h"

namespace orvalex::natives {

jint init_native_test(JNIEnv*, jobject) noexcept { return controls::initLightTest(); }

void setLight_native_test(JNIEnv*, jobject, jint handles, jint light, jint color, jint flashMode,
                          jint flashOnMS, jint flashOffMS, jint brightnessMode) noexcept {
  controls::setTestLight(handles, light, static_cast<unsigned>(color), flashMode, flashOnMS, flashOffMS,
                         brightnessMode);
}

void setLightTest(JNIEnv*, jobject, jint color) noexcept {
  controls::setFlashLight(static_cast<unsigned>(color));
}

}  // namespace orvalex::natives
