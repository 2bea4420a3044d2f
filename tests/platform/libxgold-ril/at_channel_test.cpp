// SPDX-License-Identifier: Apache-2.0
// The AT channel stand-in against the modem simulator: the wire rules, the
// lines each call keeps, each answer paired with its own command, the time
// limit against silent, late and flooding modems, one command at a time, and
// a channel that closes, or is closed by a hang-up, and opens again.

#include <atchannel.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/modem_sim.h"
#include "tests/support/test_support.h"

namespace orvalex::testing {
namespace {

std::vector<std::string> linesOf(const ATResponse* response) {
  std::vector<std::string> lines;
  for (const ATLine* line = response->p_intermediates; line != nullptr; line = line->p_next) {
    lines.push_back(line->line);
  }
  return lines;
}

// What one call gave back, the record already released.
struct Outcome {
  int result;
  bool answered;  // a record came back
  int success;
  std::string final;
  std::vector<std::string> lines;
};

template <typename Call>
Outcome call(Call&& send) {
  ATResponse* response = nullptr;
  Outcome outcome{send(&response), response != nullptr, 0, "", {}};
  if (response != nullptr) {
    outcome.success = response->success;
    outcome.final = response->finalResponse;
    outcome.lines = linesOf(response);
  }
  at_response_free(response);
  return outcome;
}

class AtChannel : public ::testing::Test {
 protected:
  void SetUp() override { setenv("ORVALEX_AT_TIMEOUT_MS", "400", 1); }
  void TearDown() override {
    at_close();
    unsetenv("ORVALEX_AT_TIMEOUT_MS");
  }

  void startModem(const std::vector<std::string>& args = {}) {
    sim = std::make_unique<ModemSim>(root.path(), args);
  }

  int openTty() const { return ::open(root.hostPath("/dev/xmd-tty6").c_str(), O_RDWR); }

  // A modem, and a channel to it after the handshake; the record starts empty.
  void openChannel(const std::vector<std::string>& args = {}) {
    if (sim == nullptr) startModem(args);
    ASSERT_EQ(0, at_open(openTty(), nullptr));
    ASSERT_EQ(0, at_handshake());
    sim->clearRecord();
  }

  Outcome numeric(const char* command) {
    return call([&](ATResponse** out) { return at_send_command_numeric(command, out); });
  }

  TempDeviceRoot root;
  std::unique_ptr<ModemSim> sim;
};

TEST_F(AtChannel, HandshakeTurnsTheEchoOnAndEndsInOk) {
  // The simulator starts with echo on, as V.250 modems do; one told to
  // start without it answers no command until the handshake, because an
  // answer counts only after the echo of its command.
  for (const char* echo : {"1", "0"}) {
    SCOPED_TRACE(std::string("echo=") + echo);
    startModem({"--set", std::string("echo=") + echo});
    ASSERT_EQ(0, at_open(openTty(), nullptr));
    const Outcome before = numeric("AT^FDAC?");
    if (echo[0] == '1') {
      EXPECT_EQ(std::vector<std::string>{"^FDAC:24"}, before.lines) << "the echo is not one of its lines";
    } else {
      EXPECT_EQ(AT_ERROR_TIMEOUT, before.result);
    }
    EXPECT_EQ(0, at_handshake());
    const Outcome plain = call([](ATResponse** out) { return at_send_command("AT", out); });
    EXPECT_EQ(0, plain.result);
    EXPECT_EQ(1, plain.success);
    EXPECT_EQ("OK", plain.final);
    EXPECT_EQ(std::vector<std::string>{"^FDAC:24"}, numeric("AT^FDAC?").lines);
    EXPECT_EQ((std::vector<std::string>{"AT^FDAC?", "ATE1Q0V1", "AT", "AT^FDAC?"}), sim->commands());
    at_close();
    sim.reset();
  }
}

TEST_F(AtChannel, EachCallKeepsItsOwnLines) {
  openChannel({"--fail", "AT+XTEST reply +XT: 1\\nnoise\\n+XT: 2"});
  const Outcome single =
      call([](ATResponse** out) { return at_send_command_singleline("AT+XTEST", "+XT:", out); });
  const Outcome multi =
      call([](ATResponse** out) { return at_send_command_multiline("AT+XTEST", "+XT:", out); });
  const Outcome all = numeric("AT+XTEST");
  const Outcome none = call([](ATResponse** out) { return at_send_command("AT+XTEST", out); });
  const std::vector<std::string> prefixed = {"+XT: 1", "+XT: 2"};
  EXPECT_EQ(prefixed, single.lines);
  EXPECT_EQ(prefixed, multi.lines);
  EXPECT_EQ((std::vector<std::string>{"+XT: 1", "noise", "+XT: 2"}), all.lines);
  EXPECT_TRUE(none.lines.empty());
  for (const Outcome& outcome : {single, multi, all, none}) {
    EXPECT_EQ(0, outcome.result);
    EXPECT_EQ(1, outcome.success);
  }
}

TEST_F(AtChannel, SuccessWithoutAKeptLineHasNoLines) {
  openChannel({"--fail", "AT+XTEST reply other"});
  const Outcome outcome =
      call([](ATResponse** out) { return at_send_command_singleline("AT+XTEST", "+XT:", out); });
  EXPECT_EQ(0, outcome.result);
  EXPECT_EQ(1, outcome.success);
  EXPECT_TRUE(outcome.lines.empty());
}

struct FinalCase {
  const char* code;
  int success;
  friend void PrintTo(const FinalCase& c, std::ostream* out) { *out << '"' << c.code << '"'; }
};

class FinalResultCodes : public AtChannel, public ::testing::WithParamInterface<FinalCase> {};

TEST_P(FinalResultCodes, EndTheCommandAsSuccessOrFailure) {
  // Line ends as modems mix them: CR LF, empty lines, a bare LF.
  openChannel({"--fail", std::string("AT+XTEST raw \\r\\n\\r\\nOKAY\\r\\n\\nline 2\\n\\r\\n") +
                             GetParam().code + "\\r\\n"});
  const Outcome outcome = numeric("AT+XTEST");
  EXPECT_EQ(0, outcome.result);
  EXPECT_EQ(GetParam().success, outcome.success);
  EXPECT_EQ(GetParam().code, outcome.final);
  EXPECT_EQ((std::vector<std::string>{"OKAY", "line 2"}), outcome.lines);
}

INSTANTIATE_TEST_SUITE_P(V250And27007, FinalResultCodes,
                         ::testing::Values(FinalCase{"OK", 1}, FinalCase{"CONNECT", 1},
                                           FinalCase{"CONNECT 9600", 1}, FinalCase{"ERROR", 0},
                                           FinalCase{"+CME ERROR: 10", 0}, FinalCase{"+CMS ERROR: 500", 0},
                                           FinalCase{"NO CARRIER", 0}, FinalCase{"NO ANSWER", 0},
                                           FinalCase{"NO DIALTONE", 0}, FinalCase{"BUSY", 0}));

TEST_F(AtChannel, SilentModemCostsATimeoutAndTheChannelGoesOn) {
  openChannel({"--fail", "AT+XTEST silent"});
  const Outcome silent = numeric("AT+XTEST");
  EXPECT_EQ(AT_ERROR_TIMEOUT, silent.result);
  EXPECT_FALSE(silent.answered);
  EXPECT_EQ(std::vector<std::string>{"^FDAC:24"}, numeric("AT^FDAC?").lines);
}

TEST_F(AtChannel, OverlongLineIsCutAndTheCommandStillEnds) {
  const std::string longLine = "+XT: " + std::string(100000, 'x');
  openChannel({"--fail", "AT+XTEST reply " + longLine});
  setenv("ORVALEX_AT_TIMEOUT_MS", "20000", 1);  // time enough for the long answer on a slow machine
  const Outcome outcome = numeric("AT+XTEST");
  EXPECT_EQ(0, outcome.result);
  EXPECT_EQ("OK", outcome.final);
  ASSERT_EQ(1u, outcome.lines.size());
  EXPECT_EQ(longLine.substr(0, 65536), outcome.lines[0]);
}

TEST_F(AtChannel, AnswerKeepsAtMostOneMebibyteOfLines) {
  // Lines of 64 KiB, a little over a mebibyte of them: the last ones are dropped.
  constexpr size_t kLineCount = 17;
  const std::string line(65536, 'y');
  std::string reply = "AT+XTEST reply ";
  for (size_t i = 0; i < kLineCount; ++i) reply += (i == 0 ? "" : "\\n") + line;
  openChannel();
  sim->setFaults(reply + "\n");
  setenv("ORVALEX_AT_TIMEOUT_MS", "20000", 1);  // time enough for the long answer on a slow machine
  const Outcome outcome = numeric("AT+XTEST");
  EXPECT_EQ(0, outcome.result);
  EXPECT_EQ("OK", outcome.final);
  EXPECT_EQ(std::vector<std::string>(16, line), outcome.lines);
}

TEST_F(AtChannel, LinesNoCommandWaitsForAreDropped) {
  openChannel({"--fail", "AT+XTEST raw \\r\\nOK\\r\\n\\r\\n+XUNSOL: 1\\r\\n",  //
               "--fail", "AT^FTXON? delay 600"});
  EXPECT_EQ(0, numeric("AT+XTEST").result);
  usleep(50000);  // the unsolicited line is in the tty by now
  EXPECT_EQ(std::vector<std::string>{"^FDAC:24"}, numeric("AT^FDAC?").lines);

  // An answer that comes after its command gave up is not the next one's.
  EXPECT_EQ(AT_ERROR_TIMEOUT, numeric("AT^FTXON?").result);
  usleep(400000);  // the late answer is in the tty by now
  EXPECT_EQ(std::vector<std::string>{"^FDAC:24"}, numeric("AT^FDAC?").lines);
}

TEST_F(AtChannel, LateAnswerIsNotTakenForTheNextCommand) {
  // The query's answer comes half-way through the next command's time.
  setenv("ORVALEX_AT_TIMEOUT_MS", "1000", 1);
  openChannel({"--fail", "AT^SIMLESS? delay 1500", "--fail", "AT^SIMLESS=1 error"});
  EXPECT_EQ(AT_ERROR_TIMEOUT, numeric("AT^SIMLESS?").result);
  const Outcome set = call([](ATResponse** out) { return at_send_command("AT^SIMLESS=1", out); });
  EXPECT_EQ(0, set.result);
  EXPECT_EQ(0, set.success) << "the modem refused it";
  EXPECT_EQ("ERROR", set.final);
  EXPECT_EQ(std::vector<std::string>{"^FDAC:24"}, numeric("AT^FDAC?").lines);
  EXPECT_EQ((std::vector<std::string>{"AT^SIMLESS?", "AT^SIMLESS=1", "AT^FDAC?"}), sim->commands());
}

TEST_F(AtChannel, AnswerWithoutTheEchoOfItsCommandIsNotTaken) {
  openChannel({"--fail", "AT^FTXON? noecho"});
  EXPECT_EQ(AT_ERROR_TIMEOUT, numeric("AT^FTXON?").result);
  EXPECT_EQ(std::vector<std::string>{"^FDAC:24"}, numeric("AT^FDAC?").lines) << "and it costs the next nothing";
}

struct FloodCase {
  const char* name;
  const char* text;  // escaped, as the fault rule gives it
  friend void PrintTo(const FloodCase& c, std::ostream* out) { *out << c.name; }
};

class FloodingModem : public AtChannel, public ::testing::WithParamInterface<FloodCase> {};

TEST_P(FloodingModem, StillGetsEachCommandItsOwnAnswer) {
  // From its answer to AT+XFLOOD on, the modem sends the text over and over
  // whenever it has nothing else to send.
  openChannel({"--fail", std::string("AT+XFLOOD flood ") + GetParam().text});
  ASSERT_EQ(0, numeric("AT+XFLOOD").result);
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(std::vector<std::string>{"^FDAC:24"}, numeric("AT^FDAC?").lines) << round;
    const Outcome refused = numeric("AT^FTXON=2");
    EXPECT_EQ(0, refused.result) << round;
    EXPECT_EQ("ERROR", refused.final) << round;
    EXPECT_TRUE(refused.lines.empty()) << round;
  }
}

INSTANTIATE_TEST_SUITE_P(Floods, FloodingModem,
                         ::testing::Values(FloodCase{"UnsolicitedLines", "\\r\\n+XNOISE: 1\\r\\n"},
                                           FloodCase{"FinalResultCodes", "\\r\\nOK\\r\\n"}),
                         [](const ::testing::TestParamInfo<FloodCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(AtChannel, TtyThatNeverRunsDryCostsEachCommandItsTimeLimitOnly) {
  std::filesystem::create_directories(root.hostPath("/dev"));
  std::filesystem::create_symlink("/dev/zero", root.hostPath("/dev/xmd-tty6"));
  ASSERT_EQ(0, at_open(openTty(), nullptr));
  EXPECT_EQ(AT_ERROR_TIMEOUT, at_handshake());
  // Neither of two threads holds the channel for the other.
  int otherResult = 0;
  std::thread other([&otherResult, this] { otherResult = numeric("AT").result; });
  EXPECT_EQ(AT_ERROR_TIMEOUT, numeric("AT").result);
  other.join();
  EXPECT_EQ(AT_ERROR_TIMEOUT, otherResult);
}

TEST_F(AtChannel, CommandsFromTwoThreadsNeverMeetOnTheWire) {
  openChannel();
  constexpr int kRounds = 40;
  auto query = [](const char* command, const char* prefix, const char* expected, int* mismatches) {
    for (int i = 0; i < kRounds; ++i) {
      const Outcome outcome =
          call([&](ATResponse** out) { return at_send_command_singleline(command, prefix, out); });
      if (outcome.result != 0 || outcome.lines != std::vector<std::string>{expected}) ++*mismatches;
    }
  };
  int transmitterMismatches = 0;
  int simlessMismatches = 0;
  std::thread transmitter(query, "AT^FTXON?", "^FTXON:", "^FTXON:0", &transmitterMismatches);
  std::thread simless(query, "AT^SIMLESS?", "^SIMLESS:", "^SIMLESS:0", &simlessMismatches);
  transmitter.join();
  simless.join();
  EXPECT_EQ(0, transmitterMismatches);
  EXPECT_EQ(0, simlessMismatches);
  EXPECT_EQ(2u * kRounds, sim->commands().size());
}

// Runs of the menu on one handset share its simulator: two processes, each
// with a channel of its own on the one tty, take turns, and each command
// still gets its own answer.
TEST_F(AtChannel, CommandsFromTwoProcessesOnOneTtyTakeTurns) {
  startModem();
  constexpr int kRounds = 60;
  auto query = [&](const char* command, const char* prefix, const char* expected) {
    if (at_open(openTty(), nullptr) != 0 || at_handshake() != 0) return kRounds;
    int mismatches = 0;
    for (int i = 0; i < kRounds; ++i) {
      const Outcome outcome =
          call([&](ATResponse** out) { return at_send_command_singleline(command, prefix, out); });
      if (outcome.result != 0 || outcome.lines != std::vector<std::string>{expected}) ++mismatches;
    }
    at_close();
    return mismatches;
  };
  const pid_t other = fork();
  ASSERT_GE(other, 0);
  if (other == 0) _exit(query("AT^FTXON?", "^FTXON:", "^FTXON:0"));
  EXPECT_EQ(0, query("AT^SIMLESS?", "^SIMLESS:", "^SIMLESS:0"));
  int status = 0;
  ASSERT_EQ(other, waitpid(other, &status, 0));
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status)) << "the other process's commands that missed their answer";
  EXPECT_EQ(2u * (kRounds + 1), sim->commands().size());
}

// A command line that changes the settings the channel relies on (echo on,
// result codes on and verbose), and what the line itself gives.
struct SettingsCase {
  const char* name;
  const char* line;
  int result;
  const char* final;  // its final response; null for none
  friend void PrintTo(const SettingsCase& c, std::ostream* out) { *out << c.name; }
};

class SettingsChange : public AtChannel, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(SettingsChange, IsFollowedByTheHandshakeAndTheNextCommandGetsItsAnswer) {
  const SettingsCase& c = GetParam();
  openChannel();
  const Outcome changed = call([&](ATResponse** out) { return at_send_command(c.line, out); });
  EXPECT_EQ(c.result, changed.result);
  EXPECT_EQ(c.final != nullptr ? c.final : "", changed.final);
  EXPECT_EQ(std::vector<std::string>{"^FDAC:24"}, numeric("AT^FDAC?").lines);
  EXPECT_EQ(std::vector<std::string>{"^FDAC:24"}, numeric("AT^FDAC?").lines) << "and the one after";
  EXPECT_EQ((std::vector<std::string>{c.line, "ATE1Q0V1", "AT^FDAC?", "AT^FDAC?"}), sim->commands());
}

INSTANTIATE_TEST_SUITE_P(
    V250, SettingsChange,
    ::testing::Values(SettingsCase{"EchoOff", "ATE0", 0, "OK"},
                      SettingsCase{"EchoOffInLowerCase", "ate0", 0, "OK"},
                      SettingsCase{"EchoOffAmongOthers", "ATQ0E0V1", 0, "OK"},
                      // Q1 silences the line's own OK, and V0 makes it a digit no command ends at.
                      SettingsCase{"ResultCodesOff", "ATQ1", AT_ERROR_TIMEOUT, nullptr},
                      SettingsCase{"NumericResultCodes", "ATV0", AT_ERROR_TIMEOUT, nullptr},
                      SettingsCase{"AllThreeOff", "ATE0Q1V0", AT_ERROR_TIMEOUT, nullptr},
                      SettingsCase{"Reset", "ATZ", 0, "OK"}),
    [](const ::testing::TestParamInfo<SettingsCase>& info) { return std::string(info.param.name); });

TEST_F(AtChannel, OnlyLinesThatMayChangeTheSettingsAreFollowedByTheHandshake) {
  const struct {
    const char* line;
    bool handshake;
  } cases[] = {
      {"AT", false},
      {"AT^FDAC?", false},
      {"AT+CGCLASS?", false},
      {"AT+CGCLASS=\"B;E0\"", false},  // quoted: no command of its own
      {"AT+CGCLASS?;+TRACE?", false},
      {"ATI", false},
      {"ATI0&C1S0=1", false},
      {"ATD*99#E0", false},  // a number to dial, to the end of the line
      {"AT+CGCLASS?;E0", true},
      {"AT+CGCLASS?; e0", true},
      {"ATI E1", true},  // the value is not weighed: E, Q and V count as they are
      {"AT&F", true},
      {"ATS3=13", true},  // the character that ends lines
      {"A/", true},       // repeats the last line, whichever it was
  };
  openChannel();
  for (const auto& c : cases) {
    sim->clearRecord();
    call([&](ATResponse** out) { return at_send_command(c.line, out); });
    std::vector<std::string> expected{c.line};
    if (c.handshake) expected.emplace_back("ATE1Q0V1");
    EXPECT_EQ(expected, sim->commands()) << c.line;
  }
}

TEST_F(AtChannel, HandshakeThatGetsNoOkAfterASettingsChangeIsSentAgainFirst) {
  openChannel();
  sim->setFaults("ATE1Q0V1 silent\n");
  EXPECT_EQ(0, call([](ATResponse** out) { return at_send_command("ATE0", out); }).result);
  sim->setFaults("");
  EXPECT_EQ(std::vector<std::string>{"^FDAC:24"}, numeric("AT^FDAC?").lines) << "the echo is on again";
  EXPECT_EQ((std::vector<std::string>{"ATE0", "ATE1Q0V1", "ATE1Q0V1", "AT^FDAC?"}), sim->commands());
}

TEST_F(AtChannel, ClosesItsDescriptorAndOpensAgain) {
  startModem();
  const int before = openDescriptorCount();
  openChannel();
  EXPECT_EQ(before + 1, openDescriptorCount());
  at_close();
  EXPECT_EQ(before, openDescriptorCount());
  EXPECT_EQ(AT_ERROR_CHANNEL_CLOSED, numeric("AT").result);
  at_close();  // closing a closed channel does nothing

  openChannel();
  EXPECT_EQ(std::vector<std::string>{"^FDAC:24"}, numeric("AT^FDAC?").lines);
}

TEST_F(AtChannel, RefusesASecondDescriptorAndLeavesItToTheCaller) {
  openChannel();
  const int second = openTty();
  ASSERT_GE(second, 0);
  EXPECT_EQ(AT_ERROR_ALREADY_OPEN, at_open(second, nullptr));
  EXPECT_EQ(0, ::close(second)) << "the refused descriptor is still the caller's";
  EXPECT_EQ(AT_ERROR_INVALID_ARGUMENT, at_open(-1, nullptr));
  EXPECT_EQ(0, numeric("AT").result);
}

TEST_F(AtChannel, RejectsWhatCannotGoOnTheWire) {
  openChannel();
  EXPECT_EQ(AT_ERROR_INVALID_ARGUMENT, numeric(nullptr).result);
  EXPECT_EQ(AT_ERROR_INVALID_ARGUMENT, numeric("AT\rAT").result);
  EXPECT_EQ(AT_ERROR_INVALID_ARGUMENT,
            call([](ATResponse** out) { return at_send_command_singleline("AT", nullptr, out); }).result);
  EXPECT_TRUE(sim->commands().empty());
}

TEST_F(AtChannel, ModemThatHangsUpClosesTheChannel) {
  startModem();
  const int before = openDescriptorCount();
  openChannel();
  sim->kill();
  const Outcome outcome = numeric("AT");
  EXPECT_EQ(AT_ERROR_CHANNEL_CLOSED, outcome.result);
  EXPECT_FALSE(outcome.answered);
  EXPECT_EQ(before, openDescriptorCount()) << "the channel closed its descriptor";
  EXPECT_EQ(AT_ERROR_CHANNEL_CLOSED, numeric("AT").result);

  // A modem that comes back is served on the next descriptor.
  startModem();
  ASSERT_EQ(0, at_open(openTty(), nullptr));
  ASSERT_EQ(0, at_handshake());
  EXPECT_EQ(std::vector<std::string>{"^FDAC:24"}, numeric("AT^FDAC?").lines);
}

}  // namespace
}  // namespace orvalex::testing
