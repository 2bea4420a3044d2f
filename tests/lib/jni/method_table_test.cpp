// The native method table against the menu's 56 declarations: every row
// names a declared method with its JNI signature, in declaration order.

#include "jni/method_table.h"

#include <gtest/gtest.h>
#include <jni.h>
#include <string.h>

#include <string>

namespace orvalex {
namespace {

struct Declaration {
  const char* name;
  const char* signature;
};

// The natives of com.android.velmor.orvalex.Orvalex, in the menu's order.
constexpr Declaration kMenuDeclarations[] = {
    {"getSHVersion", "(I)Ljava/lang/String;"},
    {"updateModemAndApp", "()Z"},
    {"readNv114", "()Z"},
    {"InitNVBkInfo", "()Z"},
    {"lockFreq", "(I)Z"},
    {"lockCdmaFreq", "(Ljava/lang/String;)Z"},
    {"serviceDomainSetting", "(I)Z"},
    {"serviceDomainGetting", "()I"},
    {"initPLMN", "()Z"},
    {"diagLock", "()Z"},
    {"diagUnLock", "(Ljava/lang/String;)Z"},
    {"diagLockStateQuery", "()Z"},
    {"getCamSensorInfo", "(I)Ljava/lang/String;"},
    {"getTouchScreenID", "()Ljava/lang/String;"},
    {"readFlashID", "()Ljava/lang/String;"},
    {"logOnOff", "(I)Z"},
    {"logSwitchQuery", "()I"},
    {"logPrioritySetting", "(I)Z"},
    {"getSimLockStatus", "()I"},
    {"getQfuseStatus", "()I"},
    {"export_OTP_QCN", "()I"},
    {"getTouchScreenVersion", "()Ljava/lang/String;"},
    {"touchScreenFirmwareUpgrade", "()I"},
    {"updateCompass", "()Z"},
    {"readLCDID", "()Ljava/lang/String;"},
    {"readHWBoardID", "()Ljava/lang/String;"},
    {"readBoardID", "()Ljava/lang/String;"},
    {"readMemType", "()Ljava/lang/String;"},
    {"setWakeFlag", "(I)Z"},
    {"getWakeFlag", "()I"},
    {"setChangingFlag", "(I)Z"},
    {"getChargingFlag", "()I"},
    {"getCompassInfo", "()Ljava/lang/String;"},
    {"getGsensorInfo", "()Ljava/lang/String;"},
    {"getTouchScreenTypeInfo", "()Ljava/lang/String;"},
    {"setUSBMode", "(I)Z"},
    {"getUSBMode", "()I"},
    {"ctrlUSBSwitch", "(I)Z"},
    {"set_oeminfo", "(IILjava/lang/String;)Z"},
    {"get_oeminfo", "(I)Ljava/lang/String;"},
    {"get_sninfo", "()Ljava/lang/String;"},
    {"get_simoffline", "()Ljava/lang/String;"},
    {"setLightTest", "(I)V"},
    {"innerSdCardOnly", "(Ljava/lang/String;)Z"},
    {"getCardMode", "()I"},
    {"setCardMode", "(I)Z"},
    {"setModemlogcatMode", "(I)Z"},
    {"getNetworkStatus", "()Ljava/lang/String;"},
    {"setPAStatus", "(I)Z"},
    {"getPAStatus", "()I"},
    {"setATLockClose", "([BI)Z"},
    {"setATLockOpen", "(I)Z"},
    {"getATLockStatus", "()I"},
    {"init_native_test", "()I"},
    {"setLight_native_test", "(IIIIIII)V"},
    {"getBoardInfo", "()Ljava/lang/String;"},
};

static_assert(sizeof kMenuDeclarations / sizeof kMenuDeclarations[0] == 56);

TEST(MethodTable, RowsFollowTheMenuDeclarationsInOrder) {
  size_t next = 0;  // the first declaration a row may still name
  for (jint row = 0; row < kNativeMethodCount; ++row) {
    const JNINativeMethod& method = kNativeMethods[row];
    while (next < std::size(kMenuDeclarations) && strcmp(kMenuDeclarations[next].name, method.name) != 0) {
      ++next;
    }
    ASSERT_LT(next, std::size(kMenuDeclarations))
        << "row " << row << " (" << method.name << ") is out of order or names no declared method";
    EXPECT_STREQ(kMenuDeclarations[next].signature, method.signature) << method.name;
    EXPECT_NE(nullptr, method.fnPtr) << method.name;
    ++next;
  }
}

}  // namespace
}  // namespace orvalex
