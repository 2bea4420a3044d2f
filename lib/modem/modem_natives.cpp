// SPDX-License-Identifier: Apache-2.0
// The menu's modem methods: argument and result conversion over the plain
// functions of rf_transmitter.cpp and modem_settings.cpp.

#include "jni/java_string.h"
#include "jni/natives.h"
#include "modem/modem_settings.h"
#include "modem/rf_transmitter.h"

namespace orvalex::natives {

namespace {

// Names the two JNI constants, so that the VM receives exactly JNI_TRUE or JNI_FALSE.
jboolean toJava(bool value) { return value ? JNI_TRUE : JNI_FALSE; }

}  // namespace

jboolean setPAStatus(JNIEnv*, jobject, jint mode) noexcept { return toJava(modem::setPaTest(mode)); }

jint getPAStatus(JNIEnv*, jobject) noexcept { return modem::runningPaTest(); }

jstring getNetworkStatus(JNIEnv* env, jobject) noexcept {
  // networkStatus may return a pointer into this buffer, so the buffer must live until the Java
  // string has been made from it.
  modem::CellInfoBuffer buffer;
  return makeJavaString(env, modem::networkStatus(buffer));
}

jint getSimLockStatus(JNIEnv*, jobject) noexcept { return modem::simLockStatus(); }

jint getCardMode(JNIEnv*, jobject) noexcept { return modem::cardMode(); }

jboolean setCardMode(JNIEnv*, jobject, jint mode) noexcept { return toJava(modem::setCardMode(mode)); }

jint serviceDomainGetting(JNIEnv*, jobject) noexcept { return modem::serviceDomain(); }

// A number outside 0 to 2 comes back as JNI_FALSE with nothing sent.
jboolean serviceDomainSetting(JNIEnv*, jobject, jint domainType) noexcept {
  return toJava(modem::setServiceDomain(domainType));
}

// Only modes 0 and 1 send commands; for others the JNI_TRUE comes without modem traffic.
jboolean setModemlogcatMode(JNIEnv*, jobject, jint mode) noexcept {
  return toJava(modem::setModemTrace(mode));
}

}  // namespace orvalex::natives
