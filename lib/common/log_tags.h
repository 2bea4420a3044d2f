// Log tags of the library. Lines go to the Android log through
// __android_log_print with the priorities of <android/log.h>.
#pragma once

namespace orvalex {

// The tag of every line, except those of the modem channel and the AT
// senders, which log without a tag (a null tag pointer).
inline constexpr const char kLogTag[] = "OEMINFO";

}  // namespace orvalex
