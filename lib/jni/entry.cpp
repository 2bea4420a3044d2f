// SPDX-License-Identifier: Apache-2.0
// Library entry: binds the native methods of the menu class when the VM
// loads the library. Nothing else runs at load time.

#define LOG_TAG "OEMINFO"

#include <jni.h>
#include <log/log.h>

#include "jni/menu_class.h"
#include "jni/method_table.h"
#include "orvalex/exports.h"

namespace orvalex {

const char* const kMenuClassPath = "com/android/velmor/orvalex/Orvalex";

namespace {

// Registers the table on the menu class; logs why it could not.
bool registerMenuNatives(JNIEnv* env) {
  jclass menuClass = env->FindClass(kMenuClassPath);
  if (menuClass == nullptr) {
    ALOGE("Native registration unable to find class '%s'", kMenuClassPath);
    return false;
  }
  const jint result = env->RegisterNatives(menuClass, kNativeMethods, kNativeMethodCount);
  // The class reference is not kept past the registration.
  env->DeleteLocalRef(menuClass);
  if (result < 0) {
    ALOGE("RegisterNatives failed for '%s'", kMenuClassPath);
    return false;
  }
  return true;
}

}  // namespace

}  // namespace orvalex

extern "C" ORVALEX_EXPORT jint JNI_OnLoad(JavaVM* vm, void* /*reserved*/) {
  using namespace orvalex;
  ALOGI("JNI_OnLoad");

  JNIEnv* env = nullptr;
  if (vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_4) != JNI_OK) {
    ALOGE("ERROR: GetEnv failed");
    return -1;
  }
  if (!registerMenuNatives(env)) {
    ALOGE("ERROR: registerNatives failed");
    return -1;
  }
  return JNI_VERSION_1_4;
}
