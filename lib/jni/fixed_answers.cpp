// Menu methods that do no device work: each logs a few lines at most and
// returns a fixed answer; only lockCdmaFreq lets its argument decide.

#include <android/log.h>

#include "common/log.h"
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
  logErrorText("dbgmark initPLMN  end\n");
  return JNI_TRUE;
}

jboolean updateModemAndApp(JNIEnv*, jobject) noexcept {
  logErrorText("doUpdateFromSDCard");
  return JNI_TRUE;
}

jboolean InitNVBkInfo(JNIEnv*, jobject) noexcept {
  logErrorText("dbgmark InitNVBkInfo\n");
  __android_log_print(ANDROID_LOG_ERROR, kLogTag, "dbgmark InitNVBkInfo  read result = %d\n", 0);
  __android_log_print(ANDROID_LOG_ERROR, kLogTag, "dbgmark InitNVBkInfo  read len = %d\n", 0);
  logErrorText("dbgmark InitNVBkInreadNv114fo  end\n");
  return JNI_FALSE;
}

jint getQfuseStatus(JNIEnv*, jobject) noexcept {
  __android_log_print(ANDROID_LOG_DEBUG, kLogTag, "getQfuseStatus\n");
  __android_log_print(ANDROID_LOG_DEBUG, kLogTag, "getQfuseStatus, qfuse state = %d\n", 0);
  return 0;
}

jstring readMemType(JNIEnv* env, jobject) noexcept {
  const char* const memType = "";
  __android_log_print(ANDROID_LOG_DEBUG, kLogTag, "readMemType is %s\n", memType);
  return makeJavaString(env, memType);
}

jboolean diagLockStateQuery(JNIEnv*, jobject) noexcept {
  logErrorText("dbgmark diagLockStateQuery\n");
  __android_log_print(ANDROID_LOG_ERROR, kLogTag, "dbgmark diagUnLock output = %d", 0);
  __android_log_print(ANDROID_LOG_ERROR, kLogTag, "dbgmark diagUnLock output = %d", 0);
  return JNI_FALSE;
}

// A null string, or one whose characters the VM cannot give, has no text to
// log: false, and nothing is logged or released.
jboolean lockCdmaFreq(JNIEnv* env, jobject, jstring frequency) noexcept {
  const jni::ScopedUtfChars chars(env, frequency);
  if (chars.c_str() == nullptr) return JNI_FALSE;
  const jsize length = env->GetStringLength(frequency);
  __android_log_print(ANDROID_LOG_ERROR, kLogTag, "lockCdmaFreq lock paramter = %s", chars.c_str());
  return length != 0 ? JNI_TRUE : JNI_FALSE;
}

// Only the password's length reaches the log, never its characters.
jboolean diagUnLock(JNIEnv* env, jobject, jstring password) noexcept {
  const jni::ScopedUtfChars chars(env, password);
  if (chars.c_str() == nullptr) return JNI_FALSE;
  const jsize length = env->GetStringLength(password);
  __android_log_print(ANDROID_LOG_ERROR, kLogTag, "dbgmark diagUnLock password len = %d", length);
  if (length <= kDiagPasswordMax) {
    __android_log_print(ANDROID_LOG_ERROR, kLogTag, "dbgmark diagUnLock output = %d", 0);
    __android_log_print(ANDROID_LOG_ERROR, kLogTag, "dbgmark diagUnLock output = %d", 0);
  }
  return JNI_FALSE;
}

}  // namespace orvalex::natives
