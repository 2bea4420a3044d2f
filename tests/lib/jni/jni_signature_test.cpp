// SPDX-License-Identifier: Apache-2.0
// The descriptors the method table's rows are checked against, worked out
// at compile time: this file compiles only if they hold. The table itself
// proves the shapes its rows use; these pin down a few of them apart from
// the table, near misses, and the function types no native may have.

#include "jni/jni_signature.h"

#include <jni.h>

namespace orvalex::jni {
namespace {

// Shapes of some of the menu's declarations.
using SetLightTest = void (*)(JNIEnv*, jobject, jint) noexcept;
using SetAtLockClose = jboolean (*)(JNIEnv*, jobject, jbyteArray, jint) noexcept;
using SetLightNativeTest = void (*)(JNIEnv*, jobject, jint, jint, jint, jint, jint, jint, jint) noexcept;
using InnerSdCardOnly = jboolean (*)(JNIEnv*, jobject, jstring) noexcept;

static_assert(isSignatureOf<"(I)V", SetLightTest>());
static_assert(isSignatureOf<"([BI)Z", SetAtLockClose>());
static_assert(isSignatureOf<"(IIIIIII)V", SetLightNativeTest>());
static_assert(isSignatureOf<"(Ljava/lang/String;)Z", InnerSdCardOnly>());

// A near miss is a mismatch: order, a missing or an extra parameter.
static_assert(!isSignatureOf<"(IB[)Z", SetAtLockClose>());
static_assert(!isSignatureOf<"([B)Z", SetAtLockClose>());
static_assert(!isSignatureOf<"(I)VV", SetLightTest>());

// Function types no native may have: each has no descriptor at all.
static_assert(!NativeFunctionPointer<jboolean (*)(JNIEnv*, jobject, jlong) noexcept>);
static_assert(!NativeFunctionPointer<jlong (*)(JNIEnv*, jobject) noexcept>);
static_assert(!NativeFunctionPointer<jobject (*)(JNIEnv*, jobject) noexcept>);
static_assert(!NativeFunctionPointer<jboolean (*)(JNIEnv*, jclass, jint) noexcept>);  // a static method's
static_assert(!NativeFunctionPointer<jboolean (*)(jobject, jint) noexcept>);
static_assert(!NativeFunctionPointer<jboolean (*)(JNIEnv*, jobject, jint)>);  // may throw into the VM
static_assert(!isSignatureOf<"(J)Z", jboolean (*)(JNIEnv*, jobject, jlong) noexcept>());

}  // namespace
}  // namespace orvalex::jni
