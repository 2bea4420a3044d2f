// SPDX-License-Identifier: Apache-2.0
// What the fuzz targets' checks share: stopping a run on a finding, and
// reading numbers as the documented rules read them. Free of the host's
// scratch root, so that a target that needs no files builds for the handset
// too (Android.bp).
#pragma once

#include <stdint.h>

#include <string>
#include <string_view>

namespace orvalex::fuzz {

// Stops the run with a message naming what went wrong: libFuzzer keeps the
// input that led here as a crash.
[[noreturn]] void fail(const char* what, std::string_view detail = {});

// The bytes as a short printable text for a failure message.
std::string shown(std::string_view bytes);

// Whether `word` is decimal digits after an optional sign, within
// [low, high]; its value in `value`. Leading zeros count for nothing.
bool isDecimalInt(std::string_view word, int64_t low, int64_t high, int64_t& value);

}  // namespace orvalex::fuzz
