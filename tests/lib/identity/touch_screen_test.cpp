// SPDX-License-Identifier: Apache-2.0
// The touch-panel methods: the description assembled from the type file
// or the vendor file, and the paths of the input-device methods that need
// no emulated device.

#include "identity/touch_screen.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace orvalex {
namespace {

using testing::LogCapture;
using testing::LogLine;
using testing::tagged;
using testing::taggedDebug;
using testing::TempDeviceRoot;

// Device paths, not host paths: TempDeviceRoot places them below its own folder, and
// root.hostPath() gives the real location when a test needs to make a link or FIFO itself.
constexpr char kTypeFile[] = "/proc/tp_hw_type";
constexpr char kVendorFile[] = "/sys/android_touch/vendor";

struct TypeCase {
  std::string name;
  std::string typeFile;    // "-": no type file
  const char* vendorFile;  // null: no vendor file
  std::string expected;
};

// googletest finds this overload by argument-dependent lookup and uses it in failure messages, so
// a failing case shows its name and not a dump of the struct.
void PrintTo(const TypeCase& c, std::ostream* os) { *os << c.name; }

class TouchType : public ::testing::TestWithParam<TypeCase> {
 protected:
  // Copies the text into a string before the local buffer goes out of scope. The descriptor count
  // is taken before and after the call, so a path that returns early without closing its file
  // fails here, whichever case reached it.
  std::string typeInfo() {
    char text[identity::kTouchTypeTextSize];
    const int descriptors = testing::openDescriptorCount();
    const std::string result = identity::touchScreenTypeInfo(text);
    EXPECT_EQ(descriptors, testing::openDescriptorCount());
    return result;
  }

  TempDeviceRoot root;
  LogCapture log;
};

TEST_P(TouchType, AssemblesTheDescription) {
  const TypeCase& c = GetParam();
  if (c.typeFile != "-") root.write(kTypeFile, c.typeFile);
  if (c.vendorFile != nullptr) root.write(kVendorFile, c.vendorFile);
  EXPECT_EQ(c.expected, typeInfo());
  const std::vector<LogLine> lines = log.lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(tagged("Enter getTouchSensorInfo"), lines.front());
}

// The newline belongs to the expected text: a vendor line that fits is returned with its line end
// still on it.
const char kVendor[] = "VLX-TP-01\n";

// The type files of tests/data/touch_type_cases.txt, with the vendor file
// beside them; then the vendor file without a type file.
std::vector<TypeCase> typeCases() {
  std::vector<TypeCase> cases;
  // Three columns per record: case name, type file content, expected text. The vendor file is
  // written for all of these cases, so a result taken from it by mistake would show up as a
  // mismatch.
  for (const std::vector<std::string>& c : testing::readDataCases("touch_type_cases.txt", 3)) {
    cases.push_back({c[0], c[1], kVendor, c[2]});
  }
  cases.push_back({"vendor_file", "-", kVendor, kVendor});
  // The line has 55 characters and a newline; the expected text is its first 49 characters. The
  // newline lies beyond the cut, so unlike the vendor_file case the result has none.
  cases.push_back({"long_vendor_line", "-", "0123456789012345678901234567890123456789012345678901234\n",
                   "0123456789012345678901234567890123456789012345678"});
  // An empty vendor file opens but yields no line, which gives a different text from a file that
  // cannot be opened. The two spaces in the expected text are part of it.
  cases.push_back({"empty_vendor_file", "-", "", "query2  get error"});
  cases.push_back({"no_files", "-", nullptr, "fopen Error"});
  return cases;
}

// A parameterized suite passes with however few cases it is given, so a data file cut short would
// go unnoticed without this lower bound.
TEST(TouchTypeCases, AreReadFromTheSharedFile) {
  EXPECT_GE(testing::readDataCases("touch_type_cases.txt", 3).size(), 20u);
}

// The case names become test names, so names added to the data file must be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Files, TouchType, ::testing::ValuesIn(typeCases()),
                         [](const ::testing::TestParamInfo<TypeCase>& info) { return info.param.name; });

TEST(TouchTypeLog, FollowsEveryLineOfTheWorkedExample) {
  TempDeviceRoot root;
  LogCapture log;
  root.write(kTypeFile, "id:abc\nany text\nany text\nvendor:3\nfw:12\n");
  char text[identity::kTouchTypeTextSize];
  EXPECT_STREQ("abc-ts-Truly.12", identity::touchScreenTypeInfo(text));
  EXPECT_EQ((std::vector<LogLine>{
                tagged("Enter getTouchSensorInfo"), tagged("strOutputTmp = id:abc\n"), tagged("intLen = 0"),
                tagged("&(strInput[i+1]) = abc\n"), tagged("strOutputTmp = any text\n"),
                tagged("strOutputTmp = any text\n"), tagged("strOutputTmp = vendor:3\n"), tagged("intLen = 7"),
                tagged("&(strInput[i+1]) = 3\n"), tagged("factory = 3"), tagged("strOutputTmp = fw:12\n"),
                tagged("intLen = 13"), tagged("&(strInput[i+1]) = 12\n"),
                tagged("getTouchSensorInfo strOutput = abc-ts-Truly.12")}),
            log.lines());
}

TEST(TouchTypeLog, NamesTheFailureAndLeavesTheVendorFileAlone) {
  TempDeviceRoot root;
  LogCapture log;
  char text[identity::kTouchTypeTextSize];
  root.write(kTypeFile, "id:abc\nx\n");
  root.write(kVendorFile, kVendor);
  EXPECT_STREQ("query1 get error", identity::touchScreenTypeInfo(text));
  const std::vector<LogLine> typeLines = log.lines();
  EXPECT_EQ(tagged("read Error"), typeLines.back());
  EXPECT_EQ(6u, typeLines.size()) << testing::describe(typeLines);

  root.remove(kTypeFile);
  log.clear();
  EXPECT_STREQ(kVendor, identity::touchScreenTypeInfo(text));
  EXPECT_EQ((std::vector<LogLine>{tagged("Enter getTouchSensorInfo"),
                                  tagged(std::string("getTouchSensorInfo strOutput = ") + kVendor)}),
            log.lines());

  root.write(kVendorFile, "");
  log.clear();
  EXPECT_STREQ("query2  get error", identity::touchScreenTypeInfo(text));
  EXPECT_EQ(std::vector<LogLine>{tagged("Enter getTouchSensorInfo")}, log.lines());

  root.remove(kVendorFile);
  log.clear();
  EXPECT_STREQ("fopen Error", identity::touchScreenTypeInfo(text));
  EXPECT_EQ((std::vector<LogLine>{tagged("Enter getTouchSensorInfo"), tagged("fopen Error")}), log.lines());
}

TEST(TouchTypeLog, AVendorLineWithoutValueLogsItsTerminator) {
  TempDeviceRoot root;
  LogCapture log;
  char text[identity::kTouchTypeTextSize];
  root.write(kTypeFile, "id:abc\n\n\nvendor:\nfw:12\n");
  // The returned text is ignored: this test is about what the "factory = " log line holds.
  identity::touchScreenTypeInfo(text);
  root.write(kTypeFile, "id:abc\n\n\nvendor3\nfw:12\n");
  identity::touchScreenTypeInfo(text);
  std::vector<std::string> factoryLines;
  for (const LogLine& line : log.lines()) {
    if (line.message.rfind("factory = ", 0) == 0) factoryLines.push_back(line.message);
  }
  // With "vendor:" the character after the colon is the newline. With "vendor3" there is no colon,
  // and the logged character is a NUL. The explicit length 11 counts the ten characters of
  // "factory = " plus that NUL, which a plain literal would lose.
  EXPECT_EQ((std::vector<std::string>{"factory = \n", std::string("factory = \0", 11)}), factoryLines);
}

const LogLine kEntry = taggedDebug("getTouchScreenVersion \n");
const LogLine kOpenError = taggedDebug("touch screen open  ERROR\n");

TEST(TouchScreenId, WithoutInputDevicesEndsWithTheFirstDevicesOpen) {
  TempDeviceRoot root;
  LogCapture log;
  const int descriptors = testing::openDescriptorCount();
  EXPECT_STREQ("query error", identity::touchScreenId());
  EXPECT_EQ(std::vector<LogLine>{kEntry}, log.lines()) << "no /dev/input";

  root.write("/dev/input/.keep", "");
  root.remove("/dev/input/.keep");
  log.clear();
  EXPECT_STREQ("query error", identity::touchScreenId());
  EXPECT_EQ((std::vector<LogLine>{kEntry, taggedDebug("getTouchScreenID: opendir \n"), kOpenError}), log.lines());
  EXPECT_EQ(descriptors, testing::openDescriptorCount());
}

TEST(TouchScreenId, EntriesThatDoNotOpenAreLoggedAndPassedOver) {
  TempDeviceRoot root;
  LogCapture log;
  root.write("/dev/input/.keep", "");
  root.remove("/dev/input/.keep");
  // Links to nothing: entries whose open fails, one named with a leading '.'.
  for (const char* name : {".hidden", "event3"}) {
    ASSERT_EQ(0, symlink("missing", root.hostPath(std::string("/dev/input/") + name).c_str()));
  }
  const int descriptors = testing::openDescriptorCount();
  EXPECT_STREQ("query error", identity::touchScreenId());
  EXPECT_EQ(descriptors, testing::openDescriptorCount());
  std::vector<LogLine> lines = log.lines();
  ASSERT_EQ(5u, lines.size()) << testing::describe(lines);
  EXPECT_EQ(kEntry, lines[0]);
  EXPECT_EQ(taggedDebug("getTouchScreenID: opendir \n"), lines[1]);
  std::sort(lines.begin() + 2, lines.begin() + 4,
            [](const LogLine& a, const LogLine& b) { return a.message < b.message; });
  EXPECT_EQ(taggedDebug("getTouchScreenID: open /dev/input/.hidden = -1\n"), lines[2]);
  EXPECT_EQ(taggedDebug("getTouchScreenID: open /dev/input/event3 = -1\n"), lines[3]);
  EXPECT_EQ(kOpenError, lines[4]);
}

TEST(TouchScreenId, AFifoAmongTheEntriesIsOpenedWithoutWaiting) {
  TempDeviceRoot root;
  LogCapture log;
  root.write("/dev/input/.keep", "");
  root.remove("/dev/input/.keep");
  ASSERT_EQ(0, mkfifo(root.hostPath("/dev/input/event5").c_str(), 0600));
  const int descriptors = testing::openDescriptorCount();
  alarm(10);  // a scan that waits for a writer ends the test here
  EXPECT_STREQ("query error", identity::touchScreenId());
  alarm(0);
  EXPECT_EQ(descriptors, testing::openDescriptorCount());
  std::vector<LogLine> lines = log.lines();
  ASSERT_EQ(7u, lines.size()) << testing::describe(lines);
  EXPECT_EQ(tagged("cant find '/dev/input/event5' EV_KEY input devices.\n"), lines[3]);
  EXPECT_EQ(tagged("cant find '/dev/input/event5' EV_ABS input devices.\n"), lines[4]);
  EXPECT_EQ(0u, lines[5].message.rfind("getTouchScreenID: close /dev/input/event5 = ", 0));
  EXPECT_EQ(kOpenError, lines[6]);
}

// The scan's judgement of one input device, from its key and axis bits:
// multi-touch needs ABS_MT_TOUCH_MAJOR (48), ABS_MT_POSITION_X (53) and
// ABS_MT_POSITION_Y (54); single-touch BTN_TOUCH (key 330), ABS_X (0) and
// ABS_Y (1). A device that is neither is closed and the scan goes on.
TEST(TouchScreenId, JudgesEachDeviceByItsKeyAndAxisBits) {
  enum class Judged { kMultiTouch, kSingleTouch, kNeither };
  const struct {
    const char* name;
    const char* device;
    Judged judged;
  } kCases[] = {
      {"multi_touch", "abs 48 53 54", Judged::kMultiTouch},
      {"both_is_multi_touch", "key 330\nabs 0 1 48 53 54", Judged::kMultiTouch},
      {"multi_touch_among_other_bits", "key 1 2 767\nabs 47 48 49 53 54 55 63", Judged::kMultiTouch},
      {"single_touch", "key 330\nabs 0 1", Judged::kSingleTouch},
      {"single_touch_with_two_multi_touch_axes", "key 330\nabs 0 1 53 54", Judged::kSingleTouch},
      {"no_touch_major", "abs 53 54", Judged::kNeither},
      {"no_position_x", "abs 48 54", Judged::kNeither},
      {"no_position_y", "abs 48 53", Judged::kNeither},
      {"no_btn_touch", "abs 0 1", Judged::kNeither},
      {"a_neighbour_of_btn_touch", "key 329 331\nabs 0 1", Judged::kNeither},
      {"no_abs_x", "key 330\nabs 1", Judged::kNeither},
      {"no_abs_y", "key 330\nabs 0", Judged::kNeither},
      {"keys_only", "key 114 115 116", Judged::kNeither},
      // A failed query leaves its mask zero.
      {"multi_touch_whose_axis_query_fails", "abs 48 53 54\nfail abs", Judged::kNeither},
      {"single_touch_whose_key_query_fails", "key 330\nabs 0 1\nfail key", Judged::kNeither},
      {"multi_touch_whose_key_query_fails", "abs 48 53 54\nfail key", Judged::kMultiTouch},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDeviceRoot root;
    root.write("/dev/input/event0", std::string("name panel\n") + c.device + "\n");
    LogCapture log;
    const int descriptors = testing::openDescriptorCount();
    EXPECT_STREQ("query error", identity::touchScreenId());
    EXPECT_EQ(descriptors, testing::openDescriptorCount());
    std::vector<LogLine> lines = log.lines();
    // The entry, the folder's open and the device's open come first.
    ASSERT_GE(lines.size(), 4u) << testing::describe(lines);
    EXPECT_EQ(0u, lines[2].message.rfind("getTouchScreenID: open /dev/input/event0 = ", 0));
    lines.erase(lines.begin(), lines.begin() + 3);
    std::erase_if(lines, [](const LogLine& line) { return line.message.rfind("cant find ", 0) == 0; });
    switch (c.judged) {
      case Judged::kMultiTouch:
        EXPECT_EQ(std::vector<LogLine>{taggedDebug("/dev/input/event0 ioctl ERROR\n")}, lines);
        break;
      case Judged::kSingleTouch:
        EXPECT_EQ(std::vector<LogLine>{taggedDebug("event1 ioctl ERROR\n")}, lines);
        break;
      case Judged::kNeither:
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(0u, lines[0].message.rfind("getTouchScreenID: close /dev/input/event0 = ", 0))
            << testing::describe(lines);
        break;
    }
  }
}

TEST(TouchScreenVersion, FailsWithoutTheFirstDevice) {
  TempDeviceRoot root;
  LogCapture log;
  char name[identity::kInputNameTextSize];
  EXPECT_STREQ("query error", identity::touchScreenVersion(name));
  EXPECT_EQ((std::vector<LogLine>{kEntry, kOpenError}), log.lines());
}

TEST(TouchScreenVersion, FailsWhenTheNameQueryFails) {
  TempDeviceRoot root;
  LogCapture log;
  root.write("/dev/input/event0", "name VLX touch\nfail name\n");
  char name[identity::kInputNameTextSize];
  const int descriptors = testing::openDescriptorCount();
  EXPECT_STREQ("query error", identity::touchScreenVersion(name));
  EXPECT_EQ(descriptors, testing::openDescriptorCount());
  EXPECT_EQ((std::vector<LogLine>{kEntry, taggedDebug("ioctl ERROR\n")}), log.lines());
}

TEST(TouchScreenFirmware, WritesTheOneByteCommand) {
  TempDeviceRoot root;
  LogCapture log;
  const char kControl[] = "/sys/touch_screen/update_firmware";
  const int descriptors = testing::openDescriptorCount();
  EXPECT_EQ(-1, identity::touchScreenFirmwareUpgrade());
  EXPECT_EQ((std::vector<LogLine>{kEntry, kOpenError}), log.lines());

  root.write(kControl, "");
  log.clear();
  EXPECT_EQ(1, identity::touchScreenFirmwareUpgrade());
  EXPECT_EQ(std::string("2"), root.read(kControl));
  EXPECT_EQ((std::vector<LogLine>{kEntry, taggedDebug("dbgmark touchScreenFirmwareUpgrade ret = 1\n")}),
            log.lines());

  // A control whose write fails.
  root.remove(kControl);
  ASSERT_EQ(0, symlink("/dev/full", root.hostPath(kControl).c_str()));
  log.clear();
  EXPECT_EQ(-1, identity::touchScreenFirmwareUpgrade());
  EXPECT_EQ((std::vector<LogLine>{kEntry, taggedDebug("dbgmark touchScreenFirmwareUpgrade ret = -1\n")}),
            log.lines());
  EXPECT_EQ(descriptors, testing::openDescriptorCount());
}

}  // namespace
}  // namespace orvalex
