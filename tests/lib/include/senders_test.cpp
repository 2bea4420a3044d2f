// SPDX-License-Identifier: Apache-2.0
// The four AT senders that liborvalex.so exports: their results, their log
// lines, what they deliver into the caller's buffer and what they leave
// alone, and the 10 ms before every command.

#include <limits.h>

#include <string>
#include <vector>

#include "tests/support/modem_handset.h"

namespace orvalex::testing {
namespace {

using Lines = std::vector<LogLine>;
using AtSenders = ModemHandset;

// Drives the exported AT senders against a simulated modem with scripted answers, and checks
// results, logs, received commands and output buffers. They share one result scheme: 0 for
// success, -1 when the channel cannot open, -2 when the command fails or stays unanswered and, for
// senders that return data, -3 when it succeeds without a usable line. Most tests call openChannel
// first, so that the log and command list hold only their own traffic; the first leaves it out to
// watch the opening itself. Output variables are preset, so a write on a failure path shows.
constexpr size_t kSentinelSize = 32;

// A caller's buffer, filled with a mark so that every byte a sender writes shows.
struct Buffer {
  Buffer() { std::fill(std::begin(bytes), std::end(bytes), '#'); }
  // Reads up to a NUL, so it suits only a buffer that a sender has terminated; a freshly marked
  // one has none.
  std::string text() const { return std::string(bytes); }
  bool untouched() const { return std::string(bytes, sizeof bytes) == std::string(sizeof bytes, '#'); }
  // Longer than the largest cut length tested, 20, so marks remain behind it to reveal an overrun.
  char bytes[kSentinelSize];
};

// Logged before the channel is opened, so it appears even when the result is -1.
LogLine singleline(const std::string& command, const std::string& prefix) {
  return untagged("send_at_command_singleline command=" + command + ",responsePrefix=" + prefix + ".\n");
}

// The number shows how far a call got: 2 is the last before a failed command, 3 the last before a
// missing response line.
LogLine step(int n) { return untagged("send_at_command_singleline step " + std::to_string(n) + "\n"); }

TEST_F(AtSenders, ChannelThatCannotOpenGivesMinusOneAndSendsNothing) {
  root.write(kPowerStatePath, "OFF");
  const LogLine failed = untagged("atInitCpChannel failed.\n");
  const LogLine notPowered = untagged("cp is not power on.\n");
  Buffer buffer;
  int number = 7;

  EXPECT_EQ(-1, send_at_command("AT"));
  EXPECT_EQ((Lines{notPowered, failed}), log.lines()) << describe(log.lines());
  log.clear();
  EXPECT_EQ(-1, send_at_command_singleline("AT^FTXON?", "^FTXON:", buffer.bytes, sizeof buffer.bytes));
  EXPECT_EQ((Lines{singleline("AT^FTXON?", "^FTXON:"), notPowered, failed}), log.lines())
      << describe(log.lines());
  log.clear();
  EXPECT_EQ(-1, send_at_command_multiline("AT^FTXON?", "^FTXON:", buffer.bytes, sizeof buffer.bytes));
  EXPECT_EQ((Lines{notPowered, failed}), log.lines()) << describe(log.lines());
  log.clear();
  EXPECT_EQ(-1, send_at_command_numeric("AT^FDAC?", &number));
  EXPECT_EQ((Lines{notPowered, failed}), log.lines()) << describe(log.lines());
  EXPECT_TRUE(buffer.untouched());
  // The caller's old number survives a failure, so the result has to be checked before the number
  // is used.
  EXPECT_EQ(7, number);
  EXPECT_TRUE(sim->commands().empty());

  // Once the modem is up, the next call opens the channel and sends.
  root.write(kPowerStatePath, "ON");
  // The failed attempts do not block a later one. This call first sends ATE1Q0V1 to set up the
  // channel, then its own command.
  EXPECT_EQ(0, send_at_command("AT^FTXON=1"));
  EXPECT_EQ((std::vector<std::string>{"ATE1Q0V1", "AT^FTXON=1"}), sim->commands());
}

TEST_F(AtSenders, SendAtCommandReportsTheFinalResponse) {
  openChannel();
  // Scripts an error, a numbered CME error, silence, and an information line before a good final
  // answer. AT^FDAC=33 is not listed and gets the simulator's ordinary answer.
  sim->setFaults("AT^FDAC=1 error\nAT^FDAC=2 cme 10\nAT^FDAC=3 silent\nAT^FDAC=4 reply ^FDAC:4\n");
  const struct {
    const char* command;
    int result;
    Lines log;
  } cases[] = {
      {"AT^FDAC=33", 0, {}},
      {"AT^FDAC=1", -2, {untagged("AT command(AT^FDAC=1) failed err: 0\n")}},
      {"AT^FDAC=2", -2, {untagged("AT command(AT^FDAC=2) failed err: 0\n")}},
      {"AT^FDAC=3", -2, {untagged("AT command(AT^FDAC=3) failed err: -3\n")}},
      {"AT^FDAC=4", 0, {}},
  };
  for (const auto& c : cases) {
    log.clear();
    const int before = openDescriptorCount();
    // Both kinds of error answer give -2 with err 0 in the log; silence gives -2 as well, but with
    // err -3. The extra line ^FDAC:4 does not affect the result.
    EXPECT_EQ(c.result, send_at_command(c.command)) << c.command;
    EXPECT_EQ(c.log, log.lines()) << describe(log.lines());
    EXPECT_EQ(before, openDescriptorCount());
  }
  // Each command appears once, so failures and silence are not retried, and no ATE1Q0V1 shows the
  // channel being set up again.
  EXPECT_EQ((std::vector<std::string>{"AT^FDAC=33", "AT^FDAC=1", "AT^FDAC=2", "AT^FDAC=3", "AT^FDAC=4"}),
            sim->commands());
}

TEST_F(AtSenders, CommandsAfterEchoOffAreAnswered) {
  openChannel();
  // ATE0 turns the modem's echo off. ATE1Q0V1 then goes out once before the next command to turn
  // it on again, and is not repeated before AT^FDAC=33.
  EXPECT_EQ(0, send_at_command("ATE0"));
  Buffer buffer;
  EXPECT_EQ(0, send_at_command_singleline("AT^FDAC?", "^FDAC:", buffer.bytes, sizeof buffer.bytes));
  EXPECT_EQ("^FDAC:24", buffer.text());
  EXPECT_EQ(0, send_at_command("AT^FDAC=33"));
  EXPECT_EQ((std::vector<std::string>{"ATE0", "ATE1Q0V1", "AT^FDAC?", "AT^FDAC=33"}), sim->commands());
}

TEST_F(AtSenders, SinglelineLogsItsStepsOnEveryPath) {
  openChannel();
  Buffer buffer;
  EXPECT_EQ(0, send_at_command_singleline("AT^FTXON?", "^FTXON:", buffer.bytes, sizeof buffer.bytes));
  // The whole line is delivered, prefix included, not only the value behind it.
  EXPECT_EQ("^FTXON:0", buffer.text());
  EXPECT_EQ((Lines{singleline("AT^FTXON?", "^FTXON:"), step(1), step(2), step(3), step(4), step(5), step(6)}),
            log.lines())
      << describe(log.lines());

  sim->setFaults("AT^FTXON? error\nAT^SIMLESS? ok\n");
  Buffer untouched;
  log.clear();
  EXPECT_EQ(-2, send_at_command_singleline("AT^FTXON?", "^FTXON:", untouched.bytes, sizeof untouched.bytes));
  EXPECT_EQ((Lines{singleline("AT^FTXON?", "^FTXON:"), step(1), step(2),
                   untagged("AT command(AT^FTXON?) failed err: 0\n")}),
            log.lines())
      << describe(log.lines());
  log.clear();
  // The command succeeds but brings no line with the prefix. This message has no newline at its
  // end, unlike its counterparts from the multiline and numeric senders.
  EXPECT_EQ(-3,
            send_at_command_singleline("AT^SIMLESS?", "^SIMLESS:", untouched.bytes, sizeof untouched.bytes));
  EXPECT_EQ((Lines{singleline("AT^SIMLESS?", "^SIMLESS:"), step(1), step(2), step(3),
                   untagged("AT command(AT^SIMLESS?) no response string")}),
            log.lines())
      << describe(log.lines());
  EXPECT_TRUE(untouched.untouched());
}

TEST_F(AtSenders, SinglelineCutsTheLineToLenMinusOne) {
  // The scripted line has 14 characters, 4 of prefix and 10 digits, so 15 is the smallest length
  // that holds it with its NUL.
  startModem({"--fail", "AT+XTEST reply +XT:0123456789"});
  openChannel();
  const struct {
    int len;
    std::string delivered;
  } cases[] = {{1, ""}, {5, "+XT:"}, {14, "+XT:012345678"}, {15, "+XT:0123456789"}, {20, "+XT:0123456789"}};
  for (const auto& c : cases) {
    // Marks must be fresh in each round, since padding and tail are both checked: length 20 gives
    // 14 characters, 6 NULs and 12 marks.
    Buffer buffer;
    EXPECT_EQ(0, send_at_command_singleline("AT+XTEST", "+XT:", buffer.bytes, c.len)) << c.len;
    EXPECT_EQ(c.delivered, buffer.text()) << c.len;
    // The rest of the len bytes is NULs, and nothing beyond them is written.
    EXPECT_EQ(std::string(c.len - c.delivered.size(), '\0'),
              std::string(buffer.bytes + c.delivered.size(), c.len - c.delivered.size()));
    EXPECT_EQ(std::string(sizeof buffer.bytes - c.len, '#'),
              std::string(buffer.bytes + c.len, sizeof buffer.bytes - c.len));
  }
}

TEST_F(AtSenders, MultilineJoinsItsLinesWithinTheBuffer) {
  // An empty prefix keeps every line.
  startModem({"--fail", "AT+XTEST reply A\\nBC\\nD", "--fail", "AT+XNONE ok", "--fail", "AT+XBAD error"});
  openChannel();
  // Lines are joined with nothing between them, so A, BC and D become ABCD. Length 4 has room for
  // 3 characters and loses D, length 2 keeps A alone, and length 1 holds just the NUL, still with
  // result 0.
  const struct {
    int len;
    std::string delivered;
  } cases[] = {{4, "ABC"}, {10, "ABCD"}, {1, ""}, {2, "A"}};
  for (const auto& c : cases) {
    Buffer buffer;
    EXPECT_EQ(0, send_at_command_multiline("AT+XTEST", "", buffer.bytes, c.len)) << c.len;
    EXPECT_EQ(c.delivered, buffer.text()) << c.len;
    // Only the bytes from len onward are checked; those between the NUL and len are left open,
    // unlike in the single-line test.
    EXPECT_EQ(std::string(sizeof buffer.bytes - c.len, '#'),
              std::string(buffer.bytes + c.len, sizeof buffer.bytes - c.len));
  }
  EXPECT_TRUE(log.lines().empty()) << describe(log.lines());

  Buffer untouched;
  EXPECT_EQ(-3, send_at_command_multiline("AT+XNONE", "", untouched.bytes, sizeof untouched.bytes));
  EXPECT_EQ(-2, send_at_command_multiline("AT+XBAD", "", untouched.bytes, sizeof untouched.bytes));
  EXPECT_EQ((Lines{untagged("AT command(AT+XNONE) no response string\n"),
                   untagged("AT command(AT+XBAD) failed err: 0\n")}),
            log.lines())
      << describe(log.lines());
  EXPECT_TRUE(untouched.untouched());
}

TEST_F(AtSenders, NumericReadsTheNumberAtTheStartOfTheFirstLine) {
  openChannel();
  // The doubled backslash passes a backslash and an n to the simulator, which answers AT+X42 with
  // two lines.
  sim->setFaults(
      "AT+X42 reply 42\\n17\n"
      "AT+XWORD reply OK7\n"
      "AT+XSIGNED reply \\s -7 dBm\n"
      "AT+XHUGE reply 99999999999\n"
      "AT+XTINY reply -99999999999\n");
  // Only the first line counts, so 17 is ignored, as is the text behind -7. Numbers beyond the
  // range of int stop at its limits instead of wrapping.
  const struct {
    const char* command;
    int value;
  } cases[] = {
      {"AT+X42", 42}, {"AT+XWORD", 0}, {"AT+XSIGNED", -7}, {"AT+XHUGE", INT_MAX}, {"AT+XTINY", INT_MIN}};
  for (const auto& c : cases) {
    int number = 12345;
    // A line such as OK7, with no number at its start, still succeeds and stores 0, which a caller
    // cannot tell from a real zero.
    EXPECT_EQ(0, send_at_command_numeric(c.command, &number)) << c.command;
    EXPECT_EQ(c.value, number) << c.command;
  }
  EXPECT_TRUE(log.lines().empty()) << describe(log.lines());

  sim->setFaults("AT+XNONE ok\nAT+XBAD cme 4\n");
  int untouched = 12345;
  EXPECT_EQ(-3, send_at_command_numeric("AT+XNONE", &untouched));
  EXPECT_EQ(-2, send_at_command_numeric("AT+XBAD", &untouched));
  EXPECT_EQ(12345, untouched);
  EXPECT_EQ((Lines{untagged("AT command(AT+XNONE) no response string\n"),
                   untagged("AT command(AT+XBAD) failed err: 0\n")}),
            log.lines())
      << describe(log.lines());
}

TEST_F(AtSenders, EveryCommandWaitsTenMillisecondsFirst) {
  openChannel();
  Buffer buffer;
  int number = 0;
  ASSERT_EQ(0, send_at_command("AT^TMODE=1"));
  ASSERT_EQ(0, send_at_command_singleline("AT^FTXON?", "^FTXON:", buffer.bytes, sizeof buffer.bytes));
  ASSERT_EQ(0, send_at_command_multiline("AT^FCHAN?", "^FCHAN:", buffer.bytes, sizeof buffer.bytes));
  ASSERT_EQ(0, send_at_command_numeric("AT^FDAC?", &number));
  // Repeats the first sender, whose earlier call has no predecessor to measure from; with it, each
  // of the four has its wait measured.
  ASSERT_EQ(0, send_at_command("AT^TMODE=0"));
  const std::vector<ReceivedCommand> received = sim->received();
  ASSERT_EQ(5u, received.size());
  for (size_t i = 1; i < received.size(); ++i) {
    // The gap also contains the modem's answering time, so this is a lower bound and not a measure
    // of the exact wait.
    EXPECT_GE(received[i].seconds - received[i - 1].seconds, 0.010) << received[i].command;
  }
}

}  // namespace
}  // namespace orvalex::testing
