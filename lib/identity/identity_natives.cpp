// SPDX-License-Identifier: Apache-2.0
// The menu's identity methods: each hands the text or number of the plain
// functions of identity/ back to Java.

#include "identity/component_probes.h"
#include "identity/flash_identity.h"
#include "identity/touch_screen.h"
#include "identity/version_identity.h"
#include "jni/java_string.h"
#include "jni/natives.h"

namespace orvalex::natives {

// The result may point into this frame's buffers, so the Java string is made while they still
// exist; the methods below that pass a buffer depend on the same order. The buffers start
// uninitialised because versionText clears what it uses.
jstring getSHVersion(JNIEnv* env, jobject, jint kind) noexcept {
  identity::VersionBuffers buffers;
  return makeJavaString(env, identity::versionText(kind, buffers));
}

jstring readBoardID(JNIEnv* env, jobject) noexcept {
  char buffer[identity::kBoardValueSize];
  return makeJavaString(env, identity::boardIdLine(buffer));
}

// Takes the hw_version value of /proc/app_info and falls back to board_id there, while readBoardID
// reads the board-id file.
jstring readHWBoardID(JNIEnv* env, jobject) noexcept {
  char buffer[identity::kBoardValueSize];
  return makeJavaString(env, identity::hardwareBoardId(buffer));
}

// With ro.emmc set to 1, manufacturer id 0x15 and 1000 sectors, the text is "Samsung-512000".
jstring readFlashID(JNIEnv* env, jobject) noexcept {
  char text[identity::kFlashTextSize];
  return makeJavaString(env, identity::flashIdentity(text));
}

jstring getTouchScreenTypeInfo(JNIEnv* env, jobject) noexcept {
  char text[identity::kTouchTypeTextSize];
  return makeJavaString(env, identity::touchScreenTypeInfo(text));
}

// Needs no buffer, as touchScreenId answers with a constant.
jstring getTouchScreenID(JNIEnv* env, jobject) noexcept {
  return makeJavaString(env, identity::touchScreenId());
}

jstring getTouchScreenVersion(JNIEnv* env, jobject) noexcept {
  char name[identity::kInputNameTextSize];
  return makeJavaString(env, identity::touchScreenVersion(name));
}

// A number, not a text: -1 when the control file cannot be opened or written.
jint touchScreenFirmwareUpgrade(JNIEnv*, jobject) noexcept { return identity::touchScreenFirmwareUpgrade(); }

jstring getGsensorInfo(JNIEnv* env, jobject) noexcept {
  identity::ProbeBuffer buffer;
  return makeJavaString(env, identity::accelerationSensorInfo(buffer));
}

jstring getCompassInfo(JNIEnv* env, jobject) noexcept {
  identity::ProbeBuffer buffer;
  return makeJavaString(env, identity::compassInfo(buffer));
}

jstring readLCDID(JNIEnv* env, jobject) noexcept {
  identity::ProbeBuffer buffer;
  return makeJavaString(env, identity::lcdPanelInfo(buffer));
}

jstring get_simoffline(JNIEnv* env, jobject) noexcept {
  identity::ProbeBuffer buffer;
  return makeJavaString(env, identity::simOfflineLog(buffer));
}

// The index comes from Java unchecked; cameraSensorName refuses one outside its device table.
jstring getCamSensorInfo(JNIEnv* env, jobject, jint index) noexcept {
  char name[identity::kCameraSensorNameSize];
  return makeJavaString(env, identity::cameraSensorName(index, name));
}

}  // namespace orvalex::natives
