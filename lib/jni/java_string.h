// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <jni.h>

namespace orvalex {

// The one way a method hands a text back to Java: a new local reference
// made by NewStringUTF, or null when the VM cannot make it (its
// out-of-memory error is then pending and reaches the Java caller). Valid
// modified UTF-8 passes unchanged; a well-formed four-byte sequence of
// standard UTF-8 reaches the VM as its character (a surrogate pair); every
// other byte as the character of the same value, U+0080..U+00FF.
jstring makeJavaString(JNIEnv* env, const char* text) noexcept;

// Whether `text` is valid modified UTF-8 up to its NUL, as NewStringUTF
// requires.
bool isModifiedUtf8(const char* text) noexcept;

}  // namespace orvalex
