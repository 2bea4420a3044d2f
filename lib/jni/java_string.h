#pragma once

#include <jni.h>

namespace orvalex {

// The one way a method hands a text back to Java: a new local reference
// made by NewStringUTF, or null when the VM cannot make it (its
// out-of-memory error is then pending and reaches the Java caller). Bytes
// that are not valid modified UTF-8 reach the VM as the characters of the
// same value, U+0080..U+00FF; valid text passes unchanged.
jstring makeJavaString(JNIEnv* env, const char* text) noexcept;

// Whether `text` is valid modified UTF-8 up to its NUL, as NewStringUTF
// requires.
bool isModifiedUtf8(const char* text) noexcept;

}  // namespace orvalex
