// makeJavaString: device bytes as a Java string that every VM accepts.
//
// NewStringUTF takes modified UTF-8. ART with CheckJNI aborts the process on
// bytes that are not valid modified UTF-8, and erased NV items (0xFF),
// binary kernel files and noisy modem lines are exactly that. So every valid
// sequence is passed on byte for byte, and every byte that is not part of
// one becomes the character of the same value (U+0080..U+00FF) in its
// two-byte form; OpenJDK and ART then make the same String of it.

#include "jni/java_string.h"

#include <string.h>

#include <memory>
#include <new>

namespace orvalex {

namespace {

// Texts up to this size are mended on the stack; longer ones on the heap.
constexpr size_t kStackTextSize = 1024;

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Length of the valid modified UTF-8 sequence at `text`, or 0 when the byte
// there starts none. One-byte (01..7F), two-byte (C0..DF + 1) and
// three-byte (E0..EF + 2) sequences; the four-byte form of standard UTF-8 is
// not modified UTF-8.
size_t validSequenceAt(const unsigned char* text) {
  const unsigned char lead = text[0];
  if (lead < 0x80) return 1;
  if (lead >= 0xC0 && lead <= 0xDF) return isContinuation(text[1]) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) return isContinuation(text[1]) && isContinuation(text[2]) ? 3 : 0;
  return 0;
}

// Copies `text` into `out` (room for twice its length and a NUL), mending
// every byte that starts no valid sequence.
void mend(const unsigned char* text, unsigned char* out) {
  while (*text != '\0') {
    const size_t valid = validSequenceAt(text);
    if (valid != 0) {
      memcpy(out, text, valid);
      out += valid;
      text += valid;
    } else {
      *out++ = static_cast<unsigned char>(0xC0 | (*text >> 6));
      *out++ = static_cast<unsigned char>(0x80 | (*text & 0x3F));
      ++text;
    }
  }
  *out = '\0';
}

}  // namespace

bool isModifiedUtf8(const char* text) noexcept {
  const unsigned char* at = reinterpret_cast<const unsigned char*>(text);
  while (*at != '\0') {
    const size_t valid = validSequenceAt(at);
    if (valid == 0) return false;
    at += valid;
  }
  return true;
}

jstring makeJavaString(JNIEnv* env, const char* text) noexcept {
  if (isModifiedUtf8(text)) return env->NewStringUTF(text);
  const size_t length = strlen(text);
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
  if (length < kStackTextSize) {
    unsigned char mended[2 * kStackTextSize + 1];
    mend(bytes, mended);
    return env->NewStringUTF(reinterpret_cast<const char*>(mended));
  }
  const std::unique_ptr<unsigned char[]> mended(new (std::nothrow) unsigned char[2 * length + 1]);
  if (mended == nullptr) {
    // As when the VM itself cannot make the string: null, with the VM's
    // out-of-memory error pending.
    jclass outOfMemory = env->FindClass("java/lang/OutOfMemoryError");
    if (outOfMemory != nullptr) env->ThrowNew(outOfMemory, "makeJavaString");
    return nullptr;
  }
  mend(bytes, mended.get());
  return env->NewStringUTF(reinterpret_cast<const char*>(mended.get()));
}

}  // namespace orvalex
