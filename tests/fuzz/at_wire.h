// SPDX-License-Identifier: Apache-2.0
// What the AT fuzz targets share: the wire rules, read independently of the
// AT channel stand-in, and a scripted modem at the other end of a socket
// pair.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvalex::fuzz {

// Which answer lines a call keeps: none, those that begin with the prefix,
// or all.
enum class Keep { None, Prefixed, All };

// What one command gave: the call's result (0 when answered, else an
// AT_ERROR_* code) and, when answered, the final result code and the lines
// kept.
struct Outcome {
  int result = 0;
  int success = 0;
  std::string final;
  std::vector<std::string> lines;
  bool operator==(const Outcome&) const = default;
};

// The wire rules: the answer's lines end at CR or LF, empty ones count for
// nothing, a line longer than kLineCut bytes is cut; until the echo of the
// command has come, a line equal to the command is that echo and is
// dropped, and with `echoRequired` every other line too; then the first final
// result code ends the command (OK, CONNECT as success; ERROR,
// +CME ERROR:, +CMS ERROR:, NO CARRIER, NO ANSWER, NO DIALTONE, BUSY as
// failure); the lines before it are kept as `keep` says, each up to its
// first zero byte as a C text ends, while they hold no more than
// kKeptBytesMax bytes together. A modem that hangs up before a final result
// code fails the command with AT_ERROR_CHANNEL_CLOSED.
inline constexpr size_t kLineCut = 65536;
inline constexpr size_t kKeptBytesMax = 1 << 20;
Outcome documentedOutcome(std::string_view answer, const std::string& command, Keep keep,
                          std::string_view prefix, bool echoRequired = true);

// A modem on a fresh socket pair whose other end the AT channel holds:
// `early` is sent at once, before any command; `answer` when the command
// has arrived, followed by a hang-up. The channel is open while the object
// lives.
class ScriptedModem {
 public:
  ScriptedModem(std::string_view early, std::string_view answer);
  ~ScriptedModem();
  ScriptedModem(const ScriptedModem&) = delete;
  ScriptedModem& operator=(const ScriptedModem&) = delete;

  // Waits until the answer is out; returns the bytes the modem received.
  std::string received();

 private:
  int modem_ = -1;
  bool finished_ = false;
  std::string received_;
};

}  // namespace orvalex::fuzz
