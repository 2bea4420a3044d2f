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

#include "support/test_support.h"

namespace orvalex {
namespace {

using testing::LogCapture;
using testing::LogLine;
using testing::TempDeviceRoot;

constexpr char kTypeFile[] = "/proc/tp_hw_type";
constexpr char kVendorFile[] = "/sys/android_touch/vendor";

LogLine error(const std::string& message) { return {6, "OEMINFO", message}; }
LogLine debug(const std::string& message) { return {3, "OEMINFO", message}; }

struct TypeCase {
  const char* name;
  std::string typeFile;    // "-": no type file
  const char* vendorFile;  // null: no vendor file
  std::string expected;
};

void PrintTo(const TypeCase& c, std::ostream* os) { *os << c.name; }

class TouchType : public ::testing::TestWithParam<TypeCase> {
 protected:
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
  EXPECT_EQ(error("Enter getTouchSensorInfo"), lines.front());
}

const char kVendor[] = "VLX-TP-01\n";
const std::string k59(59, 'c');

INSTANTIATE_TEST_SUITE_P(
    Files, TouchType,
    ::testing::Values(
        TypeCase{"worked_example", "id:abc\nany text\nany text\nvendor:3\nfw:12\n", kVendor,
                 "abc-ts-Truly.12"},
        TypeCase{"vendor_1", "id:abc\n\n\nvendor:1\nfw:12\n", kVendor, "abc-ts-BYD.12"},
        TypeCase{"vendor_2", "id:abc\n\n\nvendor:2\nfw:12\n", kVendor, "abc-ts-CMI.12"},
        TypeCase{"vendor_4", "id:abc\n\n\nvendor:4\nfw:12\n", kVendor, "abc-ts-TPK.12"},
        TypeCase{"vendor_5", "id:abc\n\n\nvendor:5x\nfw:12\n", kVendor, "abc-ts-O-film.12"},
        TypeCase{"vendor_0", "id:abc\n\n\nvendor:0\nfw:12\n", kVendor, "abc-ts-.12"},
        TypeCase{"vendor_6", "id:abc\n\n\nvendor:6\nfw:12\n", kVendor, "abc-ts-.12"},
        TypeCase{"vendor_letter", "id:abc\n\n\nvendor:T\nfw:12\n", kVendor, "abc-ts-.12"},
        TypeCase{"vendor_newline", "id:abc\n\n\nvendor:\nfw:12\n", kVendor, "abc-ts-.12"},
        TypeCase{"first_colon_counts", "id:a:b\n\n\nv:3:1\nfw:1:2\n", kVendor, "a:b-ts-Truly.1:2"},
        TypeCase{"empty_controller", "id:\n\n\nvendor:3\nfw:12\n", kVendor, "-ts-Truly.12"},
        // The end of the file ends the last line as its newline would: the
        // removal takes no real character.
        TypeCase{"unterminated_detail", "id:abc\n\n\nvendor:3\nfw:12", kVendor, "abc-ts-Truly.12"},
        TypeCase{"unterminated_empty_detail", "id:abc\n\n\nvendor:3\nfw:", kVendor, "abc-ts-Truly."},
        TypeCase{"empty_detail", "id:abc\n\n\nvendor:3\nfw:\n", kVendor, "abc-ts-Truly."},
        // An empty value whose ':' fills the line buffer: the removal takes the '.'.
        TypeCase{"empty_detail_filling_the_line", "id:abc\n\n\nvendor:3\n" + std::string(62, 'f') + ":\n", kVendor,
                 "abc-ts-Truly"},
        // A detail line that fills the line buffer before its newline loses its 63rd character.
        TypeCase{"full_detail_line", "id:\n\n\nvendor:\nfw:" + std::string(60, 'd') + "more\n", kVendor,
                 "-ts-." + std::string(58, 'd')},
        // The read stops after 63 characters; the rest of the line is line 1.
        TypeCase{"long_first_line",
                 std::string(58, 'x') + ":abcy" + std::string(9, 'y') + "\nskipped\nvendor:3\nfw:12\nlast\n",
                 kVendor, "abc-ts-Truly.12"},
        // Lines without ':' carry an empty value.
        TypeCase{"no_colons", "abc\n\n\n3\n12\n", kVendor, "-ts-"},
        TypeCase{"no_colon_in_detail", "id:abc\n\n\nvendor:3\n12\n", kVendor, "abc-ts-Truly"},
        // A description longer than 63 characters keeps its first 63.
        TypeCase{"overlong", "id:" + k59 + "\n\n\nvendor:5\nfw:" + std::string(20, 'f') + "\n", kVendor,
                 k59 + "-ts-"},
        TypeCase{"overlong_by_one", "id:" + std::string(52, 'c') + "\n\n\nvendor:3\nfw:12\n", kVendor,
                 std::string(52, 'c') + "-ts-Truly.1"},
        TypeCase{"four_lines", "id:abc\n\n\nvendor:3\n", kVendor, "query1 get error"},
        TypeCase{"empty_type_file", "", kVendor, "query1 get error"},
        TypeCase{"vendor_file", "-", kVendor, kVendor},
        TypeCase{"long_vendor_line", "-", "0123456789012345678901234567890123456789012345678901234\n",
                 "0123456789012345678901234567890123456789012345678"},
        TypeCase{"empty_vendor_file", "-", "", "query2  get error"},
        TypeCase{"no_files", "-", nullptr, "fopen Error"}),
    [](const ::testing::TestParamInfo<TypeCase>& info) { return info.param.name; });

TEST(TouchTypeLog, FollowsEveryLineOfTheWorkedExample) {
  TempDeviceRoot root;
  LogCapture log;
  root.write(kTypeFile, "id:abc\nany text\nany text\nvendor:3\nfw:12\n");
  char text[identity::kTouchTypeTextSize];
  EXPECT_STREQ("abc-ts-Truly.12", identity::touchScreenTypeInfo(text));
  EXPECT_EQ((std::vector<LogLine>{
                error("Enter getTouchSensorInfo"), error("strOutputTmp = id:abc\n"), error("intLen = 0"),
                error("&(strInput[i+1]) = abc\n"), error("strOutputTmp = any text\n"),
                error("strOutputTmp = any text\n"), error("strOutputTmp = vendor:3\n"), error("intLen = 7"),
                error("&(strInput[i+1]) = 3\n"), error("factory = 3"), error("strOutputTmp = fw:12\n"),
                error("intLen = 13"), error("&(strInput[i+1]) = 12\n"),
                error("getTouchSensorInfo strOutput = abc-ts-Truly.12")}),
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
  EXPECT_EQ(error("read Error"), typeLines.back());
  EXPECT_EQ(6u, typeLines.size()) << testing::describe(typeLines);

  root.remove(kTypeFile);
  log.clear();
  EXPECT_STREQ(kVendor, identity::touchScreenTypeInfo(text));
  EXPECT_EQ((std::vector<LogLine>{error("Enter getTouchSensorInfo"),
                                  error(std::string("getTouchSensorInfo strOutput = ") + kVendor)}),
            log.lines());

  root.write(kVendorFile, "");
  log.clear();
  EXPECT_STREQ("query2  get error", identity::touchScreenTypeInfo(text));
  EXPECT_EQ(std::vector<LogLine>{error("Enter getTouchSensorInfo")}, log.lines());

  root.remove(kVendorFile);
  log.clear();
  EXPECT_STREQ("fopen Error", identity::touchScreenTypeInfo(text));
  EXPECT_EQ((std::vector<LogLine>{error("Enter getTouchSensorInfo"), error("fopen Error")}), log.lines());
}

TEST(TouchTypeLog, AVendorLineWithoutValueLogsItsTerminator) {
  TempDeviceRoot root;
  LogCapture log;
  char text[identity::kTouchTypeTextSize];
  root.write(kTypeFile, "id:abc\n\n\nvendor:\nfw:12\n");
  identity::touchScreenTypeInfo(text);
  root.write(kTypeFile, "id:abc\n\n\nvendor3\nfw:12\n");
  identity::touchScreenTypeInfo(text);
  std::vector<std::string> factoryLines;
  for (const LogLine& line : log.lines()) {
    if (line.message.rfind("factory = ", 0) == 0) factoryLines.push_back(line.message);
  }
  EXPECT_EQ((std::vector<std::string>{"factory = \n", std::string("factory = \0", 11)}), factoryLines);
}

const LogLine kEntry = debug("getTouchScreenVersion \n");
const LogLine kOpenError = debug("touch screen open  ERROR\n");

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
  EXPECT_EQ((std::vector<LogLine>{kEntry, debug("getTouchScreenID: opendir \n"), kOpenError}), log.lines());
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
  EXPECT_EQ(debug("getTouchScreenID: opendir \n"), lines[1]);
  std::sort(lines.begin() + 2, lines.begin() + 4,
            [](const LogLine& a, const LogLine& b) { return a.message < b.message; });
  EXPECT_EQ(debug("getTouchScreenID: open /dev/input/.hidden = -1\n"), lines[2]);
  EXPECT_EQ(debug("getTouchScreenID: open /dev/input/event3 = -1\n"), lines[3]);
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
  EXPECT_EQ(error("cant find '/dev/input/event5' EV_KEY input devices.\n"), lines[3]);
  EXPECT_EQ(error("cant find '/dev/input/event5' EV_ABS input devices.\n"), lines[4]);
  EXPECT_EQ(0u, lines[5].message.rfind("getTouchScreenID: close /dev/input/event5 = ", 0));
  EXPECT_EQ(kOpenError, lines[6]);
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
  EXPECT_EQ((std::vector<LogLine>{kEntry, debug("ioctl ERROR\n")}), log.lines());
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
  EXPECT_EQ((std::vector<LogLine>{kEntry, debug("dbgmark touchScreenFirmwareUpgrade ret = 1\n")}),
            log.lines());

  // A control whose write fails.
  root.remove(kControl);
  ASSERT_EQ(0, symlink("/dev/full", root.hostPath(kControl).c_str()));
  log.clear();
  EXPECT_EQ(-1, identity::touchScreenFirmwareUpgrade());
  EXPECT_EQ((std::vector<LogLine>{kEntry, debug("dbgmark touchScreenFirmwareUpgrade ret = -1\n")}),
            log.lines());
  EXPECT_EQ(descriptors, testing::openDescriptorCount());
}

}  // namespace
}  // namespace orvalex
