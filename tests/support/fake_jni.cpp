// SPDX-License-Identifier: Apache-2.0
#include "tests/support/fake_jni.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <map>

namespace orvalex::testing {

namespace {

// A JNI function receives only a JNIEnv or JavaVM pointer, so this map leads from either one back
// to its fake. Each fake has two entries.
std::map<const void*, FakeJni*>& registry() {
  static std::map<const void*, FakeJni*> fakes;
  return fakes;
}

// A marker that is only handed out, never dereferenced here.
jclass kFakeClass = reinterpret_cast<jclass>(0x1000);

jint getEnv(JavaVM* vm, void** env, jint version) {
  FakeJni& fake = FakeJni::of(vm);
  fake.requestedVersion = version;
  *env = fake.getEnvResult == JNI_OK ? fake.env() : nullptr;
  return fake.getEnvResult;
}

jclass findClass(JNIEnv* env, const char* name) {
  FakeJni& fake = FakeJni::of(env);
  fake.foundClass = name;
  return fake.classFound ? kFakeClass : nullptr;
}

jint registerNatives(JNIEnv* env, jclass, const JNINativeMethod* methods, jint count) {
  FakeJni& fake = FakeJni::of(env);
  // Copied before the result is returned, so the offered table can be inspected even when
  // registration is set to fail.
  fake.registered.assign(methods, methods + count);
  return fake.registerResult;
}

// Only counts: the object behind the reference lives until the fake's destructor.
void deleteLocalRef(JNIEnv* env, jobject) { FakeJni::of(env).localRefsDeleted++; }

// Records the exception with the class FindClass last found.
jint throwNew(JNIEnv* env, jclass, const char* message) {
  FakeJni& fake = FakeJni::of(env);
  fake.thrown.push_back(fake.foundClass + ": " + message);
  return 0;
}

const char* getStringUTFChars(JNIEnv* env, jstring string, jboolean* isCopy) {
  FakeJni& fake = FakeJni::of(env);
  if (isCopy != nullptr) *isCopy = JNI_TRUE;
  if (!fake.utfCharsAvailable) return nullptr;
  // Counted only when characters are lent, so a balanced caller leaves this equal to
  // utfCharsReleased.
  fake.utfCharsTaken++;
  return reinterpret_cast<FakeJni::FakeString*>(string)->utf8.c_str();
}

void releaseStringUTFChars(JNIEnv* env, jstring, const char*) { FakeJni::of(env).utfCharsReleased++; }

jsize getStringLength(JNIEnv* env, jstring string) {
  FakeJni::of(env).lengthQueries++;
  return reinterpret_cast<FakeJni::FakeString*>(string)->utf16Length;
}

// What CheckJNI demands of NewStringUTF's bytes, checked independently of
// the library: one-byte 01..7F, two-byte C0..DF and three-byte E0..EF
// sequences with their 10xxxxxx continuation bytes, and nothing else.
bool isValidModifiedUtf8(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    // The lead byte's top bits give the length: C3 >> 5 is 6, so two bytes; E2 >> 4 is E, so
    // three. F0 and a stray 80 match neither and give 0, which is rejected.
    const size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : 0;
    if (length == 0 || i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

jstring newStringUTF(JNIEnv* env, const char* text) {
  FakeJni& fake = FakeJni::of(env);
  // A non-fatal failure: the test is marked failed, but the caller still gets a string.
  if (!isValidModifiedUtf8(text)) ADD_FAILURE() << "NewStringUTF got bytes that are not modified UTF-8";
  fake.madeStrings.emplace_back(text);
  return fake.string(text, static_cast<jsize>(fake.madeStrings.back().size()));
}

// The elements lent are a copy, as a VM may lend them, so that a caller
// that writes to them or reads them after the release is seen by the
// sanitizers.
jbyte* getByteArrayElements(JNIEnv* env, jbyteArray array, jboolean* isCopy) {
  FakeJni& fake = FakeJni::of(env);
  if (isCopy != nullptr) *isCopy = JNI_TRUE;
  if (!fake.byteElementsAvailable) return nullptr;
  fake.byteElementsTaken++;
  const std::vector<jbyte>& bytes = *reinterpret_cast<std::vector<jbyte>*>(array);
  jbyte* copy = new jbyte[bytes.size() + 1];
  std::copy(bytes.begin(), bytes.end(), copy);
  return copy;
}

void releaseByteArrayElements(JNIEnv* env, jbyteArray, jbyte* elements, jint mode) {
  FakeJni& fake = FakeJni::of(env);
  fake.byteReleaseModes.push_back(mode);
  // Runs before the delete, while the lent elements still exist. Nothing is copied back to the
  // array, whatever the mode.
  if (fake.onByteRelease) fake.onByteRelease();
  delete[] elements;
}

jsize getArrayLength(JNIEnv*, jarray array) {
  return static_cast<jsize>(reinterpret_cast<std::vector<jbyte>*>(array)->size());
}

jfieldID kFakeField = reinterpret_cast<jfieldID>(0x2000);

jfieldID getStaticFieldID(JNIEnv* env, jclass, const char* name, const char* signature) {
  FakeJni& fake = FakeJni::of(env);
  fake.staticFieldLookups.push_back(std::string(name) + " " + signature);
  return fake.staticFieldFound ? kFakeField : nullptr;
}

void setStaticObjectField(JNIEnv* env, jclass, jfieldID, jobject value) {
  // The value is dereferenced, so it must be a non-null handle made by string().
  FakeJni::of(env).staticStringsStored.push_back(reinterpret_cast<FakeJni::FakeString*>(value)->utf8);
}

}  // namespace

FakeJni::FakeJni() {
  envFunctions_.FindClass = findClass;
  envFunctions_.RegisterNatives = registerNatives;
  envFunctions_.DeleteLocalRef = deleteLocalRef;
  envFunctions_.ThrowNew = throwNew;
  envFunctions_.GetStringUTFChars = getStringUTFChars;
  envFunctions_.ReleaseStringUTFChars = releaseStringUTFChars;
  envFunctions_.GetStringLength = getStringLength;
  envFunctions_.NewStringUTF = newStringUTF;
  envFunctions_.GetStaticFieldID = getStaticFieldID;
  envFunctions_.SetStaticObjectField = setStaticObjectField;
  envFunctions_.GetByteArrayElements = getByteArrayElements;
  envFunctions_.ReleaseByteArrayElements = releaseByteArrayElements;
  envFunctions_.GetArrayLength = getArrayLength;
  vmFunctions_.GetEnv = getEnv;
  env_.functions = &envFunctions_;
  vm_.functions = &vmFunctions_;
  registry()[&env_] = this;
  registry()[&vm_] = this;
}

FakeJni::~FakeJni() {
  registry().erase(&env_);
  registry().erase(&vm_);
  for (FakeString* string : strings) delete string;
  for (std::vector<jbyte>* array : byteArrays) delete array;
}

// The caller states the UTF-16 length because it can differ from the byte count: U+00E9 is two
// bytes in utf8 but one UTF-16 unit.
jstring FakeJni::string(const std::string& utf8, jsize utf16Length) {
  strings.push_back(new FakeString{utf8, utf16Length});
  return reinterpret_cast<jstring>(strings.back());
}

jbyteArray FakeJni::byteArray(const std::string& bytes) {
  byteArrays.push_back(new std::vector<jbyte>(bytes.begin(), bytes.end()));
  return reinterpret_cast<jbyteArray>(byteArrays.back());
}

// at() throws for a pointer with no living fake, rather than adding an empty entry.
FakeJni& FakeJni::of(JNIEnv* env) { return *registry().at(env); }
FakeJni& FakeJni::of(JavaVM* vm) { return *registry().at(vm); }

}  // namespace orvalex::testing
