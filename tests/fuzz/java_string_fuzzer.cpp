// SPDX-License-Identifier: Apache-2.0
// makeJavaString against what the VM demands: whatever bytes a device gives,
// NewStringUTF receives valid modified UTF-8; a valid text reaches it byte
// for byte; a well-formed four-byte sequence of standard UTF-8 reaches it as
// its character's surrogate pair; every other byte reaches it as the
// character of the same value. Checked with a reading of the bytes of its
// own, not the library's: code points decoded and encoded again.

#include <jni.h>
#include <stddef.h>
#include <stdint.h>

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "tests/fuzz/fuzz_check.h"
#include "jni/java_string.h"

namespace {

using orvalex::fuzz::fail;

// The bytes NewStringUTF was last given.
std::string gReceived;
int gMade = 0;

jstring newStringUtf(JNIEnv*, const char* text) {
  gReceived = text;
  ++gMade;
  return reinterpret_cast<jstring>(&gReceived);
}

// Length of the modified UTF-8 sequence that starts at `at`, 0 when none
// does: 01..7F alone, C0..DF with one and E0..EF with two 10xxxxxx bytes.
size_t sequenceAt(std::string_view text, size_t at) {
  const unsigned char lead = static_cast<unsigned char>(text[at]);
  size_t length = 0;
  if (lead >= 0x01 && lead <= 0x7F) length = 1;
  if (lead >= 0xC0 && lead <= 0xDF) length = 2;
  if (lead >= 0xE0 && lead <= 0xEF) length = 3;
  if (length == 0 || at + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((static_cast<unsigned char>(text[at + k]) & 0xC0) != 0x80) return 0;
  }
  return length;
}

bool isValid(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    const size_t length = sequenceAt(text, at);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

// The code point of the standard UTF-8 four-byte sequence at `at`: one
// from U+10000 to U+10FFFF, written in no fewer bytes; none otherwise.
std::optional<uint32_t> supplementaryAt(std::string_view text, size_t at) {
  if (at + 4 > text.size()) return std::nullopt;
  const auto byte = [&](size_t k) { return static_cast<uint32_t>(static_cast<unsigned char>(text[at + k])); };
  if ((byte(0) & 0xF8) != 0xF0) return std::nullopt;
  for (size_t k = 1; k < 4; ++k) {
    if ((byte(k) & 0xC0) != 0x80) return std::nullopt;
  }
  const uint32_t code =
      ((byte(0) & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
  if (code < 0x10000 || code > 0x10FFFF) return std::nullopt;
  return code;
}

void appendThreeByteForm(std::string& out, uint32_t unit) {
  out += static_cast<char>(0xE0 | (unit >> 12));
  out += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
  out += static_cast<char>(0x80 | (unit & 0x3F));
}

// What the VM must receive for `device`: each valid sequence as it is, each
// well-formed four-byte sequence as the UTF-16 surrogate pair of its code
// point, each other byte as the two-byte form of the character of its value.
std::string expectedFor(std::string_view device) {
  std::string out;
  for (size_t at = 0; at < device.size();) {
    const size_t length = sequenceAt(device, at);
    const std::optional<uint32_t> supplementary = supplementaryAt(device, at);
    if (length != 0) {
      out.append(device.substr(at, length));
      at += length;
    } else if (supplementary) {
      const uint32_t offset = *supplementary - 0x10000;
      appendThreeByteForm(out, 0xD800 + (offset >> 10));
      appendThreeByteForm(out, 0xDC00 + (offset & 0x3FF));
      at += 4;
    } else {
      const unsigned char byte = static_cast<unsigned char>(device[at]);
      out += static_cast<char>(0xC0 | (byte >> 6));
      out += static_cast<char>(0x80 | (byte & 0x3F));
      ++at;
    }
  }
  return out;
}

// The function table's type is named differently by the JDK's jni.h and the
// handset's; the target builds with both.
using FunctionTable = std::remove_const_t<std::remove_pointer_t<decltype(JNIEnv::functions)>>;

JNIEnv* fakeEnv() {
  static FunctionTable functions = [] {
    FunctionTable table{};
    table.NewStringUTF = newStringUtf;
    return table;
  }();
  static JNIEnv env{&functions};
  return &env;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A C text ends at its first zero byte, as the library's do.
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string device(input.c_str());
  gMade = 0;
  if (orvalex::makeJavaString(fakeEnv(), device.c_str()) == nullptr) fail("no string for", device);
  if (gMade != 1) fail("NewStringUTF not called exactly once for", device);
  if (!isValid(gReceived)) fail("NewStringUTF got bytes that are not modified UTF-8 for", device);
  if (orvalex::isModifiedUtf8(device.c_str()) != isValid(device)) fail("isModifiedUtf8 misjudges", device);
  if (isValid(device) && gReceived != device) fail("a valid text was changed:", device);
  if (gReceived != expectedFor(device)) fail("mended differently from the byte-for-character rule:", device);
  return 0;
}
