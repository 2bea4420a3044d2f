// SPDX-License-Identifier: Apache-2.0
// A minimal fake VM for native tests of the JNI layer: a JavaVM and a
// JNIEnv whose few used functions are recorded and scripted. Every other
// function of the tables is null, so a call the test did not expect
// crashes the test at once instead of passing unnoticed.
#pragma once

#include <jni.h>

#include <functional>
#include <string>
#include <vector>

namespace orvalex::testing {

class FakeJni {
 public:
  FakeJni();
  ~FakeJni();
  FakeJni(const FakeJni&) = delete;
  FakeJni& operator=(const FakeJni&) = delete;

  JavaVM* vm() { return &vm_; }
  JNIEnv* env() { return &env_; }

  // A Java string the fake VM knows: its modified UTF-8 bytes and UTF-16 length.
  jstring string(const std::string& utf8, jsize utf16Length);
  // A Java byte array the fake VM knows.
  jbyteArray byteArray(const std::string& bytes);

  // Script.
  jint getEnvResult = JNI_OK;
  bool classFound = true;
  jint registerResult = 0;
  bool utfCharsAvailable = true;        // false: GetStringUTFChars returns null
  bool staticFieldFound = true;         // false: GetStaticFieldID returns null
  bool byteElementsAvailable = true;    // false: GetByteArrayElements returns null
  std::function<void()> onByteRelease;  // runs as ReleaseByteArrayElements is called

  // Record.
  jint requestedVersion = 0;
  std::string foundClass;
  std::vector<JNINativeMethod> registered;
  int utfCharsTaken = 0;
  int utfCharsReleased = 0;
  int lengthQueries = 0;
  int localRefsDeleted = 0;
  int byteElementsTaken = 0;
  std::vector<jint> byteReleaseModes;  // the mode of each ReleaseByteArrayElements
  std::vector<std::string> madeStrings;
  std::vector<std::string> staticFieldLookups;   // "name signature"
  std::vector<std::string> staticStringsStored;  // texts given to SetStaticObjectField
  std::vector<std::string> thrown;               // "CLASS: MESSAGE" of each ThrowNew

  static FakeJni& of(JNIEnv* env);
  static FakeJni& of(JavaVM* vm);

  struct FakeString {
    std::string utf8;
    jsize utf16Length;
  };
  std::vector<FakeString*> strings;
  std::vector<std::vector<jbyte>*> byteArrays;

 private:
  JNINativeInterface_ envFunctions_{};
  JNIInvokeInterface_ vmFunctions_{};
  JNIEnv env_{};
  JavaVM vm_{};
};

}  // namespace orvalex::testing
