// SPDX-License-Identifier: Apache-2.0
// The modem's power-state file in every form.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/file_forms.h"
#include "orvalex/modem.h"

namespace orvalex::testing {
namespace {

using Lines = std::vector<LogLine>;

constexpr char kPowerState[] = "/sys/devices/platform/xmm_boot/state";

class PowerStateFile : public FileForms {};

TEST_P(PowerStateFile, StateInAnyFormIsNotPowered) {
  // What the check reads of the binary form holds no "ON".
  const std::string checked = binaryBytes().substr(0, 31);
  ASSERT_EQ(std::string::npos, std::string(checked.c_str()).find("ON"));
  plant(kPowerState);
  EXPECT_EQ(0, observe(atInitCpChannel));
  EXPECT_EQ(0, isCpchannelInitialized());
  Lines expected;
  // A folder opens and fails its read, and so does a FIFO whose peer sends
  // nothing, as the state is read without waiting.
  if (form() == Form::kFolder || form() == Form::kHeldFifo)
    expected.push_back(untagged("atIsCpPowerOn: Error reading modem state\n"));
  expected.push_back(untagged("cp is not power on.\n"));
  EXPECT_EQ(expected, lines()) << describe(lines());
}

INSTANTIATE_TEST_SUITE_P(Forms, PowerStateFile, ::testing::ValuesIn(allForms()), formName);

}  // namespace
}  // namespace orvalex::testing
