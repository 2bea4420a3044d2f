// SPDX-License-Identifier: Apache-2.0
// Menu methods that do no device work: each logs a few lines at most and
// returns a fixed answer; only lockCdmaFreq lets its argument decide.

#define LOG_TAG "OEMINFO"

#include <log/log.h>

#include "jni/java_string.h"
#include "jni/natives.h"
#include "jni/scoped_jni.h"

namespace orvalex::natives {

namespace {

// Passwords of up to this many UTF-16 units get the two output lines.
constexpr jsize kDiagPasswordMax = 16;

}  // namespace

jboolean lockFreq(JNIEnv*, jobject, jint) noexcept { return JNI_TRUE; }

jboolean diagLock(JNIEnv*, jobject) noexcept { return JNI_FALSE; }

jint export_OTP_QCN(JNIEnv*, jobject) noexcept { return 0; }

jboolean updateCompass(JNIEnv*, jobject) noexcept { return JNI_TRUE; }

jboolean setWakeFlag(JNIEnv*, jobject, jint) noexcept { return JNI_FALSE; }

jint getWakeFlag(JNIEnv*, jobject) noexcept { return 0; }

jboolean setChangingFlag(JNIEnv*, jobject, jint) noexcept { return JNI_FALSE; }

jint getChargingFlag(JNIEnv*, jobject) noexcept { return 0; }

jboolean initPLMN(JNIEnv*, jobject) noexcept {
  ALOGE("dbgmark initPLMN  end\n");
  return JNI_TRUE;
}

jboolean updateModemAndApp(JNIEnv*, jobject) noexcept {
  ALOGE("doUpdateFromSDCard");
  return JNI_TRUE;
}

jboolean InitNVBkInfo(JNIEnv*, jobject) noexcept {
  ALOGE("dbgmark InitNVBkInfo\n");
  ALOGE("dbgmark InitNVBkInfo  read result = %d\n", 0);
  ALOGE("dbgmark InitNVBkInfo  read len = %d\n", 0);
  ALOGE("dbgmark InitNVBkInreadNv114fo  end\n");
  return JNI_FALSE;
}

jint getQfuseStatus(JNIEnv*, jobject) noexcept {
  ALOGD("getQfuseStatus\n");
  ALOGD("getQfuseStatus, qfuse state = %d\n", 0);
  return 0;
}

jstring readMemType(JNIEnv* env, jobject) noexcept {
  const char* const memType = "";
  ALOGD("readMemType is %s\n", memType);
  return makeJavaString(env, memType);
}

jboolean diagLockStateQuery(JNIEnv*, jobject) noexcept {
  ALOGE("dbgmark diagLockStateQuery\n");
  ALOGE("dbgmark diagUnLock output = %d", 0);
  ALOGE("dbgmark diagUnLock output = %d", 0);
  return JNI_FALSE;
}

// A null string, or one whose characters the VM cannot give, has no text to
// log: false, and nothing is logged or released.
jboolean lockCdmaFreq(JNIEnv* env, jobject, jstring frequency) noexcept {
  const jni::ScopedUtfChars chars(env, frequency);
  if (chars.c_str() == nullptr) return JNI_FALSE;
  const jsize length = env->GetStringLength(frequency);
  ALOGE("lockCdmaFreq lock paramter = %s", chars.c_str());
  return length != 0 ? JNI_TRUE : JNI_FALSE;
}

// Only the password's length reaches the log, never its characters.
jboolean diagUnLock(JNIEnv* env, jobject, jstring password) noexcept {
  const jni::ScopedUtfChars chars(env, password);
  if (chars.c_str() == nullptr) return JNI_FALSE;
  const jsize length = env->GetStringLength(password);
  ALOGE("dbgmark diagUnLock password len = %d", length);
  if (length <= kDiagPasswordMax) {
    ALOGE("dbgmark diagUnLock output = %d", 0);
    ALOGE("dbgmark diagUnLock output = %d", 0);
  }
  return JNI_FALSE;
}

}  // namespace orvalex::natives
