// The host liblog's capture format: one escaped line per entry.

#include <android/log.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/test_support.h"

namespace {

std::string captureFile() {
  std::ifstream in(getenv("ORVALEX_LOG_FILE"), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(LogCaptureFormat, WritesPriorityTagAndEscapedMessage) {
  orvalex::testing::LogCapture log;
  __android_log_print(ANDROID_LOG_ERROR, "OEMINFO", "a\\b\nc\rd\te %d", 7);
  __android_log_print(ANDROID_LOG_DEBUG, nullptr, "%s", "\x01\x7f\x80\xff~ ");
  __android_log_print(ANDROID_LOG_INFO, "T", "%s", "");
  EXPECT_EQ(
      "6\tOEMINFO\ta\\\\b\\nc\\rd\\te 7\n"
      "3\t\t\\x01\\x7f\\x80\\xff~ \n"
      "4\tT\t\n",
      captureFile());
}

TEST(LogCaptureFormat, KeepsLongMessagesWhole) {
  orvalex::testing::LogCapture log;
  const std::string longText(6000, 'x');
  __android_log_print(ANDROID_LOG_ERROR, "OEMINFO", "%s", longText.c_str());
  ASSERT_EQ(1u, log.lines().size());
  EXPECT_EQ(longText, log.lines()[0].message);
}

TEST(LogCaptureFormat, HoldsNoDescriptorBetweenEntries) {
  orvalex::testing::LogCapture log;
  const int before = orvalex::testing::openDescriptorCount();
  __android_log_print(ANDROID_LOG_ERROR, "OEMINFO", "one");
  EXPECT_EQ(before, orvalex::testing::openDescriptorCount());
}

}  // namespace
