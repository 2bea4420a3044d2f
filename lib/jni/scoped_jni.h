// SPDX-License-Identifier: Apache-2.0
// Owners of what the library takes from the VM. Each releases what it took
// when it goes out of scope, and takes nothing from a null reference, so
// that a method cannot forget a release nor release what it was not given.
// nativehelper's ScopedUtfChars and ScopedByteArrayRO do not fit: they throw
// NullPointerException on a null reference, where the menu's methods answer.
#pragma once

#include <jni.h>

namespace orvalex::jni {

// The modified UTF-8 characters of a Java string.
class ScopedUtfChars {
 public:
  ScopedUtfChars(JNIEnv* env, jstring string) noexcept : env_(env), string_(string) {
    if (string_ != nullptr) chars_ = env_->GetStringUTFChars(string_, nullptr);
  }
  ~ScopedUtfChars() {
    if (chars_ != nullptr) env_->ReleaseStringUTFChars(string_, chars_);
  }
  ScopedUtfChars(const ScopedUtfChars&) = delete;
  ScopedUtfChars& operator=(const ScopedUtfChars&) = delete;

  // Null when the string was null or the VM gave no characters (its
  // out-of-memory error is then pending).
  const char* c_str() const noexcept { return chars_; }

 private:
  JNIEnv* env_;
  jstring string_;
  const char* chars_ = nullptr;
};

// The elements of a Java byte array, released without copying anything
// back: the library only reads arrays it is given.
class ScopedByteArrayRO {
 public:
  ScopedByteArrayRO(JNIEnv* env, jbyteArray array) noexcept : env_(env), array_(array) {
    if (array_ != nullptr) {
      bytes_ = env_->GetByteArrayElements(array_, nullptr);
      if (bytes_ != nullptr) size_ = env_->GetArrayLength(array_);
    }
  }
  ~ScopedByteArrayRO() { reset(); }
  ScopedByteArrayRO(const ScopedByteArrayRO&) = delete;
  ScopedByteArrayRO& operator=(const ScopedByteArrayRO&) = delete;

  // Null when the array was null or the VM gave no elements.
  const jbyte* get() const noexcept { return bytes_; }
  jsize size() const noexcept { return size_; }

  // Releases the elements now, before the owner goes out of scope.
  void reset() noexcept {
    if (bytes_ != nullptr) env_->ReleaseByteArrayElements(array_, bytes_, JNI_ABORT);
    bytes_ = nullptr;
    size_ = 0;
  }

 private:
  JNIEnv* env_;
  jbyteArray array_;
  jbyte* bytes_ = nullptr;
  jsize size_ = 0;
};

// A local reference, deleted when the owner goes out of scope.
template <typename T>
class ScopedLocalRef {
 public:
  ScopedLocalRef(JNIEnv* env, T ref) noexcept : env_(env), ref_(ref) {}
  ~ScopedLocalRef() {
    if (ref_ != nullptr) env_->DeleteLocalRef(ref_);
  }
  ScopedLocalRef(const ScopedLocalRef&) = delete;
  ScopedLocalRef& operator=(const ScopedLocalRef&) = delete;

  T get() const noexcept { return ref_; }

 private:
  JNIEnv* env_;
  T ref_;
};

}  // namespace orvalex::jni
