// SPDX-License-Identifier: Apache-2.0
// The menu's AT-port lock methods: argument and result conversion over the
// plain functions of at_lock.cpp.

#include "jni/natives.h"
#include "jni/scoped_jni.h"
#include "modem/at_lock.h"

namespace orvalex::natives {

jint getATLockStatus(JNIEnv*, jobject) noexcept { return modem::atLockStatus(); }

jboolean setATLockOpen(JNIEnv*, jobject, jint op) noexcept {
  return modem::openAtLock(op) ? JNI_TRUE : JNI_FALSE;
}

// A null array, or one whose bytes the VM cannot lend (its out-of-memory
// error is then pending), is false: nothing is logged or checked.
jboolean setATLockClose(JNIEnv* env, jobject, jbyteArray pPwd, jint op) noexcept {
  modem::CallerPasswordBuffer password;
  jni::ScopedByteArrayRO bytes(env, pPwd);
  if (bytes.get() == nullptr) return JNI_FALSE;
  const bool taken = modem::takeCallerPassword(bytes.get(), static_cast<size_t>(bytes.size()), password);
  bytes.reset();  // the VM's bytes go back before the lock library is called
  if (!taken) return JNI_FALSE;
  return modem::checkCallerPassword(password, op) ? JNI_TRUE : JNI_FALSE;
}

}  // namespace orvalex::natives
