// The native methods of the menu class, each under its Java name. The JNI
// layer only converts arguments and results; the work is done by the plain
// functions of each subsystem. Every method is noexcept: no C++ exception
// can reach the VM.
#pragma once

#include <jni.h>

namespace orvalex::natives {

// Fixed answers: jni/fixed_answers.cpp
jboolean updateModemAndApp(JNIEnv* env, jobject caller) noexcept;
jboolean InitNVBkInfo(JNIEnv* env, jobject caller) noexcept;
jboolean lockFreq(JNIEnv* env, jobject caller, jint frequency) noexcept;
jboolean lockCdmaFreq(JNIEnv* env, jobject caller, jstring frequency) noexcept;
jboolean initPLMN(JNIEnv* env, jobject caller) noexcept;
jboolean diagLock(JNIEnv* env, jobject caller) noexcept;
jboolean diagUnLock(JNIEnv* env, jobject caller, jstring password) noexcept;
jboolean diagLockStateQuery(JNIEnv* env, jobject caller) noexcept;
jint getQfuseStatus(JNIEnv* env, jobject caller) noexcept;
jint export_OTP_QCN(JNIEnv* env, jobject caller) noexcept;
jboolean updateCompass(JNIEnv* env, jobject caller) noexcept;
jstring readMemType(JNIEnv* env, jobject caller) noexcept;
jboolean setWakeFlag(JNIEnv* env, jobject caller, jint flag) noexcept;
jint getWakeFlag(JNIEnv* env, jobject caller) noexcept;
jboolean setChangingFlag(JNIEnv* env, jobject caller, jint flag) noexcept;
jint getChargingFlag(JNIEnv* env, jobject caller) noexcept;

}  // namespace orvalex::natives
