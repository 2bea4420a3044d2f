// SPDX-License-Identifier: Apache-2.0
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

// NV data: lib/nvdata/nvdata_natives.cpp
jboolean readNv114(JNIEnv* env, jobject caller) noexcept;
jboolean logOnOff(JNIEnv* env, jobject caller, jint value) noexcept;
jint logSwitchQuery(JNIEnv* env, jobject caller) noexcept;
jboolean setUSBMode(JNIEnv* env, jobject caller, jint mode) noexcept;
jint getUSBMode(JNIEnv* env, jobject caller) noexcept;
jboolean set_oeminfo(JNIEnv* env, jobject caller, jint type, jint length, jstring data) noexcept;
jstring get_oeminfo(JNIEnv* env, jobject caller, jint type) noexcept;
jstring get_sninfo(JNIEnv* env, jobject caller) noexcept;
jstring getBoardInfo(JNIEnv* env, jobject caller) noexcept;

// Modem: lib/modem/modem_natives.cpp
jboolean serviceDomainSetting(JNIEnv* env, jobject caller, jint domainType) noexcept;
// Answers 0 for "CC", 1 for "CG" and 2 for "B". An answer that names none of the three is also 0,
// and a failed query is -1, so a caller must test for -1 before using the result as a domain
// number.
jint serviceDomainGetting(JNIEnv* env, jobject caller) noexcept;
// The result is a sum of weights 1, 3 and 5, one for each marked position in the modem's answer,
// so it lies between 0 and 9. A failed query also gives 0: the caller cannot tell it from an
// answer with no mark.
jint getSimLockStatus(JNIEnv* env, jobject caller) noexcept;
// Answers 0 or 1 from the digit the modem reports, and -1 both when the query fails and when the
// answer starts in neither expected way.
jint getCardMode(JNIEnv* env, jobject caller) noexcept;
// Takes 0 or 1. For other values the answer is JNI_FALSE and no command reaches the modem.
jboolean setCardMode(JNIEnv* env, jobject caller, jint mode) noexcept;
// Modes 0 and 1 each send a pair of commands. Another mode sends nothing and still answers
// JNI_TRUE, so a true result does not prove that the modem was told anything.
jboolean setModemlogcatMode(JNIEnv* env, jobject caller, jint mode) noexcept;
// Gives the modem's cell information as text, or the word "Unknown" when the query fails, so that
// a failure needs no separate error value.
jstring getNetworkStatus(JNIEnv* env, jobject caller) noexcept;
// The mode goes on unchecked: modem::setPaTest alone decides which values it accepts.
jboolean setPAStatus(JNIEnv* env, jobject caller, jint mode) noexcept;
jint getPAStatus(JNIEnv* env, jobject caller) noexcept;

// Identity: lib/identity/identity_natives.cpp
jstring getSHVersion(JNIEnv* env, jobject caller, jint kind) noexcept;
jstring getCamSensorInfo(JNIEnv* env, jobject caller, jint index) noexcept;
jstring getTouchScreenID(JNIEnv* env, jobject caller) noexcept;
jstring readFlashID(JNIEnv* env, jobject caller) noexcept;
jstring getTouchScreenVersion(JNIEnv* env, jobject caller) noexcept;
jint touchScreenFirmwareUpgrade(JNIEnv* env, jobject caller) noexcept;
jstring readLCDID(JNIEnv* env, jobject caller) noexcept;
jstring readHWBoardID(JNIEnv* env, jobject caller) noexcept;
jstring readBoardID(JNIEnv* env, jobject caller) noexcept;
jstring getCompassInfo(JNIEnv* env, jobject caller) noexcept;
jstring getGsensorInfo(JNIEnv* env, jobject caller) noexcept;
jstring getTouchScreenTypeInfo(JNIEnv* env, jobject caller) noexcept;
jstring get_simoffline(JNIEnv* env, jobject caller) noexcept;

// AT-port lock: lib/modem/at_lock_natives.cpp
jboolean setATLockClose(JNIEnv* env, jobject caller, jbyteArray pPwd, jint op) noexcept;
// Takes no password from the caller: the default one is read from the deployment's setting on
// every call. A missing or malformed setting answers JNI_FALSE before the lock library is called.
jboolean setATLockOpen(JNIEnv* env, jobject caller, jint op) noexcept;
// The number is the lock library's own, passed on without interpretation.
jint getATLockStatus(JNIEnv* env, jobject caller) noexcept;

// Device controls: lib/controls/controls_natives.cpp
jboolean logPrioritySetting(JNIEnv* env, jobject caller, jint level) noexcept;
jboolean ctrlUSBSwitch(JNIEnv* env, jobject caller, jint mode) noexcept;
jboolean innerSdCardOnly(JNIEnv* env, jobject caller, jstring mountPrefix) noexcept;
// The light test: lib/controls/light_natives.cpp
void setLightTest(JNIEnv* env, jobject caller, jint color) noexcept;
jint init_native_test(JNIEnv* env, jobject caller) noexcept;
void setLight_native_test(JNIEnv* env, jobject caller, jint handles, jint light, jint color, jint flashMode,
                          jint flashOnMS, jint flashOffMS, jint brightnessMode) noexcept;

}  // namespace orvalex::natives
