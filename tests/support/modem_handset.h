// SPDX-License-Identifier: Apache-2.0
// A handset with a powered modem that a simulator serves, for tests of
// the library's exported modem functions. The channel is closed after
// every test, so each one starts as a fresh process would.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/modem_sim.h"
#include "orvalex/modem.h"
#include "tests/support/test_support.h"

namespace orvalex::testing {

inline constexpr char kPowerStatePath[] = "/sys/devices/platform/xmm_boot/state";

class ModemHandset : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("ORVALEX_AT_TIMEOUT_MS", "400", 1);
    root.write(kPowerStatePath, "ON\n");
    startModem();
  }

  void TearDown() override {
    atFiniCpchannel();
    sim.reset();
    unsetenv("ORVALEX_AT_TIMEOUT_MS");
  }

  void startModem(const std::vector<std::string>& args = {}) {
    sim.reset();
    sim = std::make_unique<ModemSim>(root.path(), args);
  }

  // Opens the channel and forgets what that logged and sent.
  void openChannel() {
    ASSERT_EQ(1, atInitCpChannel());
    log.clear();
    sim->clearRecord();
  }

  TempDeviceRoot root;
  LogCapture log;
  std::unique_ptr<ModemSim> sim;
};

}  // namespace orvalex::testing
