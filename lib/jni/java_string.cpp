#include "jni/java_string.h"

namespace orvalex {

jstring makeJavaString(JNIEnv* env, const char* text) noexcept { return env->NewStringUTF(text); }

}  // namespace orvalex
