// The host liblog's capture format: one escaped line per entry.

#include <android/log.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/test_support.h"

namespace {

// Needs a live LogCapture, which keeps ORVALEX_LOG_FILE set. The file is read raw, so the tests
// compare the escaped bytes as they were written.
std::string captureFile() {
  std::ifstream in(getenv("ORVALEX_LOG_FILE"), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(LogCaptureFormat, WritesPriorityTagAndEscapedMessage) {
  orvalex::testing::LogCapture log;
  __android_log_print(ANDROID_LOG_ERROR, "OEMINFO", "a\\b\nc\rd\te %d", 7);
  // A null tag leaves an empty field between the two tabs. The control byte, 0x7f and the bytes
  // from 0x80 up are escaped, while "~" and the space pass unchanged.
  __android_log_print(ANDROID_LOG_DEBUG, nullptr, "%s", "\x01\x7f\x80\xff~ ");
  __android_log_print(ANDROID_LOG_INFO, "T", "%s", "");
  EXPECT_EQ(
      "6\tOEMINFO\ta\\\\b\\nc\\rd\\te 7\n"
      "3\t\t\\x01\\x7f\\x80\\xff~ \n"
      "4\tT\t\n",
      captureFile());
}

// An entry holds at most 4068 bytes: the priority byte, the tag and the
// message, each text with its NUL.
TEST(LogCaptureFormat, CutsLongMessagesAsThePlatformsLoggerDoes) {
  struct Case {
    const char* tag;
    size_t length;
    size_t kept;
  };
  // With the tag "OEMINFO" the message may have 4068 - 1 - 8 - 1 = 4058 bytes, so 4058 fits and
  // 4059 loses one. A null tag counts as an empty one with its NUL: 4068 - 1 - 1 - 1 = 4065.
  for (const Case& c : {Case{"OEMINFO", 6000, 4058}, Case{"OEMINFO", 4058, 4058}, Case{"OEMINFO", 4059, 4058},
                        Case{nullptr, 12 << 20, 4065}, Case{"T", 10, 10}}) {
    orvalex::testing::LogCapture log;
    const std::string text(c.length, 'x');
    __android_log_print(ANDROID_LOG_ERROR, c.tag, "%s", text.c_str());
    ASSERT_EQ(1u, log.lines().size());
    const std::string kept = log.lines()[0].message;
    EXPECT_EQ(c.kept, kept.size()) << c.length;
    EXPECT_EQ(std::string::npos, kept.find_first_not_of("x")) << c.length;
  }
}

TEST(LogCaptureFormat, HoldsNoDescriptorBetweenEntries) {
  orvalex::testing::LogCapture log;
  const int before = orvalex::testing::openDescriptorCount();
  __android_log_print(ANDROID_LOG_ERROR, "OEMINFO", "one");
  EXPECT_EQ(before, orvalex::testing::openDescriptorCount());
}

}  // namespace
