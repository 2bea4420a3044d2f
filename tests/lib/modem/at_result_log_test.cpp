// SPDX-License-Identifier: Apache-2.0
// logAtResult: one line per result code, the response logged as data.

#include <gtest/gtest.h>

#include "modem/at_senders.h"
#include "tests/support/test_support.h"

namespace orvalex {
namespace {

using testing::LogCapture;
using testing::LogLine;

TEST(LogAtResult, LogsOneLinePerCode) {
  const struct {
    int code;
    const char* response;
    const char* logged;
  } cases[] = {
      {0, "^FTXON:1", "^FTXON:1"},
      // Conversions in the response are text, and no argument is read for them.
      {0, "%s%n%d %%", "%s%n%d %%"},
      {0, "", ""},
      {-1, "ignored", "CP channel not initialized and init failed"},
      {-2, "ignored", "SND AT CMD failed"},
      {-3, "ignored", "SND AT CMD success but no response"},
      {-4, "ignored", "Unknown error!"},
      {1, "ignored", "Unknown error!"},
  };
  for (const auto& c : cases) {
    LogCapture log;
    modem::logAtResult(c.code, c.response);
    EXPECT_EQ(std::vector<LogLine>{(LogLine{6, "OEMINFO", c.logged})}, log.lines()) << c.code;
  }
}

}  // namespace
}  // namespace orvalex
