// SPDX-License-Identifier: Apache-2.0
// Name, JNI signature and implementation of every native method of the
// menu class, one row each, in the order of the menu's declarations.

#include "jni/method_table.h"

#include <iterator>

#include "jni/jni_signature.h"
#include "jni/natives.h"

namespace orvalex {

namespace {

// The name of one row, once the row is known to be right: the function is
// a native and the written signature is the one its C++ type gives, or the
// row does not compile. The name is the Java method's, which only the
// menu's declarations can check. JNI's record holds non-const texts on some
// VMs; the table's texts are never written.
template <jni::FixedText kName, jni::FixedText kSignature, auto kFunction>
consteval char* checkedName() noexcept {
  static_assert(
      jni::NativeFunctionPointer<decltype(kFunction)>,
      "a native is noexcept and takes JNIEnv* and jobject, then jint, jboolean, jstring or jbyteArray "
      "parameters, and returns one of these or void");
  static_assert(!jni::NativeFunctionPointer<decltype(kFunction)> ||
                    jni::isSignatureOf<kSignature, decltype(kFunction)>(),
                "the row's signature is not the one its function's type gives");
  return const_cast<char*>(kName.chars);
}

}  // namespace

// One row of the table, made of constants only: the checked name, the
// signature and the function's address. A function pointer becomes a
// void* only through a cast that no constant expression may hold, so the
// row cannot come out of a function: written as an aggregate of address
// constants it is initialised by the compiler and linker, in the table's
// read-only data, and nothing runs at load time but JNI_OnLoad.
#define NATIVE_ROW(name, signature, function) \
  { checkedName<name, signature, function>(), const_cast<char*>(signature), reinterpret_cast<void*>(function) }

using namespace natives;

const JNINativeMethod kNativeMethods[] = {
    NATIVE_ROW("getSHVersion", "(I)Ljava/lang/String;", getSHVersion),
    NATIVE_ROW("updateModemAndApp", "()Z", updateModemAndApp),
    NATIVE_ROW("readNv114", "()Z", readNv114),
    NATIVE_ROW("InitNVBkInfo", "()Z", InitNVBkInfo),
    NATIVE_ROW("lockFreq", "(I)Z", lockFreq),
    NATIVE_ROW("lockCdmaFreq", "(Ljava/lang/String;)Z", lockCdmaFreq),
    NATIVE_ROW("serviceDomainSetting", "(I)Z", serviceDomainSetting),
    NATIVE_ROW("serviceDomainGetting", "()I", serviceDomainGetting),
    NATIVE_ROW("initPLMN", "()Z", initPLMN),
    NATIVE_ROW("diagLock", "()Z", diagLock),
    NATIVE_ROW("diagUnLock", "(Ljava/lang/String;)Z", diagUnLock),
    NATIVE_ROW("diagLockStateQuery", "()Z", diagLockStateQuery),
    NATIVE_ROW("getCamSensorInfo", "(I)Ljava/lang/String;", getCamSensorInfo),
    NATIVE_ROW("getTouchScreenID", "()Ljava/lang/String;", getTouchScreenID),
    NATIVE_ROW("readFlashID", "()Ljava/lang/String;", readFlashID),
    NATIVE_ROW("logOnOff", "(I)Z", logOnOff),
    NATIVE_ROW("logSwitchQuery", "()I", logSwitchQuery),
    NATIVE_ROW("logPrioritySetting", "(I)Z", logPrioritySetting),
    NATIVE_ROW("getSimLockStatus", "()I", getSimLockStatus),
    NATIVE_ROW("getQfuseStatus", "()I", getQfuseStatus),
    NATIVE_ROW("export_OTP_QCN", "()I", export_OTP_QCN),
    NATIVE_ROW("getTouchScreenVersion", "()Ljava/lang/String;", getTouchScreenVersion),
    NATIVE_ROW("touchScreenFirmwareUpgrade", "()I", touchScreenFirmwareUpgrade),
    NATIVE_ROW("updateCompass", "()Z", updateCompass),
    NATIVE_ROW("readLCDID", "()Ljava/lang/String;", readLCDID),
    NATIVE_ROW("readHWBoardID", "()Ljava/lang/String;", readHWBoardID),
    NATIVE_ROW("readBoardID", "()Ljava/lang/String;", readBoardID),
    NATIVE_ROW("readMemType", "()Ljava/lang/String;", readMemType),
    NATIVE_ROW("setWakeFlag", "(I)Z", setWakeFlag),
    NATIVE_ROW("getWakeFlag", "()I", getWakeFlag),
    NATIVE_ROW("setChangingFlag", "(I)Z", setChangingFlag),
    NATIVE_ROW("getChargingFlag", "()I", getChargingFlag),
    NATIVE_ROW("getCompassInfo", "()Ljava/lang/String;", getCompassInfo),
    NATIVE_ROW("getGsensorInfo", "()Ljava/lang/String;", getGsensorInfo),
    NATIVE_ROW("getTouchScreenTypeInfo", "()Ljava/lang/String;", getTouchScreenTypeInfo),
    NATIVE_ROW("setUSBMode", "(I)Z", setUSBMode),
    NATIVE_ROW("getUSBMode", "()I", getUSBMode),
    NATIVE_ROW("ctrlUSBSwitch", "(I)Z", ctrlUSBSwitch),
    NATIVE_ROW("set_oeminfo", "(IILjava/lang/String;)Z", set_oeminfo),
    NATIVE_ROW("get_oeminfo", "(I)Ljava/lang/String;", get_oeminfo),
    NATIVE_ROW("get_sninfo", "()Ljava/lang/String;", get_sninfo),
    NATIVE_ROW("get_simoffline", "()Ljava/lang/String;", get_simoffline),
    NATIVE_ROW("setLightTest", "(I)V", setLightTest),
    NATIVE_ROW("innerSdCardOnly", "(Ljava/lang/String;)Z", innerSdCardOnly),
    NATIVE_ROW("getCardMode", "()I", getCardMode),
    NATIVE_ROW("setCardMode", "(I)Z", setCardMode),
    NATIVE_ROW("setModemlogcatMode", "(I)Z", setModemlogcatMode),
    NATIVE_ROW("getNetworkStatus", "()Ljava/lang/String;", getNetworkStatus),
    NATIVE_ROW("setPAStatus", "(I)Z", setPAStatus),
    NATIVE_ROW("getPAStatus", "()I", getPAStatus),
    NATIVE_ROW("setATLockClose", "([BI)Z", setATLockClose),
    NATIVE_ROW("setATLockOpen", "(I)Z", setATLockOpen),
    NATIVE_ROW("getATLockStatus", "()I", getATLockStatus),
    NATIVE_ROW("init_native_test", "()I", init_native_test),
    NATIVE_ROW("setLight_native_test", "(IIIIIII)V", setLight_native_test),
    NATIVE_ROW("getBoardInfo", "()Ljava/lang/String;", getBoardInfo),
};

#undef NATIVE_ROW

// Registration passes kNativeMethodCount and not the array's own size. A count that is too small
// would leave the last rows unbound, which shows only when Java calls one of them; one that is too
// large would make the VM read past the array. Adding or removing a row therefore means changing
// the constant too. Only the number is compared: a row repeated in place of another still passes.
static_assert(std::size(kNativeMethods) == kNativeMethodCount,
              "the table has one row for each of the menu's natives");

}  // namespace orvalex
