// SPDX-License-Identifier: Apache-2.0
// The AT channel stand-in against the wire rules (at_wire.h), read
// independently: a command goes out as its text and CR, what the modem sent
// before it is discarded, and the answer gives the result, the final result
// code and the lines the call keeps that the rules give; the handshake
// takes its answer with or without an echo.
//
// Input: one byte choosing command, call and prefix (bit 6: the handshake
// instead), one byte P, P bytes the modem sends before the command, then
// its answer.

#include <atchannel.h>
#include <stddef.h>
#include <stdint.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "tests/fuzz/at_wire.h"
#include "tests/fuzz/scratch_root.h"

namespace {

using orvalex::fuzz::fail;
using orvalex::fuzz::Keep;
using orvalex::fuzz::Outcome;

constexpr const char* kCommands[] = {"AT^SIMLESS?", "AT+XCELLINFO?", "AT", "ATE1Q0V1"};
constexpr const char kHandshake[] = "ATE1Q0V1";
constexpr const char* kPrefixes[] = {"^SIMLESS:", "+XCELLINFO:", "", "+"};
enum class Call { Plain, Singleline, Multiline, Numeric };

Keep keptBy(Call call) {
  if (call == Call::Plain) return Keep::None;
  return call == Call::Numeric ? Keep::All : Keep::Prefixed;
}

int send(Call call, const char* command, const char* prefix, ATResponse** response) {
  switch (call) {
    case Call::Plain:
      return at_send_command(command, response);
    case Call::Singleline:
      return at_send_command_singleline(command, prefix, response);
    case Call::Multiline:
      return at_send_command_multiline(command, prefix, response);
    case Call::Numeric:
      return at_send_command_numeric(command, response);
  }
  return AT_ERROR_GENERIC;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (input.size() < 2) return 0;
  const unsigned char choice = static_cast<unsigned char>(input[0]);
  const std::string command = kCommands[choice & 3];
  const Call call = static_cast<Call>((choice >> 2) & 3);
  const char* prefix = kPrefixes[(choice >> 4) & 3];
  const size_t earlySize = std::min<size_t>(static_cast<unsigned char>(input[1]), input.size() - 2);
  const std::string_view answer = input.substr(2 + earlySize);

  orvalex::fuzz::ScriptedModem modem(input.substr(2, earlySize), answer);
  if ((choice & 0x40) != 0) {
    const int result = at_handshake();
    if (modem.received() != std::string(kHandshake) + '\r') fail("the handshake went out otherwise:", input);
    const Outcome read = orvalex::fuzz::documentedOutcome(answer, kHandshake, Keep::None, "", false);
    const int expected = read.result < 0 ? read.result : read.success != 0 ? 0 : AT_ERROR_GENERIC;
    if (result != expected) fail("the handshake read its answer otherwise than the wire rules:", input);
    return 0;
  }
  ATResponse* response = nullptr;
  Outcome got;
  got.result = send(call, command.c_str(), prefix, &response);
  if (response != nullptr) {
    got.success = response->success;
    got.final = response->finalResponse != nullptr ? response->finalResponse : "(null)";
    for (const ATLine* line = response->p_intermediates; line != nullptr; line = line->p_next) {
      got.lines.push_back(line->line != nullptr ? line->line : "(null)");
    }
  }
  const bool recordMatchesResult = (got.result < 0) == (response == nullptr);
  at_response_free(response);

  if (modem.received() != command + '\r') fail("the command went out otherwise:", modem.received());
  if (!recordMatchesResult) fail("a record came with a failure, or none with an answer:", input);
  if (got.result > 0) got.result = 0;
  if (!(got == orvalex::fuzz::documentedOutcome(answer, command, keptBy(call), prefix))) {
    fail("answer read otherwise than the wire rules:", input);
  }
  return 0;
}
