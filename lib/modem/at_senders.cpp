// SPDX-License-Identifier: Apache-2.0
// The four exported AT senders: each opens the channel when it is closed,
// waits 10 ms, sends one command through the AT channel library and hands
// the answer back in the form its callers need. A command on which the
// library reports the channel closed marks it closed for the next one.
// No LOG_TAG: the senders log untagged, with a null tag.

#include "modem/at_senders.h"

#include <android-base/macros.h>
#include <atchannel.h>
#include <errno.h>
#include <limits.h>
#include <log/log.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "modem/channel.h"
#include "orvalex/modem.h"

namespace {

// Every command waits this long before it goes out.
constexpr long kCommandSpacingUs = 10000;

// Releases the channel library's response record exactly once: on leaving
// scope, or earlier through release().
class ScopedResponse {
 public:
  ScopedResponse() = default;
  ~ScopedResponse() { release(); }
  ScopedResponse(const ScopedResponse&) = delete;
  ScopedResponse& operator=(const ScopedResponse&) = delete;

  ATResponse** out() { return &response_; }
  const ATResponse* get() const { return response_; }
  void release() {
    at_response_free(response_);
    response_ = nullptr;
  }

 private:
  ATResponse* response_ = nullptr;
};

// The full wait before every command, also when a signal interrupts it.
void waitBeforeCommand() {
  struct timespec remaining = {0, kCommandSpacingUs * 1000L};
  (void)TEMP_FAILURE_RETRY(nanosleep(&remaining, &remaining));
}

// The frame of every sender: the channel is open (opened now if need be),
// and the command may go after its wait.
bool channelReady() {
  if (isCpchannelInitialized() == 0 && atInitCpChannel() != 1) {
    ALOGE("atInitCpChannel failed.\n");
    return false;
  }
  waitBeforeCommand();
  return true;
}

// Makes one library call on the open channel. A channel that the library
// reports closed is marked closed, so that the next sender opens it again.
template <typename Send>
int sendOnChannel(Send&& send) {
  const unsigned opening = orvalex::modem::channelOpening();
  const int called = send();
  if (called == AT_ERROR_CHANNEL_CLOSED) orvalex::modem::channelReportedClosed(opening);
  return called;
}

// Whether the call answered with a success; logs the failure otherwise.
bool succeeded(const char* command, int called, const ScopedResponse& response) {
  if (called >= 0 && response.get() != nullptr && response.get()->success != 0) return true;
  ALOGE("AT command(%s) failed err: %d\n", command, called);
  return false;
}

const ATLine* firstLineWithText(const ScopedResponse& response) {
  const ATLine* first = response.get()->p_intermediates;
  return (first != nullptr && first->line != nullptr) ? first : nullptr;
}

// Appends `text` at buf[at], never writing past buf[size - 1], and ends
// with a NUL; returns the NUL's position, where the next text goes.
size_t appendBounded(char* buf, size_t at, size_t size, const char* text) {
  while (at + 1 < size && *text != '\0') buf[at++] = *text++;
  buf[at] = '\0';
  return at;
}

// atoi's reading of a number, with values beyond the int range held at
// its ends.
int leadingNumber(const char* text) {
  const long value = strtol(text, nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

}  // namespace

extern "C" AtResult send_at_command(const char* command) {
  if (!channelReady()) return AT_RESULT_CHANNEL_FAILED;
  ScopedResponse response;
  const int called = sendOnChannel([&] { return at_send_command(command, response.out()); });
  if (!succeeded(command, called, response)) return AT_RESULT_COMMAND_FAILED;
  return AT_RESULT_OK;
}

extern "C" AtResult send_at_command_singleline(const char* command, const char* responsePrefix, char* buf,
                                               int len) {
  ALOGE("send_at_command_singleline command=%s,responsePrefix=%s.\n", command, responsePrefix);
  if (!channelReady()) return AT_RESULT_CHANNEL_FAILED;
  ALOGE("send_at_command_singleline step 1\n");
  ScopedResponse response;
  const int called =
      sendOnChannel([&] { return at_send_command_singleline(command, responsePrefix, response.out()); });
  ALOGE("send_at_command_singleline step 2\n");
  if (!succeeded(command, called, response)) return AT_RESULT_COMMAND_FAILED;
  ALOGE("send_at_command_singleline step 3\n");
  const ATLine* line = firstLineWithText(response);
  if (line == nullptr) {
    ALOGE("AT command(%s) no response string", command);
    return AT_RESULT_NO_RESPONSE;
  }
  ALOGE("send_at_command_singleline step 4\n");
  // A buffer of less than one byte has no room even for the NUL.
  if (buf != nullptr && len >= 1) {
    strncpy(buf, line->line, static_cast<size_t>(len));
    buf[len - 1] = '\0';
  }
  ALOGE("send_at_command_singleline step 5\n");
  response.release();
  ALOGE("send_at_command_singleline step 6\n");
  return AT_RESULT_OK;
}

extern "C" AtResult send_at_command_multiline(const char* command, const char* responsePrefix, char* buf,
                                              int len) {
  if (!channelReady()) return AT_RESULT_CHANNEL_FAILED;
  ScopedResponse response;
  const int called =
      sendOnChannel([&] { return at_send_command_multiline(command, responsePrefix, response.out()); });
  if (!succeeded(command, called, response)) return AT_RESULT_COMMAND_FAILED;
  const ATLine* line = firstLineWithText(response);
  if (line == nullptr) {
    ALOGE("AT command(%s) no response string\n", command);
    return AT_RESULT_NO_RESPONSE;
  }
  if (buf != nullptr && len >= 1) {
    const size_t size = static_cast<size_t>(len);
    size_t at = 0;
    for (; line != nullptr; line = line->p_next) {
      if (line->line != nullptr) at = appendBounded(buf, at, size, line->line);
    }
  }
  return AT_RESULT_OK;
}

extern "C" AtResult send_at_command_numeric(const char* command, int* out) {
  if (!channelReady()) return AT_RESULT_CHANNEL_FAILED;
  ScopedResponse response;
  const int called = sendOnChannel([&] { return at_send_command_numeric(command, response.out()); });
  if (!succeeded(command, called, response)) return AT_RESULT_COMMAND_FAILED;
  const ATLine* line = firstLineWithText(response);
  if (line == nullptr) {
    ALOGE("AT command(%s) no response string\n", command);
    return AT_RESULT_NO_RESPONSE;
  }
  if (out != nullptr) *out = leadingNumber(line->line);
  return AT_RESULT_OK;
}
