// SPDX-License-Identifier: Apache-2.0
// The modem channel's lifecycle as liborvalex.so exports it: the power
// check (a FIFO included), the tty (one that never runs dry included), the
// AT channel's open and handshake with their cleanup, closing and opening
// again, a modem that restarts under an open channel, and a first use from
// several threads at once.

#include <atchannel.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "host/file/host_file.h"
#include "tests/support/modem_handset.h"

namespace orvalex::testing {
namespace {

using Lines = std::vector<LogLine>;

// The first line means the power check has passed and the tty is about to be opened; the second
// means the opening stopped at the power check. The tests tell from them how far an attempt got.
const LogLine kBeginToOpen = untagged("begin to open /dev/xmd-tty6:\n");
const LogLine kNotPowered = untagged("cp is not power on.\n");

using ModemChannel = ModemHandset;

struct PowerCase {
  const char* name;
  // A std::string, not a char pointer, because one case has a NUL in the middle and must reach the
  // file with all its bytes.
  std::string state;
  bool powered;
  friend void PrintTo(const PowerCase& c, std::ostream* out) { *out << c.name; }
};

class PowerCheck : public ModemHandset, public ::testing::WithParamInterface<PowerCase> {};

TEST_P(PowerCheck, OpensTheTtyOnlyWhenTheStateHoldsOnInItsFirst31Bytes) {
  root.write(kPowerStatePath, GetParam().state);
  // Compared after the call: a successful opening may add one descriptor, the tty, and a refused
  // one none. A state file left open would raise either count by one.
  const int before = openDescriptorCount();
  const int opened = atInitCpChannel();
  if (GetParam().powered) {
    EXPECT_EQ(1, opened);
    EXPECT_EQ(1, isCpchannelInitialized());
    EXPECT_EQ(Lines{kBeginToOpen}, log.lines()) << describe(log.lines());
    EXPECT_EQ(std::vector<std::string>{"ATE1Q0V1"}, sim->commands());
    EXPECT_EQ(before + 1, openDescriptorCount()) << "the channel holds the tty";
  } else {
    EXPECT_EQ(0, opened);
    EXPECT_EQ(0, isCpchannelInitialized());
    EXPECT_EQ(Lines{kNotPowered}, log.lines()) << describe(log.lines());
    EXPECT_TRUE(sim->commands().empty());
    EXPECT_EQ(before, openDescriptorCount());
  }
}

// "ON" is found anywhere in the text, in capitals only, so "POWER_ON" counts. 29 fillers and "ON"
// make exactly 31 bytes and still match; with 30 fillers the N is byte 32 and is not seen. Text
// after a NUL does not count either, as the six bytes "OFF", NUL, "ON" show.
INSTANTIATE_TEST_SUITE_P(
    States, PowerCheck,
    ::testing::Values(PowerCase{"On", "ON", true}, PowerCase{"OnWithNewline", "ON\n", true},
                      PowerCase{"PowerOn", "POWER_ON", true},
                      PowerCase{"OnEndingAtByte31", std::string(29, 'x') + "ON", true},
                      PowerCase{"Off", "OFF\n", false}, PowerCase{"LowerCase", "on\n", false},
                      PowerCase{"Empty", "", false},
                      PowerCase{"OnAcrossByte31", std::string(30, 'x') + "ON", false},
                      PowerCase{"OnPastByte31", std::string(31, 'x') + "ON", false},
                      PowerCase{"OnAfterANul", std::string("OFF\0ON", 6), false}),
    [](const ::testing::TestParamInfo<PowerCase>& info) { return std::string(info.param.name); });

// Two lines are expected: the reason with the system's error text, then the general refusal. The
// message names the device path, not the host path below the test's root.
TEST_F(ModemChannel, MissingPowerStateFileMeansNotPowered) {
  root.remove(kPowerStatePath);
  EXPECT_EQ(0, atInitCpChannel());
  EXPECT_EQ((Lines{untagged("atIsCpPowerOn: Unable to open /sys/devices/platform/xmm_boot/state: "
                            "No such file or directory\n"),
                   kNotPowered}),
            log.lines())
      << describe(log.lines());
}

TEST_F(ModemChannel, UnreadablePowerStateMeansNotPoweredAndIsClosed) {
  // A folder opens read-only, and reading it fails.
  root.remove(kPowerStatePath);
  ASSERT_EQ(0, mkdir(root.hostPath(kPowerStatePath).c_str(), 0755));
  // Counted after the folder is made and before the call, so that a state file left open on the
  // read-error path would show.
  const int before = openDescriptorCount();
  EXPECT_EQ(0, atInitCpChannel());
  EXPECT_EQ((Lines{untagged("atIsCpPowerOn: Error reading modem state\n"), kNotPowered}), log.lines())
      << describe(log.lines());
  EXPECT_EQ(before, openDescriptorCount());
  EXPECT_TRUE(sim->commands().empty());
}

struct FifoCase {
  const char* name;
  const char* written;  // what a writer put in the FIFO, or null: no writer at all
  // Empty stands for a powered modem: the test derives the expected result from it and then
  // expects the opening line instead.
  Lines log;
  friend void PrintTo(const FifoCase& c, std::ostream* out) { *out << c.name; }
};

class PowerStateFifo : public ModemHandset, public ::testing::WithParamInterface<FifoCase> {};

TEST_P(PowerStateFifo, NeverBlocksTheOpening) {
  root.remove(kPowerStatePath);
  const std::string fifo = root.hostPath(kPowerStatePath);
  // A blocking open of a FIFO with no writer would wait without end, and so would a blocking read
  // from a writer that stays silent. The cases cover both.
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0644));
  // A writer that keeps its end open, so what it wrote stays readable.
  const android::base::unique_fd writer(GetParam().written != nullptr ? ::open(fifo.c_str(), O_RDWR) : -1);
  // Without a writer the descriptor is -1 and nothing is written. For the silent writer the length
  // is 0, so write() returns 0, which the check accepts.
  if (writer.ok()) {
    ASSERT_GE(write(writer.get(), GetParam().written, strlen(GetParam().written)), 0);
  }
  // Taken after the writer's end is open, so that descriptor is in both counts and the difference
  // is the library's alone.
  const int before = openDescriptorCount();
  const bool powered = GetParam().log.empty();
  EXPECT_EQ(powered ? 1 : 0, atInitCpChannel());
  EXPECT_EQ(powered ? Lines{kBeginToOpen} : GetParam().log, log.lines()) << describe(log.lines());
  EXPECT_EQ(before + (powered ? 1 : 0), openDescriptorCount()) << "the state file is closed";
}

// With no writer a read reports end of file, so the state is just empty: not powered, no error
// line. With a writer that sent nothing, a non-blocking read fails instead, which adds the read
// error. With "ON" waiting in the FIFO, the channel opens as from a plain file.
INSTANTIATE_TEST_SUITE_P(
    Writers, PowerStateFifo,
    ::testing::Values(
        FifoCase{"NoWriter", nullptr, {kNotPowered}},
        FifoCase{"SilentWriter", "", {untagged("atIsCpPowerOn: Error reading modem state\n"), kNotPowered}},
        FifoCase{"WriterOfOn", "ON\n", {}}),
    [](const ::testing::TestParamInfo<FifoCase>& info) { return std::string(info.param.name); });

TEST_F(ModemChannel, MissingTtyFailsAfterThePowerCheck) {
  sim.reset();  // takes its link along
  EXPECT_EQ(0, atInitCpChannel());
  EXPECT_EQ((Lines{kBeginToOpen, untagged("Unable to open /dev/xmd-tty6: No such file or directory\n")}),
            log.lines())
      << describe(log.lines());
  EXPECT_EQ(0, isCpchannelInitialized());
}

// A refused at_open must lead to closing the tty the library has just opened, but not to
// at_close(), which would shut the channel the other user holds.
TEST_F(ModemChannel, RefusedTtyIsClosedAndTheChannelLeftAlone) {
  // Another user holds the AT channel, so at_open refuses the library's tty.
  const int own = ::open(root.hostPath("/dev/xmd-tty6").c_str(), O_RDWR);
  ASSERT_EQ(0, at_open(own, nullptr));
  // Counted with the test's own tty already open, so an equal count afterwards means the second
  // tty was closed and the first was not.
  const int before = openDescriptorCount();
  EXPECT_EQ(0, atInitCpChannel());
  EXPECT_EQ(before, openDescriptorCount()) << "the refused tty is closed";
  EXPECT_EQ(
      (Lines{kBeginToOpen, untagged("AT error " + std::to_string(AT_ERROR_ALREADY_OPEN) + " on at_open\n")}),
      log.lines())
      << describe(log.lines());
  EXPECT_EQ(0, isCpchannelInitialized());
  ATResponse* response = nullptr;
  // The command goes over the channel opened above and succeeds only if that channel is still
  // alive. The test then closes it itself, since the library never took it over.
  EXPECT_EQ(0, at_send_command("AT", &response)) << "at_close was not called";
  at_response_free(response);
  at_close();
}

struct HandshakeCase {
  const char* name;
  const char* fault;
  int error;
  // How many times the handshake command is expected to reach the modem: once if it is refused,
  // three times if no answer comes.
  size_t attempts;
  friend void PrintTo(const HandshakeCase& c, std::ostream* out) { *out << c.name; }
};

class FailedHandshake : public ModemHandset, public ::testing::WithParamInterface<HandshakeCase> {};

TEST_P(FailedHandshake, ClosesTheChannelAndTheNextUseStartsAgain) {
  // The fault is tied to the handshake command by its text, so the tty opens normally and the
  // failure falls in the handshake, after at_open has succeeded.
  sim->setFaults(std::string("ATE1Q0V1 ") + GetParam().fault + "\n");
  const int before = openDescriptorCount();
  EXPECT_EQ(0, atInitCpChannel());
  EXPECT_EQ(
      (Lines{kBeginToOpen, untagged("AT error " + std::to_string(GetParam().error) + " on at_handshake")}),
      log.lines())
      << describe(log.lines());
  EXPECT_EQ(0, isCpchannelInitialized());
  EXPECT_EQ(before, openDescriptorCount()) << "at_close released the tty";
  EXPECT_EQ(std::vector<std::string>(GetParam().attempts, "ATE1Q0V1"), sim->commands());

  sim->setFaults("");
  // With the fault gone and the state file removed, an attempt that skipped the power check would
  // succeed. Its failure shows that nothing from the first attempt is remembered; once the state
  // is "ON" again, the same call opens the channel.
  root.remove(kPowerStatePath);
  log.clear();
  EXPECT_EQ(0, atInitCpChannel()) << "the power check runs again";
  EXPECT_EQ(kNotPowered, log.lines().back());
  root.write(kPowerStatePath, "ON");
  EXPECT_EQ(1, atInitCpChannel());
}

INSTANTIATE_TEST_SUITE_P(Faults, FailedHandshake,
                         ::testing::Values(HandshakeCase{"Refused", "error", AT_ERROR_GENERIC, 1},
                                           HandshakeCase{"Silent", "silent", AT_ERROR_TIMEOUT, 3}),
                         [](const ::testing::TestParamInfo<HandshakeCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(ModemChannel, OpenChannelAnswersAtOnceTouchingNoFile) {
  openChannel();
  // If an open channel looked at the power state again, the call would now fail. The empty log and
  // command list show that it neither starts an opening nor repeats the handshake.
  root.remove(kPowerStatePath);
  const int before = openDescriptorCount();
  EXPECT_EQ(1, atInitCpChannel());
  EXPECT_EQ(before, openDescriptorCount());
  EXPECT_TRUE(log.lines().empty()) << describe(log.lines());
  EXPECT_TRUE(sim->commands().empty());
}

TEST_F(ModemChannel, FiniClosesTheTtyAndTheChannelOpensAgain) {
  // Taken before the channel is opened, so after atFiniCpchannel() the count must be back at this
  // value, with the tty released.
  const int before = openDescriptorCount();
  openChannel();
  atFiniCpchannel();
  EXPECT_EQ(0, isCpchannelInitialized());
  EXPECT_EQ(before, openDescriptorCount());
  EXPECT_EQ(1, atInitCpChannel());
  // One handshake is listed although the channel was opened twice: the list holds what came after
  // openChannel().
  EXPECT_EQ(std::vector<std::string>{"ATE1Q0V1"}, sim->commands()) << "a new handshake";
}

// The AT channel is opened here directly, behind the library's back, so the library still counts
// itself as closed. atFiniCpchannel() must call at_close() all the same and not return early on
// its own state.
TEST_F(ModemChannel, FiniOnAClosedChannelStillClosesTheAtChannel) {
  const int own = ::open(root.hostPath("/dev/xmd-tty6").c_str(), O_RDWR);
  ASSERT_EQ(0, at_open(own, nullptr));
  ASSERT_EQ(0, isCpchannelInitialized());
  atFiniCpchannel();
  EXPECT_EQ(0, isCpchannelInitialized());
  ATResponse* response = nullptr;
  EXPECT_EQ(AT_ERROR_CHANNEL_CLOSED, at_send_command("AT", &response));
  // F_GETFD fails on a descriptor that is no longer open. Nothing may open a file between the
  // close and this check, or the number could be in use again.
  EXPECT_EQ(-1, fcntl(own, F_GETFD)) << "its descriptor is closed";
}

TEST_F(ModemChannel, TtyThatNeverRunsDryFailsTheHandshakeAndHoldsNothing) {
  // Removes the modem's link so that the path is free for the new one. /dev/zero then delivers
  // bytes without end and never a line end: emptying the input before the handshake must be
  // bounded, and the answer never comes.
  sim.reset();
  std::filesystem::create_symlink("/dev/zero", root.hostPath("/dev/xmd-tty6"));
  const int before = openDescriptorCount();
  // Two threads at once: the second waits for the first's opening, then
  // runs its own; neither is held for ever.
  std::vector<int> results(2, -1);
  // The two threads write to different elements of the vector, so no lock is needed, and the
  // results are read after join().
  std::thread second([&results] { results[1] = atInitCpChannel(); });
  results[0] = atInitCpChannel();
  second.join();
  EXPECT_EQ((std::vector<int>{0, 0}), results);
  const LogLine failed = untagged("AT error " + std::to_string(AT_ERROR_TIMEOUT) + " on at_handshake");
  // The lines come in pairs, opening then failure. If the two attempts overlapped, both opening
  // lines could come first.
  EXPECT_EQ((Lines{kBeginToOpen, failed, kBeginToOpen, failed}), log.lines()) << describe(log.lines());
  EXPECT_EQ(before, openDescriptorCount());
  EXPECT_EQ(0, isCpchannelInitialized());
}

TEST_F(ModemChannel, ModemThatRestartsIsOpenedAgainByTheNextCommand) {
  const int before = openDescriptorCount();
  openChannel();
  // A command that times out leaves a live channel open.
  sim->setFaults("AT^FTXON? silent\n");
  int number = 0;
  // -2 stands for a command that was sent and failed. A timeout alone must not close the channel,
  // since the modem may still be there.
  EXPECT_EQ(-2, send_at_command_numeric("AT^FTXON?", &number));
  EXPECT_EQ(1, isCpchannelInitialized());

  // The modem goes away: the command in flight fails, and the channel is closed.
  sim->kill();
  log.clear();
  // The result is -2 as for the timeout, but the logged error is "channel closed", and this time
  // the library gives up its channel and the dead tty.
  EXPECT_EQ(-2, send_at_command("AT^FTXON=1"));
  EXPECT_EQ(
      Lines{untagged("AT command(AT^FTXON=1) failed err: " + std::to_string(AT_ERROR_CHANNEL_CLOSED) + "\n")},
      log.lines())
      << describe(log.lines());
  EXPECT_EQ(0, isCpchannelInitialized());
  EXPECT_EQ(before, openDescriptorCount()) << "the dead tty is closed";

  // The next command runs the whole opening again, power check included.
  root.write(kPowerStatePath, "OFF");
  log.clear();
  // -1 is the result when the channel could not be opened, so nothing was sent; 0 below means the
  // command went through. The state is "OFF" first to show that the power check is part of opening
  // again.
  EXPECT_EQ(-1, send_at_command("AT^FTXON=1"));
  EXPECT_EQ((Lines{kNotPowered, untagged("atInitCpChannel failed.\n")}), log.lines())
      << describe(log.lines());
  root.write(kPowerStatePath, "ON");
  startModem();
  log.clear();
  EXPECT_EQ(0, send_at_command("AT^FTXON=1"));
  EXPECT_EQ(Lines{kBeginToOpen}, log.lines()) << describe(log.lines());
  // The caller did nothing but send the command: the handshake ahead of it comes from the opening
  // that the command started itself.
  EXPECT_EQ((std::vector<std::string>{"ATE1Q0V1", "AT^FTXON=1"}), sim->commands());
  EXPECT_EQ(before + 1, openDescriptorCount());
}

TEST_F(ModemChannel, ThreadsThatFindItClosedTogetherOpenItOnce) {
  constexpr int kThreads = 8;
  const int before = openDescriptorCount();
  // Filled with -1, a value that is neither success (1) nor failure (0), so a result that was
  // never stored would stand out.
  std::vector<int> results(kThreads, -1);
  std::vector<std::thread> threads;
  // i is captured by value because the loop changes it while the threads run. Each thread writes
  // its own element, and the vector is not resized.
  for (int i = 0; i < kThreads; ++i) threads.emplace_back([&results, i] { results[i] = atInitCpChannel(); });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(std::vector<int>(kThreads, 1), results);
  // One handshake, one extra descriptor and one opening line for eight successful calls: a single
  // thread did the opening, and the others waited for it or found the channel open. Without that
  // serialization, threads could each open a tty and leave it behind.
  EXPECT_EQ(std::vector<std::string>{"ATE1Q0V1"}, sim->commands());
  EXPECT_EQ(before + 1, openDescriptorCount()) << "one tty, none left behind";
  EXPECT_EQ(Lines{kBeginToOpen}, log.lines()) << describe(log.lines());
}

}  // namespace
}  // namespace orvalex::testing
