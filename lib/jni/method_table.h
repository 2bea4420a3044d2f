// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <jni.h>

namespace orvalex {

// The number of natives the menu class declares; the table holds exactly
// one row for each, and JNI_OnLoad registers this many.
inline constexpr jint kNativeMethodCount = 56;

// The native method table of the menu class, in the order of the menu's
// declarations.
extern const JNINativeMethod kNativeMethods[];

}  // namespace orvalex
