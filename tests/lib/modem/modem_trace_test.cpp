// SPDX-License-Identifier: Apache-2.0
// The modem's trace output: each mode's pair of commands, the second sent
// whatever the first returned, and the modes that send nothing.

#include <limits.h>

#include <string>
#include <vector>

#include "modem/modem_settings.h"
#include "tests/support/modem_handset.h"

namespace orvalex::testing {
namespace {

using Commands = std::vector<std::string>;
using ModemTrace = ModemHandset;

TEST_F(ModemTrace, EachModeSendsItsTraceThenItsPortCommand) {
  const std::vector<std::vector<std::string>> modes = readDataCases("modem_trace_commands.txt", 4);
  ASSERT_FALSE(modes.empty());
  openChannel();
  for (const std::vector<std::string>& mode : modes) {
    SCOPED_TRACE("mode " + mode[0]);
    const std::string& trace = mode[2];
    const std::string& port = mode[3];
    log.clear();
    sim->clearRecord();
    EXPECT_TRUE(modem::setModemTrace(std::stoi(mode[0])));
    EXPECT_EQ((Commands{trace, port}), sim->commands());
    EXPECT_EQ(std::vector<LogLine>{taggedDebug("set_modemlogcat_mode: " + mode[1])}, log.lines())
        << describe(log.lines());

    // A trace command that fails: the port command still goes, and the
    // call fails; so does a port command that fails.
    for (const std::string& failing : {trace, port}) {
      sim->setFaults(failing + " error\n");
      log.clear();
      sim->clearRecord();
      EXPECT_FALSE(modem::setModemTrace(std::stoi(mode[0]))) << failing;
      EXPECT_EQ((Commands{trace, port}), sim->commands());
      EXPECT_EQ((std::vector<LogLine>{taggedDebug("set_modemlogcat_mode: " + mode[1]),
                                      untagged("AT command(" + failing + ") failed err: 0\n")}),
                log.lines())
          << describe(log.lines());
    }
    sim->setFaults("");
  }

  log.clear();
  sim->clearRecord();
  for (const int other : {2, -1, INT_MIN, INT_MAX}) {
    EXPECT_TRUE(modem::setModemTrace(other)) << "mode " << other << " is left alone";
  }
  EXPECT_TRUE(sim->commands().empty());
  EXPECT_TRUE(log.lines().empty()) << describe(log.lines());
}

}  // namespace
}  // namespace orvalex::testing
