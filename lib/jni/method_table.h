#pragma once

#include <jni.h>

namespace orvalex {

// The native method table of the menu class, in the order of the menu's
// declarations. It holds a row for every method the library implements.
extern const JNINativeMethod kNativeMethods[];
extern const jint kNativeMethodCount;

}  // namespace orvalex
