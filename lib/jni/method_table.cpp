// SPDX-License-Identifier: Apache-2.0
// Name, JNI signature and implementation of every native method of the
// menu class, one row each, in the order of the menu's declarations.

#include "jni/method_table.h"

#include <iterator>

#include "jni/jni_signature.h"
#include "jni/natives.h"

namespace orvalex {

namespace {

// One row of the table. The written signature must be the one the
// function's C++ type gives, or the row does not compile; the name is the
// Java method's, which only the menu's declarations can check.
template <jni::FixedText kName, jni::FixedText kSignature, auto kFunction>
JNINativeMethod checkedRow() noexcept {
  static_assert(
      jni::NativeFunctionPointer<decltype(kFunction)>,
      "a native is noexcept and takes JNIEnv* and jobject, then jint, jboolean, jstring or jbyteArray "
      "parameters, and returns one of these or void");
  static_assert(!jni::NativeFunctionPointer<decltype(kFunction)> ||
                    jni::isSignatureOf<kSignature, decltype(kFunction)>(),
                "the row's signature is not the one its function's type gives");
  // JNI's record holds non-const texts on some VMs; the table's texts are
  // never written.
  return {const_cast<char*>(kName.chars), const_cast<char*>(kSignature.chars),
          reinterpret_cast<void*>(kFunction)};
}

}  // namespace

using namespace natives;

const JNINativeMethod kNativeMethods[] = {
    checkedRow<"getSHVersion", "(I)Ljava/lang/String;", getSHVersion>(),
    checkedRow<"updateModemAndApp", "()Z", updateModemAndApp>(),
    checkedRow<"readNv114", "()Z", readNv114>(),
    checkedRow<"InitNVBkInfo", "()Z", InitNVBkInfo>(),
    checkedRow<"lockFreq", "(I)Z", lockFreq>(),
    checkedRow<"lockCdmaFreq", "(Ljava/lang/String;)Z", lockCdmaFreq>(),
    checkedRow<"serviceDomainSetting", "(I)Z", serviceDomainSetting>(),
    checkedRow<"serviceDomainGetting", "()I", serviceDomainGetting>(),
    checkedRow<"initPLMN", "()Z", initPLMN>(),
    checkedRow<"diagLock", "()Z", diagLock>(),
    checkedRow<"diagUnLock", "(Ljava/lang/String;)Z", diagUnLock>(),
    checkedRow<"diagLockStateQuery", "()Z", diagLockStateQuery>(),
    checkedRow<"getCamSensorInfo", "(I)Ljava/lang/String;", getCamSensorInfo>(),
    checkedRow<"getTouchScreenID", "()Ljava/lang/String;", getTouchScreenID>(),
    checkedRow<"readFlashID", "()Ljava/lang/String;", readFlashID>(),
    checkedRow<"logOnOff", "(I)Z", logOnOff>(),
    checkedRow<"logSwitchQuery", "()I", logSwitchQuery>(),
    checkedRow<"logPrioritySetting", "(I)Z", logPrioritySetting>(),
    checkedRow<"getSimLockStatus", "()I", getSimLockStatus>(),
    checkedRow<"getQfuseStatus", "()I", getQfuseStatus>(),
    checkedRow<"export_OTP_QCN", "()I", export_OTP_QCN>(),
    checkedRow<"getTouchScreenVersion", "()Ljava/lang/String;", getTouchScreenVersion>(),
    checkedRow<"touchScreenFirmwareUpgrade", "()I", touchScreenFirmwareUpgrade>(),
    checkedRow<"updateCompass", "()Z", updateCompass>(),
    checkedRow<"readLCDID", "()Ljava/lang/String;", readLCDID>(),
    checkedRow<"readHWBoardID", "()Ljava/lang/String;", readHWBoardID>(),
    checkedRow<"readBoardID", "()Ljava/lang/String;", readBoardID>(),
    checkedRow<"readMemType", "()Ljava/lang/String;", readMemType>(),
    checkedRow<"setWakeFlag", "(I)Z", setWakeFlag>(),
    checkedRow<"getWakeFlag", "()I", getWakeFlag>(),
    checkedRow<"setChangingFlag", "(I)Z", setChangingFlag>(),
    checkedRow<"getChargingFlag", "()I", getChargingFlag>(),
    checkedRow<"getCompassInfo", "()Ljava/lang/String;", getCompassInfo>(),
    checkedRow<"getGsensorInfo", "()Ljava/lang/String;", getGsensorInfo>(),
    checkedRow<"getTouchScreenTypeInfo", "()Ljava/lang/String;", getTouchScreenTypeInfo>(),
    checkedRow<"setUSBMode", "(I)Z", setUSBMode>(),
    checkedRow<"getUSBMode", "()I", getUSBMode>(),
    checkedRow<"ctrlUSBSwitch", "(I)Z", ctrlUSBSwitch>(),
    checkedRow<"set_oeminfo", "(IILjava/lang/String;)Z", set_oeminfo>(),
    checkedRow<"get_oeminfo", "(I)Ljava/lang/String;", get_oeminfo>(),
    checkedRow<"get_sninfo", "()Ljava/lang/String;", get_sninfo>(),
    checkedRow<"get_simoffline", "()Ljava/lang/String;", get_simoffline>(),
    checkedRow<"setLightTest", "(I)V", setLightTest>(),
    checkedRow<"innerSdCardOnly", "(Ljava/lang/String;)Z", innerSdCardOnly>(),
    checkedRow<"getCardMode", "()I", getCardMode>(),
    checkedRow<"setCardMode", "(I)Z", setCardMode>(),
    checkedRow<"setModemlogcatMode", "(I)Z", setModemlogcatMode>(),
    checkedRow<"getNetworkStatus", "()Ljava/lang/String;", getNetworkStatus>(),
    checkedRow<"setPAStatus", "(I)Z", setPAStatus>(),
    checkedRow<"getPAStatus", "()I", getPAStatus>(),
    checkedRow<"setATLockClose", "([BI)Z", setATLockClose>(),
    checkedRow<"setATLockOpen", "(I)Z", setATLockOpen>(),
    checkedRow<"getATLockStatus", "()I", getATLockStatus>(),
    checkedRow<"init_native_test", "()I", init_native_test>(),
    checkedRow<"setLight_native_test", "(IIIIIII)V", setLight_native_test>(),
    checkedRow<"getBoardInfo", "()Ljava/lang/String;", getBoardInfo>(),
};

static_assert(std::size(kNativeMethods) == kNativeMethodCount,
              "the table has one row for each of the menu's natives");

}  // namespace orvalex
