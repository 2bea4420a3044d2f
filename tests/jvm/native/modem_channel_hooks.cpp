// SPDX-License-Identifier: Apache-2.0
// Natives of com.android.velmor.orvalex.testing.ModemChannel: the exported
// channel functions of liborvalex.so, for the JVM tests.

#include <jni.h>

#include "orvalex/modem.h"

extern "C" {

JNIEXPORT jint JNICALL Java_com_android_velmor_orvalex_testing_ModemChannel_open(JNIEnv*, jclass) noexcept {
  return atInitCpChannel();
}

JNIEXPORT void JNICALL Java_com_android_velmor_orvalex_testing_ModemChannel_close(JNIEnv*, jclass) noexcept {
  atFiniCpchannel();
}

JNIEXPORT jint JNICALL Java_com_android_velmor_orvalex_testing_ModemChannel_isOpen(JNIEnv*, jclass) noexcept {
  return isCpchannelInitialized();
}

}  // extern "C"
