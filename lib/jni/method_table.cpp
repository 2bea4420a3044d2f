// Name, JNI signature and implementation of every native method of the
// menu class. Rows keep the order of the menu's declarations; a method the
// library does not implement has no row and stays unbound in the VM.

#include "jni/method_table.h"

#include <iterator>

#include "jni/natives.h"

namespace orvalex {

namespace {

// JNI's record holds non-const texts on some VMs; the table's texts are
// never written.
constexpr char* text(const char* literal) { return const_cast<char*>(literal); }

}  // namespace

using namespace natives;

const JNINativeMethod kNativeMethods[] = {
    {text("updateModemAndApp"), text("()Z"), reinterpret_cast<void*>(updateModemAndApp)},
    {text("readNv114"), text("()Z"), reinterpret_cast<void*>(readNv114)},
    {text("InitNVBkInfo"), text("()Z"), reinterpret_cast<void*>(InitNVBkInfo)},
    {text("lockFreq"), text("(I)Z"), reinterpret_cast<void*>(lockFreq)},
    {text("lockCdmaFreq"), text("(Ljava/lang/String;)Z"), reinterpret_cast<void*>(lockCdmaFreq)},
    {text("serviceDomainSetting"), text("(I)Z"), reinterpret_cast<void*>(serviceDomainSetting)},
    {text("serviceDomainGetting"), text("()I"), reinterpret_cast<void*>(serviceDomainGetting)},
    {text("initPLMN"), text("()Z"), reinterpret_cast<void*>(initPLMN)},
    {text("diagLock"), text("()Z"), reinterpret_cast<void*>(diagLock)},
    {text("diagUnLock"), text("(Ljava/lang/String;)Z"), reinterpret_cast<void*>(diagUnLock)},
    {text("diagLockStateQuery"), text("()Z"), reinterpret_cast<void*>(diagLockStateQuery)},
    {text("logOnOff"), text("(I)Z"), reinterpret_cast<void*>(logOnOff)},
    {text("logSwitchQuery"), text("()I"), reinterpret_cast<void*>(logSwitchQuery)},
    {text("getSimLockStatus"), text("()I"), reinterpret_cast<void*>(getSimLockStatus)},
    {text("getQfuseStatus"), text("()I"), reinterpret_cast<void*>(getQfuseStatus)},
    {text("export_OTP_QCN"), text("()I"), reinterpret_cast<void*>(export_OTP_QCN)},
    {text("updateCompass"), text("()Z"), reinterpret_cast<void*>(updateCompass)},
    {text("readMemType"), text("()Ljava/lang/String;"), reinterpret_cast<void*>(readMemType)},
    {text("setWakeFlag"), text("(I)Z"), reinterpret_cast<void*>(setWakeFlag)},
    {text("getWakeFlag"), text("()I"), reinterpret_cast<void*>(getWakeFlag)},
    {text("setChangingFlag"), text("(I)Z"), reinterpret_cast<void*>(setChangingFlag)},
    {text("getChargingFlag"), text("()I"), reinterpret_cast<void*>(getChargingFlag)},
    {text("setUSBMode"), text("(I)Z"), reinterpret_cast<void*>(setUSBMode)},
    {text("getUSBMode"), text("()I"), reinterpret_cast<void*>(getUSBMode)},
    {text("set_oeminfo"), text("(IILjava/lang/String;)Z"), reinterpret_cast<void*>(set_oeminfo)},
    {text("get_oeminfo"), text("(I)Ljava/lang/String;"), reinterpret_cast<void*>(get_oeminfo)},
    {text("get_sninfo"), text("()Ljava/lang/String;"), reinterpret_cast<void*>(get_sninfo)},
    {text("setLightTest"), text("(I)V"), reinterpret_cast<void*>(setLightTest)},
    {text("getCardMode"), text("()I"), reinterpret_cast<void*>(getCardMode)},
    {text("setCardMode"), text("(I)Z"), reinterpret_cast<void*>(setCardMode)},
    {text("setModemlogcatMode"), text("(I)Z"), reinterpret_cast<void*>(setModemlogcatMode)},
    {text("getNetworkStatus"), text("()Ljava/lang/String;"), reinterpret_cast<void*>(getNetworkStatus)},
    {text("setPAStatus"), text("(I)Z"), reinterpret_cast<void*>(setPAStatus)},
    {text("getPAStatus"), text("()I"), reinterpret_cast<void*>(getPAStatus)},
    {text("init_native_test"), text("()I"), reinterpret_cast<void*>(init_native_test)},
    {text("setLight_native_test"), text("(IIIIIII)V"), reinterpret_cast<void*>(setLight_native_test)},
    {text("getBoardInfo"), text("()Ljava/lang/String;"), reinterpret_cast<void*>(getBoardInfo)},
};

const jint kNativeMethodCount = static_cast<jint>(std::size(kNativeMethods));

static_assert(std::size(kNativeMethods) <= 56, "the menu class declares 56 natives");

}  // namespace orvalex
