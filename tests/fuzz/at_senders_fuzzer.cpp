// SPDX-License-Identifier: Apache-2.0
// The exported AT senders over the AT channel stand-in, with any modem
// answer and any caller buffer length: the result code the answer calls
// for, and in the caller's buffer exactly the text the senders promise
// (singleline: the first kept line; multiline: the kept lines one after
// another; both cut to the buffer, always ended) and nothing written past
// it; numeric: the first kept line's leading number held to the int range.
//
// Input: one byte choosing sender and command, two bytes of buffer length
// (a signed 16-bit number), then the modem's answer.

#include <atchannel.h>
#include <errno.h>
#include <limits.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tests/fuzz/at_wire.h"
#include "modem/channel.h"
#include "orvalex/modem.h"
#include "tests/fuzz/scratch_root.h"

// The modem channel is open: each input's channel is the scripted modem's.
// A channel the AT library reports closed must be marked closed.
namespace {
bool gReportedClosed = false;
}
extern "C" int isCpchannelInitialized(void) { return 1; }
extern "C" int atInitCpChannel(void) { return 1; }
namespace orvalex::modem {
unsigned channelOpening() noexcept { return 1; }
void channelReportedClosed(unsigned opening) noexcept { gReportedClosed = opening == 1; }
}  // namespace orvalex::modem

// The senders wait 10 ms before each command; the run skips that wait so
// that it tries inputs at the channel's pace. Every other sleep sleeps.
extern "C" int nanosleep(const struct timespec* request, struct timespec* remaining) {
  if (request != nullptr && request->tv_sec == 0 && request->tv_nsec == 10 * 1000 * 1000) return 0;
  return static_cast<int>(syscall(SYS_nanosleep, request, remaining));
}

namespace {

using orvalex::fuzz::fail;
using orvalex::fuzz::Keep;
using orvalex::fuzz::Outcome;

struct Command {
  const char* text;
  const char* prefix;
};
constexpr Command kCommands[] = {
    {"AT^SIMLESS?", "^SIMLESS:"}, {"AT+XSIMSTATE?", "+X"}, {"AT+CGSN", ""}, {"AT^FDAC?", "^FDAC:"}};
enum class Sender { Plain, Singleline, Multiline, Numeric };

constexpr unsigned char kUntouched = 0xa5;
constexpr int kDefaultNumber = 0x5a5a5a5a;

// strtol's reading of a leading number (white space, a sign, digits),
// held to the int range.
int leadingNumber(std::string_view text) {
  size_t at = text.find_first_not_of(" \t\n\v\f\r");
  if (at == std::string_view::npos) return 0;
  const bool negative = text[at] == '-';
  if (text[at] == '-' || text[at] == '+') ++at;
  long long value = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    value = std::min<long long>(value * 10 + (text[at] - '0'), 1LL << 40);
  }
  value = negative ? -value : value;
  return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

// The code and the text (or number) the sender must give for `outcome`.
struct Expected {
  AtResult code;
  std::string text;
  int number = kDefaultNumber;
};

Expected expectedOf(Sender sender, const Outcome& outcome, int length) {
  if (outcome.result < 0 || outcome.success == 0) return {AT_RESULT_COMMAND_FAILED, ""};
  if (sender == Sender::Plain) return {AT_RESULT_OK, ""};
  if (outcome.lines.empty()) return {AT_RESULT_NO_RESPONSE, ""};
  if (sender == Sender::Numeric) return {AT_RESULT_OK, "", leadingNumber(outcome.lines[0])};
  std::string text = outcome.lines[0];
  if (sender == Sender::Multiline) {
    for (size_t i = 1; i < outcome.lines.size(); ++i) text += outcome.lines[i];
  }
  if (length >= 1) text.resize(std::min(text.size(), static_cast<size_t>(length - 1)));
  return {AT_RESULT_OK, text};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (input.size() < 3) return 0;
  const unsigned char choice = static_cast<unsigned char>(input[0]);
  const Sender sender = static_cast<Sender>(choice & 3);
  const Command command = kCommands[(choice >> 2) & 3];
  const int length = static_cast<int16_t>(static_cast<uint16_t>(static_cast<unsigned char>(input[1]) |
                                                                static_cast<unsigned char>(input[2]) << 8));
  const std::string_view answer = input.substr(3);

  // The buffer is exactly as long as the caller says, so that the
  // sanitizer sees any byte written past it; a length below 1 gets a buffer
  // of one byte that must stay untouched.
  const size_t room = length >= 1 ? static_cast<size_t>(length) : 1;
  const std::unique_ptr<char[]> buffer(new char[room]);
  memset(buffer.get(), kUntouched, room);
  int number = kDefaultNumber;

  AtResult code;
  gReportedClosed = false;
  {
    orvalex::fuzz::ScriptedModem modem({}, answer);
    switch (sender) {
      case Sender::Plain:
        code = send_at_command(command.text);
        break;
      case Sender::Singleline:
        code = send_at_command_singleline(command.text, command.prefix, buffer.get(), length);
        break;
      case Sender::Multiline:
        code = send_at_command_multiline(command.text, command.prefix, buffer.get(), length);
        break;
      case Sender::Numeric:
        code = send_at_command_numeric(command.text, &number);
        break;
    }
  }

  const Keep keep = sender == Sender::Numeric ? Keep::All
                    : sender == Sender::Plain ? Keep::None
                                              : Keep::Prefixed;
  const Outcome outcome = orvalex::fuzz::documentedOutcome(answer, command.text, keep, command.prefix);
  const Expected expected = expectedOf(sender, outcome, length);
  if (code != expected.code) fail("the sender's result differs from the answer's:", input);
  if (number != expected.number) fail("the number read differs from the line's:", input);
  if (gReportedClosed != (outcome.result == AT_ERROR_CHANNEL_CLOSED)) {
    fail(gReportedClosed ? "an open channel was marked closed:" : "a closed channel was not marked closed:",
         input);
  }

  const bool fills = (sender == Sender::Singleline || sender == Sender::Multiline) && code == AT_RESULT_OK;
  if (fills && length >= 1) {
    const std::string_view written(buffer.get(), strnlen(buffer.get(), room));
    if (written.size() == room) fail("the buffer was not ended:", input);
    if (written != expected.text) fail("the buffer holds another text than the answer's:", input);
  } else {
    for (size_t i = 0; i < room; ++i) {
      if (static_cast<unsigned char>(buffer[i]) != kUntouched)
        fail("a buffer was written it should not be:", input);
    }
  }
  return 0;
}
