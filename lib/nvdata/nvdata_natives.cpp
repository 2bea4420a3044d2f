// SPDX-License-Identifier: Apache-2.0
// The NV data methods of the menu class: NV-backed settings and factory
// data, and OEM information records. Each converts its arguments, calls
// the plain functions of nvdata/ and hands the result back to Java.

#define LOG_TAG "OEMINFO"

#include <log/log.h>

#include "jni/java_string.h"
#include "jni/menu_class.h"
#include "jni/natives.h"
#include "jni/scoped_jni.h"
#include "nvdata/nv_settings.h"
#include "nvdata/oem_records.h"

namespace orvalex::natives {

namespace {

constexpr const char kFactoryInfoField[] = "m_nv114";
constexpr const char kFactoryInfoFieldType[] = "Ljava/lang/String;";
constexpr const char kOemReadFailed[] = "get oeminfo failed";

}  // namespace

jint getUSBMode(JNIEnv*, jobject) noexcept { return nvdata::readUsbMode(); }

jboolean setUSBMode(JNIEnv*, jobject, jint mode) noexcept {
  return nvdata::writeUsbMode(mode) ? JNI_TRUE : JNI_FALSE;
}

jint logSwitchQuery(JNIEnv*, jobject) noexcept { return nvdata::readLogSwitch(); }

jboolean logOnOff(JNIEnv*, jobject, jint value) noexcept {
  return nvdata::writeLogSwitch(value) ? JNI_TRUE : JNI_FALSE;
}

// Publishes the factory information in the menu class's static field: true
// when at least one of its two items was read. When the class or the field
// cannot be looked up, the field keeps its value and the lookup's exception
// stays pending for the caller; no JNI call follows it, and the result is
// that of the reads all the same.
jboolean readNv114(JNIEnv* env, jobject) noexcept {
  char text[nvdata::kFactoryInfoSize];
  const bool read = nvdata::readFactoryInfo(text);
  const jni::ScopedLocalRef<jclass> menuClass(env, env->FindClass(kMenuClassPath));
  if (menuClass.get() != nullptr) {
    const jfieldID field = env->GetStaticFieldID(menuClass.get(), kFactoryInfoField, kFactoryInfoFieldType);
    if (field != nullptr) {
      nvdata::spaceOutFactoryInfo(text);
      // A null string leaves the VM's out-of-memory error pending.
      const jni::ScopedLocalRef<jstring> value(env, makeJavaString(env, text));
      if (value.get() != nullptr) env->SetStaticObjectField(menuClass.get(), field, value.get());
    }
  }
  ALOGE("dbgmark readNv114 END\n");
  // The field is set either way; false tells that it holds nothing read,
  // only the spaces of two failed reads.
  return read ? JNI_TRUE : JNI_FALSE;
}

jstring getBoardInfo(JNIEnv* env, jobject) noexcept {
  char text[nvdata::kBoardInfoSize];
  nvdata::readBoardInfo(text);
  return makeJavaString(env, text);
}

jstring get_sninfo(JNIEnv* env, jobject) noexcept {
  char text[nvdata::kSerialNumberSize];
  nvdata::readSerialNumber(text);
  return makeJavaString(env, text);
}

jstring get_oeminfo(JNIEnv* env, jobject, jint type) noexcept {
  const std::unique_ptr<char[]> record = nvdata::readOemRecord(type);
  return makeJavaString(env, record != nullptr ? record.get() : kOemReadFailed);
}

// The record's bytes are the modified UTF-8 bytes of `data`.
jboolean set_oeminfo(JNIEnv* env, jobject, jint type, jint length, jstring data) noexcept {
  const jni::ScopedUtfChars chars(env, data);
  if (chars.c_str() == nullptr) {
    ALOGE("No param or param error.");
    return JNI_FALSE;
  }
  return nvdata::writeOemRecord(type, length, chars.c_str()) ? JNI_TRUE : JNI_FALSE;
}

}  // namespace orvalex::natives
