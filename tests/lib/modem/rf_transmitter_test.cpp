// SPDX-License-Identifier: Apache-2.0
// The RF transmitter test against the simulated modem: each set-up's
// commands, the running set-up read back from the modem's answers, and the
// modes that have no set-up.

#include "modem/rf_transmitter.h"

#include <limits.h>

#include <string>
#include <vector>

#include "tests/support/modem_handset.h"

namespace orvalex::testing {
namespace {

using Commands = std::vector<std::string>;
using RfTransmitter = ModemHandset;

const Commands kStop = {"AT^FTXON=0", "AT^TMODE=0"};

TEST_F(RfTransmitter, EachSetUpSendsItsCommandsAndIsReadBackWhileItRuns) {
  openChannel();
  const std::vector<std::vector<std::string>> setUps = readDataCases("pa_test_setups.txt", 3);
  ASSERT_FALSE(setUps.empty());
  int mode = 0;
  for (const std::vector<std::string>& setUp : setUps) {
    ASSERT_EQ(std::to_string(++mode), setUp[0]) << "the set-ups in the order of their modes";
    SCOPED_TRACE("mode " + setUp[0]);
    const std::string& channel = setUp[1];
    const std::string& dac = setUp[2];

    sim->clearRecord();
    EXPECT_TRUE(modem::setPaTest(mode));
    EXPECT_EQ((Commands{"AT^TMODE=1", "AT^FCHAN=" + channel, "AT^FDAC=" + dac, "AT^FTXON=1"}), sim->commands());
    sim->clearRecord();
    EXPECT_EQ(mode, modem::runningPaTest());
    EXPECT_EQ((Commands{"AT^FTXON?", "AT^FCHAN?"}), sim->commands());

    sim->clearRecord();
    EXPECT_TRUE(modem::setPaTest(0));
    EXPECT_EQ(kStop, sim->commands());
    sim->clearRecord();
    EXPECT_EQ(0, modem::runningPaTest());
    EXPECT_EQ(Commands{"AT^FTXON?"}, sim->commands()) << "no channel query while off";
  }
  log.clear();
  sim->clearRecord();
  for (const int noSetUp : {mode + 1, -1, INT_MIN, INT_MAX}) {
    EXPECT_FALSE(modem::setPaTest(noSetUp)) << noSetUp;
  }
  EXPECT_TRUE(sim->commands().empty()) << "a mode without a set-up sends nothing";
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(RfTransmitter, EveryCommandIsSentWhenOneFails) {
  sim->setFaults("AT^FCHAN=* error\nAT^FTXON=0 error\n");
  openChannel();
  EXPECT_FALSE(modem::setPaTest(2));
  EXPECT_EQ((Commands{"AT^TMODE=1", "AT^FCHAN=3,6,62", "AT^FDAC=33", "AT^FTXON=1"}), sim->commands());
  sim->clearRecord();
  EXPECT_FALSE(modem::setPaTest(0));
  EXPECT_EQ(kStop, sim->commands());
}

// The modem's channel answer is compared over the length of each set-up's
// own answer, in the order of the modes; a transmitter that is on with no
// set-up's channel is -1, and one whose state reads as anything but on is 0.
TEST_F(RfTransmitter, TheRunningSetUpIsTheFirstWhoseAnswerBeginsTheModemsAnswer) {
  const struct {
    std::vector<std::string> modem;  // the simulator's options
    int running;
    Commands sent;
  } kCases[] = {
      {{"--set", "ftxon=1", "--set", "fchan=3,6,621"}, 2, {"AT^FTXON?", "AT^FCHAN?"}},
      {{"--set", "ftxon=1", "--set", "fchan=0,3,14120"}, 5, {"AT^FTXON?", "AT^FCHAN?"}},
      {{"--set", "ftxon=1", "--set", "fchan=0,3,141"}, -1, {"AT^FTXON?", "AT^FCHAN?"}},
      {{"--set", "ftxon=1", "--set", "fchan=1,1,1"}, -1, {"AT^FTXON?", "AT^FCHAN?"}},
      {{"--set", "ftxon=1", "--fail", "AT^FCHAN? error"}, -1, {"AT^FTXON?", "AT^FCHAN?"}},
      {{"--fail", "AT^FTXON? reply ^FTXON: 1"}, 0, {"AT^FTXON?"}},
      {{"--fail", "AT^FTXON? error"}, 0, {"AT^FTXON?"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.modem.back());
    atFiniCpchannel();
    startModem(c.modem);
    openChannel();
    EXPECT_EQ(c.running, modem::runningPaTest());
    EXPECT_EQ(c.sent, sim->commands());
  }
}

}  // namespace
}  // namespace orvalex::testing
