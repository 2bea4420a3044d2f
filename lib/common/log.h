// The library's log lines. Every line goes to the Android log through
// __android_log_print, with the priorities of <android/log.h>.
#pragma once

#include <android/log.h>

namespace orvalex {

// The tag of every line, except those of the modem channel and the AT
// senders.
inline constexpr const char kLogTag[] = "OEMINFO";

// The modem channel and the AT senders log without a tag: they pass a null
// tag pointer.
inline constexpr const char* kNoTag = nullptr;

// Logs a text at error priority under the library's tag. The text is data,
// never a format: a per-cent sign in it is printed as it is.
inline void logErrorText(const char* text) noexcept {
  __android_log_print(ANDROID_LOG_ERROR, kLogTag, "%s", text);
}

}  // namespace orvalex
