// SPDX-License-Identifier: Apache-2.0
// The property stand-in's reading of system/build.prop, against the rules of
// docs/handset-formats.md read independently: lines name=value, '#' starts a
// comment line, blanks around name and value dropped, a later line wins, a
// value longer than PROPERTY_VALUE_MAX - 1 bytes or a line longer than
// kLineMax (or holding a zero byte) ignored, and the caller's default for an
// unset or empty property.
//
// Input: the key up to the first LF, then the file.

#include <cutils/properties.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <optional>
#include <string>
#include <string_view>

#include "tests/fuzz/scratch_root.h"

namespace {

using orvalex::fuzz::fail;

constexpr size_t kLineMax = 1024;  // bytes of a line with its LF
constexpr char kDefault[] = "fallback";

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::optional<std::string> documentedValue(std::string_view file, std::string_view key) {
  std::optional<std::string> value;
  size_t start = 0;
  while (start < file.size()) {
    const size_t newline = file.find('\n', start);
    const size_t end = newline == std::string_view::npos ? file.size() : newline + 1;
    const std::string_view whole = file.substr(start, end - start);
    start = end;
    if (whole.size() > kLineMax || whole.find('\0') != std::string_view::npos) continue;
    const std::string_view line = trimmed(whole);
    if (line.empty() || line.front() == '#') continue;
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos || trimmed(line.substr(0, equals)) != key) continue;
    const std::string_view text = trimmed(line.substr(equals + 1));
    if (text.size() >= PROPERTY_VALUE_MAX) continue;
    value = std::string(text);
  }
  return value;
}

orvalex::fuzz::ScratchRoot& root() {
  static orvalex::fuzz::ScratchRoot scratch;
  return scratch;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find('\n');
  if (split == std::string_view::npos) return 0;
  const std::string key(input.substr(0, split).substr(0, input.substr(0, split).find('\0')));
  const std::string_view file = input.substr(split + 1);
  root().write("/system/build.prop", file);

  const std::optional<std::string> found = documentedValue(file, key);
  const std::string expected = found && !found->empty() ? *found : kDefault;

  char value[PROPERTY_VALUE_MAX + 8];
  memset(value, 0x5a, sizeof value);
  const int length = property_get(key.c_str(), value, kDefault);
  if (memchr(value, '\0', PROPERTY_VALUE_MAX) == nullptr)
    fail("value not ended within its buffer for", input);
  for (size_t i = PROPERTY_VALUE_MAX; i < sizeof value; ++i) {
    if (value[i] != 0x5a) fail("written past PROPERTY_VALUE_MAX for", input);
  }
  if (length < 0 || static_cast<size_t>(length) != strlen(value))
    fail("length is not the value's for", input);
  if (expected != value) fail("value differs from the documented rules for", input);
  return 0;
}
