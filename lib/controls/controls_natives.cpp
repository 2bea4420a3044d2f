// SPDX-License-Identifier: Apache-2.0
// The menu's device control methods: argument and result conversion over
// the plain functions of device_controls.cpp.

#include "controls/device_controls.h"
#include "jni/natives.h"
#include "jni/scoped_jni.h"

namespace orvalex::natives {

jboolean ctrlUSBSwitch(JNIEnv*, jobject, jint mode) noexcept {
  return controls::setUsbSwitch(mode) ? JNI_TRUE : JNI_FALSE;
}

jboolean logPrioritySetting(JNIEnv*, jobject, jint level) noexcept {
  return controls::setConsoleLogLevel(level) ? JNI_TRUE : JNI_FALSE;
}

// A null string, or one whose characters the VM cannot give (its
// out-of-memory error is then pending), is false: nothing is opened or
// logged.
jboolean innerSdCardOnly(JNIEnv* env, jobject, jstring mountPrefix) noexcept {
  const jni::ScopedUtfChars prefix(env, mountPrefix);
  if (prefix.c_str() == nullptr) return JNI_FALSE;
  return controls::noMountPointBeginsWith(prefix.c_str()) ? JNI_TRUE : JNI_FALSE;
}

}  // namespace orvalex::natives
