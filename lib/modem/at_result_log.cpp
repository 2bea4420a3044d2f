// SPDX-License-Identifier: Apache-2.0
// logAtResult: the one line a modem query logs for its sender's result,
// under the library's tag (the senders themselves log untagged).

#define LOG_TAG "OEMINFO"

#include <log/log.h>

#include "modem/at_senders.h"

namespace orvalex::modem {

void logAtResult(AtResult code, const char* response) noexcept {
  switch (code) {
    case AT_RESULT_OK:
      // The response is data: a per-cent sign in it is never a conversion.
      ALOGE("%s", response != nullptr ? response : "");
      break;
    case AT_RESULT_CHANNEL_FAILED:
      ALOGE("CP channel not initialized and init failed");
      break;
    case AT_RESULT_COMMAND_FAILED:
      ALOGE("SND AT CMD failed");
      break;
    case AT_RESULT_NO_RESPONSE:
      ALOGE("SND AT CMD success but no response");
      break;
    default:
      ALOGE("Unknown error!");
  }
}

}  // namespace orvalex::modem
