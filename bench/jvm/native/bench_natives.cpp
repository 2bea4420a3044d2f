// SPDX-License-Identifier: Apache-2.0
// The Java harness's own natives: the C floors its comparisons call through
// JNI (so that both sides of a ratio cross into native code once), the
// modem simulator's round trip through the AT channel library, and empty
// natives registered as the library registers its own, with RegisterNatives
// when the VM loads this library.

#include <atchannel.h>
#include <fcntl.h>
#include <jni.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <iterator>
#include <string>

#include "bench/native/floors.h"
#include "jni/scoped_jni.h"

namespace {

constexpr char kFloorsClass[] = "com/android/velmor/orvalex/bench/Floors";
constexpr char kEmptyNativesClass[] = "com/android/velmor/orvalex/bench/EmptyNatives";
constexpr size_t kReadBufferSize = 65536;
constexpr jint kProbeSlots = 8;
// What a menu's OEM write puts in the record the comparison writes.
constexpr unsigned char kOemBytes[8] = {'b', 'e', 'n', 'c', 'h', 0, 0, 0};
// A log line of the usual length, as the host log writes it.
constexpr char kLogLine[] = "6\tOEMINFO\tvelmOperaNVWR read or write nv file ok\n";

// Host paths, resolved once by setFiles.
struct Files {
  std::string nvImage;
  std::string nvTemporary;
  std::string oemArea;
  std::string oemRecord;
  std::string oemTemporary;
  std::string lightState;
  std::string lightTemporary;
  int logFd = -1;
  // The files the identity probes read, by slot.
  std::string probes[kProbeSlots];
} gFiles;

std::string text(JNIEnv* env, jstring value) {
  const orvalex::jni::ScopedUtfChars chars(env, value);
  return chars.c_str() == nullptr ? std::string() : std::string(chars.c_str());
}

void setFiles(JNIEnv* env, jclass, jstring nvImage, jstring oemArea, jint oemType, jstring scratch,
              jstring logFile) noexcept {
  try {
    gFiles.nvImage = text(env, nvImage);
    gFiles.oemArea = text(env, oemArea);
    gFiles.oemRecord = gFiles.oemArea + "/" + std::to_string(oemType);
    const std::string scratchFolder = text(env, scratch);
    gFiles.nvTemporary = scratchFolder + "/floor-image.tmp";
    gFiles.oemTemporary = scratchFolder + "/floor-record.tmp";
    gFiles.lightTemporary = scratchFolder + "/floor-light.tmp";
    if (gFiles.logFd >= 0) close(gFiles.logFd);
    gFiles.logFd = open(text(env, logFile).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  } catch (...) {
  }
}

void setLightFile(JNIEnv* env, jclass, jstring state) noexcept {
  try {
    gFiles.lightState = text(env, state);
  } catch (...) {
  }
}

// A crash-safe replace of a light's state file with a state of the length
// the lights module writes, its colour flipping between calls.
jboolean lightReplace(JNIEnv*, jclass, jint color) noexcept {
  char state[96];
  const int length = snprintf(state, sizeof state,
                              "color=0x%08x\nflashMode=0\nflashOnMS=0\nflashOffMS=0\nbrightnessMode=0\n",
                              static_cast<unsigned>(color));
  return length > 0 && static_cast<size_t>(length) < sizeof state &&
         floor_replace_file(gFiles.lightState.c_str(), gFiles.lightTemporary.c_str(), state,
                            static_cast<size_t>(length)) == 0;
}

void setProbe(JNIEnv* env, jclass, jint slot, jstring path) noexcept {
  if (slot < 0 || slot >= kProbeSlots) return;
  try {
    gFiles.probes[slot] = text(env, path);
  } catch (...) {
  }
}

// A plain open, read and close of one file a probe reads, as it opens it.
jboolean probeRead(JNIEnv*, jclass, jint slot) noexcept {
  static unsigned char buffer[kReadBufferSize];
  if (slot < 0 || slot >= kProbeSlots) return false;
  return floor_read_file(gFiles.probes[slot].c_str(), O_RDONLY, buffer, sizeof buffer) >= 0;
}

// The CPU time of the calling thread: what a menu's run costs on its own
// thread beyond the waits it sleeps through. The VM's compiler and
// collector threads are left out (their bursts are noise here), and so is
// the AT channel's reader, which does the same for both sides.
jlong threadCpuNanos(JNIEnv*, jclass) noexcept {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<jlong>(now.tv_sec) * 1000000000L + now.tv_nsec;
}

jboolean nvScan(JNIEnv*, jclass, jint number) noexcept {
  long offset = -1;
  return floor_nv_scan(gFiles.nvImage.c_str(), number, &offset) > 0 && offset >= 0;
}

jboolean nvReplace(JNIEnv*, jclass, jint number, jint value) noexcept {
  char line[64];
  snprintf(line, sizeof line, "%d LOGCTL %02x", number, value & 0xff);
  return floor_nv_replace(gFiles.nvImage.c_str(), gFiles.nvTemporary.c_str(), number, line) == 0;
}

jboolean oemRead(JNIEnv*, jclass) noexcept {
  static unsigned char buffer[kReadBufferSize];
  return floor_read_file(gFiles.oemRecord.c_str(), O_RDONLY, buffer, sizeof buffer) >= 0;
}

// The three steps a menu's read takes through the OEM information library,
// done in C: the area is there, the record's size, its bytes.
jboolean oemSteps(JNIEnv*, jclass) noexcept {
  static unsigned char buffer[kReadBufferSize];
  struct stat status;
  if (stat(gFiles.oemArea.c_str(), &status) != 0 || stat(gFiles.oemRecord.c_str(), &status) != 0)
    return false;
  return floor_read_file(gFiles.oemRecord.c_str(), O_RDONLY, buffer, static_cast<size_t>(status.st_size)) >=
         0;
}

// A crash-safe replace of the record, then its bytes read back.
jboolean oemReplace(JNIEnv* env, jclass klass) noexcept {
  return floor_replace_file(gFiles.oemRecord.c_str(), gFiles.oemTemporary.c_str(), kOemBytes,
                            sizeof kOemBytes) == 0 &&
         oemRead(env, klass);
}

jboolean logWrites(JNIEnv*, jclass, jint count) noexcept {
  for (jint i = 0; i < count; ++i) {
    if (write(gFiles.logFd, kLogLine, sizeof kLogLine - 1) < 0) return false;
  }
  return true;
}

// One command to the modem and its answer, through the AT channel library
// on the channel the library opened: what a command costs beyond its wait.
jboolean atRoundTrip(JNIEnv*, jclass) noexcept {
  ATResponse* response = nullptr;
  const int result = at_send_command("AT", &response);
  const bool succeeded = result >= 0 && response != nullptr && response->success != 0;
  at_response_free(response);
  return succeeded;
}

jboolean emptyBooleanOfInt(JNIEnv*, jobject, jint) noexcept { return JNI_TRUE; }
jboolean emptyBoolean(JNIEnv*, jobject) noexcept { return JNI_FALSE; }
jint emptyInt(JNIEnv*, jobject) noexcept { return 0; }

const JNINativeMethod kFloors[] = {
    {const_cast<char*>("setFiles"),
     const_cast<char*>("(Ljava/lang/String;Ljava/lang/String;ILjava/lang/String;Ljava/lang/String;)V"),
     reinterpret_cast<void*>(setFiles)},
    {const_cast<char*>("nvScan"), const_cast<char*>("(I)Z"), reinterpret_cast<void*>(nvScan)},
    {const_cast<char*>("nvReplace"), const_cast<char*>("(II)Z"), reinterpret_cast<void*>(nvReplace)},
    {const_cast<char*>("oemRead"), const_cast<char*>("()Z"), reinterpret_cast<void*>(oemRead)},
    {const_cast<char*>("oemSteps"), const_cast<char*>("()Z"), reinterpret_cast<void*>(oemSteps)},
    {const_cast<char*>("oemReplace"), const_cast<char*>("()Z"), reinterpret_cast<void*>(oemReplace)},
    {const_cast<char*>("logWrites"), const_cast<char*>("(I)Z"), reinterpret_cast<void*>(logWrites)},
    {const_cast<char*>("atRoundTrip"), const_cast<char*>("()Z"), reinterpret_cast<void*>(atRoundTrip)},
    {const_cast<char*>("setLightFile"), const_cast<char*>("(Ljava/lang/String;)V"),
     reinterpret_cast<void*>(setLightFile)},
    {const_cast<char*>("lightReplace"), const_cast<char*>("(I)Z"), reinterpret_cast<void*>(lightReplace)},
    {const_cast<char*>("setProbe"), const_cast<char*>("(ILjava/lang/String;)V"),
     reinterpret_cast<void*>(setProbe)},
    {const_cast<char*>("probeRead"), const_cast<char*>("(I)Z"), reinterpret_cast<void*>(probeRead)},
    {const_cast<char*>("threadCpuNanos"), const_cast<char*>("()J"), reinterpret_cast<void*>(threadCpuNanos)},
};

const JNINativeMethod kEmptyNatives[] = {
    {const_cast<char*>("booleanOfInt"), const_cast<char*>("(I)Z"),
     reinterpret_cast<void*>(emptyBooleanOfInt)},
    {const_cast<char*>("booleanOfNone"), const_cast<char*>("()Z"), reinterpret_cast<void*>(emptyBoolean)},
    {const_cast<char*>("intOfNone"), const_cast<char*>("()I"), reinterpret_cast<void*>(emptyInt)},
};

bool registerOn(JNIEnv* env, const char* className, const JNINativeMethod* methods, jint count) {
  jclass target = env->FindClass(className);
  if (target == nullptr) return false;
  const jint result = env->RegisterNatives(target, methods, count);
  env->DeleteLocalRef(target);
  return result == 0;
}

}  // namespace

extern "C" JNIEXPORT jint JNI_OnLoad(JavaVM* vm, void*) {
  JNIEnv* env = nullptr;
  if (vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_4) != JNI_OK) return -1;
  if (!registerOn(env, kFloorsClass, kFloors, static_cast<jint>(std::size(kFloors))) ||
      !registerOn(env, kEmptyNativesClass, kEmptyNatives, static_cast<jint>(std::size(kEmptyNatives)))) {
    return -1;
  }
  return JNI_VERSION_1_4;
}
