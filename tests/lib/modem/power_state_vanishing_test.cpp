// SPDX-License-Identifier: Apache-2.0
// The modem's power-state file going away and coming back between calls,
// and while another thread opens and closes the channel: each opening
// judges the file as it is at that moment, and nothing of a failed one
// stays behind.

#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/modem_handset.h"

namespace orvalex::testing {
namespace {

using Lines = std::vector<LogLine>;

const LogLine kBeginToOpen = untagged("begin to open /dev/xmd-tty6:\n");
const LogLine kNotPowered = untagged("cp is not power on.\n");
const LogLine kNoStateFile =
    untagged("atIsCpPowerOn: Unable to open /sys/devices/platform/xmm_boot/state: No such file or directory\n");

constexpr int kRounds = 5;
constexpr int kRacingOpens = 200;
constexpr useconds_t kFlipPauseMicroseconds = 100;

class PowerStateVanishing : public ModemHandset {};

TEST_F(PowerStateVanishing, EachOpeningReadsTheFileAsItIsThen) {
  const int before = openDescriptorCount();
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    log.clear();
    EXPECT_EQ(1, atInitCpChannel());
    EXPECT_EQ(Lines{kBeginToOpen}, log.lines()) << describe(log.lines());
    atFiniCpchannel();

    root.remove(kPowerStatePath);
    log.clear();
    EXPECT_EQ(0, atInitCpChannel());
    EXPECT_EQ(0, isCpchannelInitialized());
    EXPECT_EQ((Lines{kNoStateFile, kNotPowered}), log.lines()) << describe(log.lines());
    EXPECT_EQ(before, openDescriptorCount());
    root.write(kPowerStatePath, "ON\n");
  }
  // One handshake per opening, the same each time.
  const std::vector<std::string> commands = sim->commands();
  ASSERT_EQ(static_cast<size_t>(kRounds), commands.size());
  EXPECT_EQ(std::vector<std::string>(kRounds, commands.front()), commands);
}

TEST_F(PowerStateVanishing, FileComingAndGoingWhileTheChannelOpensAndCloses) {
  const std::string state = root.hostPath(kPowerStatePath);
  const std::string next = state + ".next";
  const int before = openDescriptorCount();
  std::atomic<bool> done{false};
  // Puts the file in place (written aside, renamed in) and removes it, over
  // and over, until the opener is through: openings find it there, missing,
  // or going while they read it.
  std::thread flipper([&] {
    while (!done.load()) {
      FILE* file = fopen(next.c_str(), "w");
      if (file == nullptr) continue;
      fputs("ON\n", file);
      fclose(file);
      ::rename(next.c_str(), state.c_str());
      usleep(kFlipPauseMicroseconds);
      ::unlink(state.c_str());
      usleep(kFlipPauseMicroseconds);
    }
  });
  int opened = 0;
  for (int i = 0; i < kRacingOpens; ++i) {
    const int result = atInitCpChannel();
    EXPECT_TRUE(result == 0 || result == 1) << result;
    EXPECT_EQ(result, isCpchannelInitialized());
    opened += result;
    atFiniCpchannel();
  }
  done.store(true);
  flipper.join();

  EXPECT_EQ(before, openDescriptorCount()) << "a descriptor of some opening is left";
  EXPECT_EQ(static_cast<size_t>(opened), sim->commands().size()) << "each success is one handshake";
  const std::set<std::string> allowed = {kBeginToOpen.message, kNotPowered.message, kNoStateFile.message};
  for (const LogLine& line : log.lines()) {
    EXPECT_EQ("", line.tag);
    EXPECT_TRUE(allowed.count(line.message) == 1) << line.message;
  }
  // Printed for the figures of the reliability notes.
  printf("racing openings: %d of %d found the state file\n", opened, kRacingOpens);
}

}  // namespace
}  // namespace orvalex::testing
