// SPDX-License-Identifier: Apache-2.0
// OEM information records through the liboeminfo stand-in: the order of
// calls, each failing step, and the limits of the read.

#include "nvdata/oem_records.h"

#include <gtest/gtest.h>
#include <limits.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace orvalex {
namespace {

using testing::LogCapture;
using testing::LogLine;
using testing::tagged;
using testing::TempDeviceRoot;

// A handset whose OEM information area records every call made to it.
class OemRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(root.hostPath("/dev/oeminfo"));
    // The list starts as an empty file, so calls() can be asked even when nothing has been
    // recorded.
    root.write("/.sim/oeminfo/calls", "");
  }

  // Replaces the whole control text, so an empty string lifts the faults set before.
  void control(const std::string& text) { root.write("/.sim/oeminfo/control", text); }
  std::string record(int type) const { return root.read("/dev/oeminfo/" + std::to_string(type)); }
  void setRecord(int type, const std::string& bytes) {
    root.write("/dev/oeminfo/" + std::to_string(type), bytes);
  }
  std::vector<std::string> calls() const {
    std::vector<std::string> lines;
    const std::string text = root.read("/.sim/oeminfo/calls");
    // Splits at newlines and relies on the last line ending in one too, since the next start is
    // end + 1.
    for (size_t start = 0; start < text.size();) {
      const size_t end = text.find('\n', start);
      lines.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    return lines;
  }
  std::string readText(int type) {
    const std::unique_ptr<char[]> text = nvdata::readOemRecord(type);
    // The null pointer of a failed read becomes a marker text, which keeps it apart from the "" of
    // an empty record.
    return text == nullptr ? "(failed)" : std::string(text.get());
  }

  TempDeviceRoot root;
  LogCapture log;
};

// The full sequence of a good write of 8 bytes to record 3: three calls store it, then the area is
// opened again and the record described and read back. Failing writes are compared with a leading
// part of this list.
const std::vector<std::string> kWriteCalls3of8 = {"oeminfo_init 3 8 -> 1",   "oeminfo_program 3 8 -> 1",
                                                  "oeminfo_finalize 3 -> 1", "oeminfo_init_device -> 1",
                                                  "oeminfo_get_info 3 -> 1", "oeminfo_read 3 8 -> 1"};

TEST_F(OemRecords, TypesOutside1To28AreRefusedAndNothingIsWritten) {
  setRecord(3, "old");
  for (const int type : {0, 29, -5, INT_MIN, INT_MAX}) {
    log.clear();
    EXPECT_FALSE(nvdata::writeOemRecord(type, 2, "zz")) << type;
    EXPECT_EQ((std::vector<LogLine>{tagged("type is err, type is " + std::to_string(type) + ".")}), log.lines())
        << type;
  }
  EXPECT_EQ(std::vector<std::string>{}, calls()) << "the area is not touched";
  EXPECT_EQ("old", record(3)) << "nor record 3 in their place";
  log.clear();
  EXPECT_FALSE(nvdata::writeOemRecord(29, 0, "zz"));
  EXPECT_EQ((std::vector<LogLine>{tagged("type is err, type is 29.")}), log.lines())
      << "the type is told first";
}

TEST_F(OemRecords, Types1To28AreWrittenAsGiven) {
  for (const int type : {1, 2, 3, 27, 28}) {
    log.clear();
    EXPECT_TRUE(nvdata::writeOemRecord(type, 3, "abc"));
    EXPECT_EQ("abc", record(type));
    EXPECT_EQ((std::vector<LogLine>{tagged("type is ok, type is " + std::to_string(type) + "."),
                                    tagged("info_len is ok, info_len is 3.")}),
              log.lines());
  }
}

TEST_F(OemRecords, ALengthBeyondTheTextIsZeroPaddedAndAShorterOneCutsIt) {
  EXPECT_TRUE(nvdata::writeOemRecord(3, 8, "abc"));
  // The explicit 8 keeps the five padding zeros, which a plain C string would drop.
  EXPECT_EQ(std::string("abc\0\0\0\0\0", 8), record(3));
  // Has to come before the second write, which adds its own calls to the list.
  EXPECT_EQ(kWriteCalls3of8, calls());
  EXPECT_TRUE(nvdata::writeOemRecord(5, 2, "abcd"));
  EXPECT_EQ("ab", record(5));
}

TEST_F(OemRecords, ALengthOfZeroOrLessCallsNothing) {
  for (const int length : {0, -1}) {
    log.clear();
    EXPECT_FALSE(nvdata::writeOemRecord(3, length, "abc"));
    EXPECT_EQ((std::vector<LogLine>{tagged("type is ok, type is 3."),
                                    tagged("info_len is err, info_len is " + std::to_string(length) + ".")}),
              log.lines());
  }
  EXPECT_TRUE(calls().empty());
}

struct StepCase {
  std::string control;
  std::string logLine;
  size_t callsMade;  // the failing one included
};

// The steps of tests/data/oem_fault_steps.txt of one operation, for a record
// of `type`.
std::vector<StepCase> faultSteps(const std::string& operation, int type) {
  std::vector<StepCase> steps;
  for (const std::vector<std::string>& step : testing::readDataCases("oem_fault_steps.txt", 4)) {
    if (step[0] != operation) continue;
    std::string control = step[1];
    const size_t at = control.find("TYPE");
    // Puts the record number in place of the four letters TYPE; a control without them is used as
    // it stands.
    if (at != std::string::npos) control.replace(at, 4, std::to_string(type));
    steps.push_back({control, step[2], std::stoul(step[3])});
  }
  // Without this, an operation with no steps in the file would let the tests that loop over them
  // pass without checking anything.
  EXPECT_FALSE(steps.empty()) << operation;
  return steps;
}

TEST_F(OemRecords, EachFailingWriteStepStopsTheWriteWithItsLine) {
  for (const StepCase& step : faultSteps("write", 3)) {
    control(step.control + "\n");
    root.write("/.sim/oeminfo/calls", "");
    log.clear();
    EXPECT_FALSE(nvdata::writeOemRecord(3, 8, "abcdefgh")) << step.control;
    EXPECT_EQ((std::vector<LogLine>{tagged("type is ok, type is 3."), tagged("info_len is ok, info_len is 8."),
                                    tagged(step.logLine)}),
              log.lines())
        << step.control;
    std::vector<std::string> expected(kWriteCalls3of8.begin(), kWriteCalls3of8.begin() + step.callsMade);
    if (step.control.rfind("fail", 0) == 0) expected.back().back() = '0';
    EXPECT_EQ(expected, calls()) << step.control;
  }
}

TEST_F(OemRecords, ASizeOtherThanTheLengthFailsWithoutALine) {
  control("size 3 9\n");
  EXPECT_FALSE(nvdata::writeOemRecord(3, 8, "abcdefgh"));
  EXPECT_EQ((std::vector<LogLine>{tagged("type is ok, type is 3."), tagged("info_len is ok, info_len is 8.")}),
            log.lines());
  EXPECT_EQ(std::vector<std::string>(kWriteCalls3of8.begin(), kWriteCalls3of8.begin() + 5), calls())
      << "no read after the mismatch";
}

TEST_F(OemRecords, ReadGivesTheTextUpToTheFirstZeroByteAndNeverPastTheRecord) {
  setRecord(1, "abc");  // no zero byte
  setRecord(2, std::string("ab\0cd", 5));
  setRecord(4, "");
  EXPECT_EQ("abc", readText(1));
  EXPECT_EQ("ab", readText(2));
  EXPECT_EQ("", readText(4));
  const std::vector<std::string> made = calls();
  // Three reads of three calls each, so even the empty record goes through oeminfo_read. The
  // assertion also guards the slice taken below.
  ASSERT_EQ(9u, made.size());
  EXPECT_EQ((std::vector<std::string>{"oeminfo_init_device -> 1", "oeminfo_get_info 1 -> 1",
                                      "oeminfo_read 1 3 -> 1"}),
            std::vector<std::string>(made.begin(), made.begin() + 3));
  EXPECT_TRUE(log.lines().empty()) << testing::describe(log.lines());
}

TEST_F(OemRecords, ARecordOf16384BytesIsReadAndOneOf16385IsRefused) {
  setRecord(6, std::string(16384, 'x'));
  EXPECT_EQ(std::string(16384, 'x'), readText(6));
  setRecord(6, std::string(16385, 'y'));
  root.write("/.sim/oeminfo/calls", "");
  EXPECT_EQ("(failed)", readText(6));
  EXPECT_EQ((std::vector<LogLine>{tagged("total_size is 16385, buffer_len is too small.")}), log.lines());
  EXPECT_EQ((std::vector<std::string>{"oeminfo_init_device -> 1", "oeminfo_get_info 6 -> 1"}), calls());
}

TEST_F(OemRecords, ANegativeSizeCountsAsTooLarge) {
  setRecord(6, "abc");
  control("size 6 -1\n");
  EXPECT_EQ("(failed)", readText(6));
  EXPECT_EQ((std::vector<LogLine>{tagged("total_size is -1, buffer_len is too small.")}), log.lines());
}

TEST_F(OemRecords, EachFailingReadStepStopsTheReadWithItsLine) {
  setRecord(3, "abc");
  for (const StepCase& step : faultSteps("read", 3)) {
    control(step.control + "\n");
    root.write("/.sim/oeminfo/calls", "");
    log.clear();
    EXPECT_EQ("(failed)", readText(3)) << step.control;
    EXPECT_EQ(std::vector<LogLine>{tagged(step.logLine)}, log.lines()) << step.control;
    EXPECT_EQ(step.callsMade, calls().size()) << "no call after the failing one";
  }
  // An absent record fails at its description.
  control("");
  log.clear();
  EXPECT_EQ("(failed)", readText(7));
  EXPECT_EQ(std::vector<LogLine>{tagged("oeminfo_get_info() fail.2")}, log.lines());
}

}  // namespace
}  // namespace orvalex
