// SPDX-License-Identifier: Apache-2.0
// The modem simulator's state file, fault rules and command parser, with
// any input: nothing crashes or throws, and what the simulator puts on the
// wire for a command (its echo, then the answer) reads back through the AT
// channel's wire rules (at_wire.h) as that answer, whenever the answer is
// one those rules can carry (echo on, verbose result codes, lines free of
// line ends and zero bytes that do not read as a final result code).
//
// Input: the state file, a line "--", then command lines each ended by CR;
// a line "!RULE" is a fault rule for the command after it.

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <string_view>

#include "tests/fuzz/at_wire.h"
#include "simulator/modem/faults.h"
#include "simulator/modem/modem.h"
#include "tests/fuzz/scratch_root.h"

namespace {

using orvalex::fuzz::fail;

orvalex::fuzz::ScratchRoot& root() {
  static orvalex::fuzz::ScratchRoot scratch;
  return scratch;
}

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool readsAsFinal(std::string_view line) {
  return line == "OK" || line == "CONNECT" || startsWith(line, "CONNECT ") || line == "ERROR" ||
         startsWith(line, "+CME ERROR:") || startsWith(line, "+CMS ERROR:") || line == "NO CARRIER" ||
         line == "NO ANSWER" || line == "NO DIALTONE" || line == "BUSY";
}

bool isCarried(std::string_view line) {
  return !line.empty() && line.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// Whether the channel's rules can carry `answer` unchanged.
bool channelCarries(const orvalex::sim::Answer& answer) {
  if (answer.rawOnly || answer.final.empty() || !isCarried(answer.final) || !readsAsFinal(answer.final))
    return false;
  for (const std::string& line : answer.lines) {
    if (!isCarried(line) || readsAsFinal(line)) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find("\n--\n");
  const std::string_view state = input.substr(0, split);
  const std::string_view commands =
      split == std::string_view::npos ? std::string_view() : input.substr(split + 4);

  root().write("/.sim/modem.state", state);
  orvalex::sim::Modem modem;
  std::string error;
  if (!modem.load(root().host("/.sim/modem.state"), std::string(state), error)) {
    if (error.empty()) fail("a state file was refused without a reason:", state);
    modem = orvalex::sim::Modem();
  }

  bool faulted = false;
  orvalex::sim::FaultRule rule;
  size_t start = 0;
  while (start < commands.size()) {
    const size_t end = std::min(commands.find('\r', start), commands.size());
    const std::string line(commands.substr(start, end - start));
    start = end + 1;
    if (!line.empty() && line[0] == '!') {
      faulted = orvalex::sim::parseFaultRule(line.substr(1), rule, error);
      continue;
    }
    const bool matched = faulted && rule.matches(line);
    faulted = false;
    // As the simulator answers: the echo of the line in the setting before
    // the command, then the rule's answer or the modem's own.
    const bool echoed = modem.echo() && !(matched && rule.action == orvalex::sim::FaultRule::Action::NoEcho);
    const bool ownAnswer = !matched || rule.keepsOwnAnswer();
    const orvalex::sim::Answer answer = ownAnswer ? modem.execute(line) : rule.answer();
    // The library's channel takes only answers after an echo, and sends no
    // line ends or zero bytes in a command; a flood is no answer.
    const bool readable =
        echoed && isCarried(line) && !(matched && rule.action == orvalex::sim::FaultRule::Action::Flood);
    // The answer goes out in the settings the command leaves (ATV0 answers in numeric form).
    const bool verbose = modem.format(orvalex::sim::finalOnly("OK")) == "\r\nOK\r\n";
    if (!readable || !verbose || !channelCarries(answer)) continue;
    const orvalex::fuzz::Outcome read = orvalex::fuzz::documentedOutcome(line + "\r" + modem.format(answer),
                                                                         line, orvalex::fuzz::Keep::All, "");
    if (read.result != 0 || read.final != answer.final || read.lines != answer.lines) {
      fail("the simulator's answer does not read back through the wire rules:",
           line + " -> " + modem.format(answer));
    }
  }
  return 0;
}
