// The modem channel's lifecycle as liborvalex.so exports it: the power
// check, the tty, the AT channel's open and handshake with their cleanup,
// closing and opening again, and a first use from several threads at once.

#include <atchannel.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "modem_handset.h"

namespace orvalex::testing {
namespace {

using Lines = std::vector<LogLine>;

// Takes the modem channel through opening, failing, closing and reopening against a simulated
// modem. atInitCpChannel checks the power state file, opens the tty, hands it to at_open and sends
// the handshake; the failure tests break one of these steps and expect 0 and the log line of that
// step. isCpchannelInitialized tells whether the channel is up, and while it is, a further open
// returns 1 at once. atFiniCpchannel undoes the opening. Descriptor counts taken before and after
// reveal a tty left open.
const LogLine kBeginToOpen = untagged("begin to open /dev/xmd-tty6:\n");
const LogLine kNotPowered = untagged("cp is not power on.\n");

using ModemChannel = ModemHandset;

struct PowerCase {
  const char* name;
  // Holds its own length, because one case has a zero byte in the middle.
  std::string state;
  bool powered;
  friend void PrintTo(const PowerCase& c, std::ostream* out) { *out << c.name; }
};

class PowerCheck : public ModemHandset, public ::testing::WithParamInterface<PowerCase> {};

TEST_P(PowerCheck, OpensTheTtyOnlyWhenTheStateHoldsOnInItsFirst31Bytes) {
  root.write(kPowerStatePath, GetParam().state);
  const int before = openDescriptorCount();
  const int opened = atInitCpChannel();
  if (GetParam().powered) {
    EXPECT_EQ(1, opened);
    EXPECT_EQ(1, isCpchannelInitialized());
    EXPECT_EQ(Lines{kBeginToOpen}, log.lines()) << describe(log.lines());
    EXPECT_EQ(std::vector<std::string>{"ATE0Q0V1"}, sim->commands());
    EXPECT_EQ(before + 1, openDescriptorCount()) << "the channel holds the tty";
  } else {
    EXPECT_EQ(0, opened);
    EXPECT_EQ(0, isCpchannelInitialized());
    EXPECT_EQ(Lines{kNotPowered}, log.lines()) << describe(log.lines());
    EXPECT_TRUE(sim->commands().empty());
    EXPECT_EQ(before, openDescriptorCount());
  }
}

// The check looks for the capitals ON in the first 31 bytes, read as a C string. After 29 letters,
// ON fills bytes 30 and 31 and is found; after 30, the N is byte 32 and is missed. A zero byte
// ends the search, so an ON behind it does not count, while POWER_ON matches because ON may stand
// anywhere.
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

TEST_F(ModemChannel, MissingPowerStateFileMeansNotPowered) {
  root.remove(kPowerStatePath);
  EXPECT_EQ(0, atInitCpChannel());
  // The line gives the path as the device knows it, not the one under the temporary root.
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
  const int before = openDescriptorCount();
  EXPECT_EQ(0, atInitCpChannel());
  EXPECT_EQ((Lines{untagged("atIsCpPowerOn: Error reading modem state\n"), kNotPowered}), log.lines())
      << describe(log.lines());
  EXPECT_EQ(before, openDescriptorCount());
  EXPECT_TRUE(sim->commands().empty());
}

TEST_F(ModemChannel, MissingTtyFailsAfterThePowerCheck) {
  sim.reset();  // takes its link along
  // The power state still says on, so the begin line is logged before the open fails.
  EXPECT_EQ(0, atInitCpChannel());
  EXPECT_EQ((Lines{kBeginToOpen, untagged("Unable to open /dev/xmd-tty6: No such file or directory\n")}),
            log.lines())
      << describe(log.lines());
  EXPECT_EQ(0, isCpchannelInitialized());
}

TEST_F(ModemChannel, RefusedTtyIsClosedAndTheChannelLeftAlone) {
  // Another user holds the AT channel, so at_open refuses the library's tty.
  const int own = ::open(root.hostPath("/dev/xmd-tty6").c_str(), O_RDWR);
  ASSERT_EQ(0, at_open(own, nullptr));
  // Counted with own already open, so the comparison covers just the tty that the library opens.
  const int before = openDescriptorCount();
  EXPECT_EQ(0, atInitCpChannel());
  EXPECT_EQ(before, openDescriptorCount()) << "the refused tty is closed";
  EXPECT_EQ(
      (Lines{kBeginToOpen, untagged("AT error " + std::to_string(AT_ERROR_ALREADY_OPEN) + " on at_open\n")}),
      log.lines())
      << describe(log.lines());
  EXPECT_EQ(0, isCpchannelInitialized());
  ATResponse* response = nullptr;
  EXPECT_EQ(0, at_send_command("AT", &response)) << "at_close was not called";
  at_response_free(response);
  // Closes the descriptor given to at_open as well, so own needs no close of its own.
  at_close();
}

struct HandshakeCase {
  const char* name;
  const char* fault;
  int error;
  // How many times the handshake command is sent before the library gives up.
  size_t attempts;
  friend void PrintTo(const HandshakeCase& c, std::ostream* out) { *out << c.name; }
};

class FailedHandshake : public ModemHandset, public ::testing::WithParamInterface<HandshakeCase> {};

TEST_P(FailedHandshake, ClosesTheChannelAndTheNextUseStartsAgain) {
  sim->setFaults(std::string("ATE0Q0V1 ") + GetParam().fault + "\n");
  const int before = openDescriptorCount();
  EXPECT_EQ(0, atInitCpChannel());
  EXPECT_EQ(
      (Lines{kBeginToOpen, untagged("AT error " + std::to_string(GetParam().error) + " on at_handshake")}),
      log.lines())
      << describe(log.lines());
  EXPECT_EQ(0, isCpchannelInitialized());
  EXPECT_EQ(before, openDescriptorCount()) << "at_close released the tty";
  EXPECT_EQ(std::vector<std::string>(GetParam().attempts, "ATE0Q0V1"), sim->commands());

  sim->setFaults("");
  // With the fault lifted, the missing power state is the one thing that can make the next call
  // fail. Had the channel still counted as open, that call would return 1 without looking at the
  // file.
  root.remove(kPowerStatePath);
  log.clear();
  EXPECT_EQ(0, atInitCpChannel()) << "the power check runs again";
  EXPECT_EQ(kNotPowered, log.lines().back());
  root.write(kPowerStatePath, "ON");
  EXPECT_EQ(1, atInitCpChannel());
}

// An error reply ends the handshake after one try, while silence is met with a repeat until three
// commands have gone unanswered.
INSTANTIATE_TEST_SUITE_P(Faults, FailedHandshake,
                         ::testing::Values(HandshakeCase{"Refused", "error", AT_ERROR_GENERIC, 1},
                                           HandshakeCase{"Silent", "silent", AT_ERROR_TIMEOUT, 3}),
                         [](const ::testing::TestParamInfo<HandshakeCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(ModemChannel, OpenChannelAnswersAtOnceTouchingNoFile) {
  openChannel();
  // Were the power state checked again, the call below would give 0; the 1 shows that an open
  // channel is recognised first.
  root.remove(kPowerStatePath);
  const int before = openDescriptorCount();
  EXPECT_EQ(1, atInitCpChannel());
  EXPECT_EQ(before, openDescriptorCount());
  EXPECT_TRUE(log.lines().empty()) << describe(log.lines());
  EXPECT_TRUE(sim->commands().empty());
}

TEST_F(ModemChannel, FiniClosesTheTtyAndTheChannelOpensAgain) {
  // Taken before openChannel, so an equal count after atFiniCpchannel means that the tty is gone
  // again.
  const int before = openDescriptorCount();
  openChannel();
  atFiniCpchannel();
  EXPECT_EQ(0, isCpchannelInitialized());
  EXPECT_EQ(before, openDescriptorCount());
  EXPECT_EQ(1, atInitCpChannel());
  EXPECT_EQ(std::vector<std::string>{"ATE0Q0V1"}, sim->commands()) << "a new handshake";
}

TEST_F(ModemChannel, FiniOnAClosedChannelStillClosesTheAtChannel) {
  const int own = ::open(root.hostPath("/dev/xmd-tty6").c_str(), O_RDWR);
  // Opens the AT channel without the library's part in it, so at_open succeeds while
  // isCpchannelInitialized stays 0.
  ASSERT_EQ(0, at_open(own, nullptr));
  ASSERT_EQ(0, isCpchannelInitialized());
  // The close has to go through although the library counts the channel as closed; returning early
  // on that state would leave own open.
  atFiniCpchannel();
  EXPECT_EQ(0, isCpchannelInitialized());
  ATResponse* response = nullptr;
  EXPECT_EQ(AT_ERROR_CHANNEL_CLOSED, at_send_command("AT", &response));
  // F_GETFD changes nothing and fails on a descriptor that is not open, which makes it a plain
  // test for the close.
  EXPECT_EQ(-1, fcntl(own, F_GETFD)) << "its descriptor is closed";
}

TEST_F(ModemChannel, ThreadsThatFindItClosedTogetherOpenItOnce) {
  constexpr int kThreads = 8;
  const int before = openDescriptorCount();
  // Sized before the threads start and not resized later, and each thread writes its own element,
  // so the vector needs no lock. A -1 left over would show a thread that stored nothing.
  std::vector<int> results(kThreads, -1);
  std::vector<std::thread> threads;
  // i is captured by value, since the loop goes on changing it while the threads run.
  for (int i = 0; i < kThreads; ++i) threads.emplace_back([&results, i] { results[i] = atInitCpChannel(); });
  // Joining makes the results visible to this thread and ensures that no call is still running
  // when commands, descriptors and log are checked.
  for (std::thread& thread : threads) thread.join();
  // The threads that come second must get 1 as well, the same as the one that opened the tty.
  EXPECT_EQ(std::vector<int>(kThreads, 1), results);
  EXPECT_EQ(std::vector<std::string>{"ATE0Q0V1"}, sim->commands());
  EXPECT_EQ(before + 1, openDescriptorCount()) << "one tty, none left behind";
  EXPECT_EQ(Lines{kBeginToOpen}, log.lines()) << describe(log.lines());
}

}  // namespace
}  // namespace orvalex::testing
