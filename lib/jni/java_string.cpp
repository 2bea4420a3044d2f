// SPDX-License-Identifier: Apache-2.0
// makeJavaString: device bytes as a Java string that every VM accepts.
//
// NewStringUTF takes modified UTF-8. ART with CheckJNI aborts the process on
// bytes that are not valid modified UTF-8, and erased NV items (0xFF),
// binary kernel files and noisy modem lines are exactly that. So every valid
// sequence is passed on byte for byte; a well-formed four-byte sequence of
// standard UTF-8 (a character beyond U+FFFF) becomes its surrogate pair,
// two three-byte forms, which is how modified UTF-8 writes that character;
// and every byte that is part of neither becomes the character of the same
// value (U+0080..U+00FF) in its two-byte form. OpenJDK and ART then make
// the same String of it.

#include "jni/java_string.h"

#include <string.h>

#include <memory>
#include <new>

#include "jni/scoped_jni.h"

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

// Whether `text` starts a well-formed four-byte sequence of standard UTF-8:
// F0..F4 and three continuation bytes, neither overlong (F0 80..8F) nor
// beyond U+10FFFF (F4 90..BF, F5..F7).
bool isFourByteSequenceAt(const unsigned char* text) {
  const unsigned char lead = text[0];
  if (lead < 0xF0 || lead > 0xF4) return false;
  const unsigned char lowest = lead == 0xF0 ? 0x90 : 0x80;
  const unsigned char highest = lead == 0xF4 ? 0x8F : 0xBF;
  return text[1] >= lowest && text[1] <= highest && isContinuation(text[2]) && isContinuation(text[3]);
}

// The three-byte form of one UTF-16 unit.
unsigned char* putThreeByteForm(unsigned unit, unsigned char* out) {
  *out++ = static_cast<unsigned char>(0xE0 | (unit >> 12));
  *out++ = static_cast<unsigned char>(0x80 | ((unit >> 6) & 0x3F));
  *out++ = static_cast<unsigned char>(0x80 | (unit & 0x3F));
  return out;
}

// The character of a well-formed four-byte sequence as its surrogate pair.
unsigned char* putSurrogatePair(const unsigned char* text, unsigned char* out) {
  constexpr unsigned kFirstSupplementary = 0x10000;
  constexpr unsigned kHighSurrogate = 0xD800;
  constexpr unsigned kLowSurrogate = 0xDC00;
  const unsigned character =
      (static_cast<unsigned>(text[0] & 0x07) << 18) | (static_cast<unsigned>(text[1] & 0x3F) << 12) |
      (static_cast<unsigned>(text[2] & 0x3F) << 6) | static_cast<unsigned>(text[3] & 0x3F);
  const unsigned offset = character - kFirstSupplementary;
  out = putThreeByteForm(kHighSurrogate | (offset >> 10), out);
  return putThreeByteForm(kLowSurrogate | (offset & 0x3FF), out);
}

// Copies `text` into `out` (room for twice its length and a NUL: no mended
// form is longer), mending every byte that starts no valid sequence.
void mend(const unsigned char* text, unsigned char* out) {
  constexpr size_t kFourByteLength = 4;
  while (*text != '\0') {
    const size_t valid = validSequenceAt(text);
    if (valid != 0) {
      memcpy(out, text, valid);
      out += valid;
      text += valid;
    } else if (isFourByteSequenceAt(text)) {
      out = putSurrogatePair(text, out);  // 6 bytes for 4
      text += kFourByteLength;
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
    const jni::ScopedLocalRef<jclass> outOfMemory(env, env->FindClass("java/lang/OutOfMemoryError"));
    if (outOfMemory.get() != nullptr) env->ThrowNew(outOfMemory.get(), "makeJavaString");
    return nullptr;
  }
  mend(bytes, mended.get());
  return env->NewStringUTF(reinterpret_cast<const char*>(mended.get()));
}

}  // namespace orvalex
