#pragma once

#include <jni.h>

namespace orvalex {

// The one way a method hands a text back to Java: a new local reference
// made by NewStringUTF, or null when the VM cannot make it (its
// out-of-memory error is then pending and reaches the Java caller).
jstring makeJavaString(JNIEnv* env, const char* text) noexcept;

}  // namespace orvalex
