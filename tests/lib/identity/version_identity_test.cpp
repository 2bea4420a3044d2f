// SPDX-License-Identifier: Apache-2.0
// The version texts of getSHVersion and the board identity of readBoardID
// and readHWBoardID, on a fresh device root per case.

#include "identity/version_identity.h"

#include <gtest/gtest.h>
#include <limits.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace orvalex {
namespace {

using testing::LogCapture;
using testing::LogLine;
using testing::TempDeviceRoot;

constexpr char kBuildProp[] = "/system/build.prop";
constexpr char kBoardIdFile[] = "/sys/kernel/debug/boardid/id";
constexpr char kAppInfo[] = "/proc/app_info";
constexpr char kKernelVersion[] = "/proc/sys/kernel/version";

// The line versionText logs on entry. It carries the kind as passed in, so it is expected for
// invalid kinds as well.
LogLine entryLine(int kind) {
  return {6, "OEMINFO", "getSHVersion called! ver_kind = " + std::to_string(kind)};
}

// Shared base of the suites below. googletest builds a new fixture for each test, so files and log
// lines from one case cannot reach the next; within a test they do accumulate.
class Identity : public ::testing::Test {
 protected:
  // The text of `kind`; the call must leave no descriptor open.
  std::string version(int kind) {
    // The buffers live just for this call, so the text is copied into a string before they go out
    // of scope.
    identity::VersionBuffers buffers;
    const int descriptors = testing::openDescriptorCount();
    const std::string text = identity::versionText(kind, buffers);
    EXPECT_EQ(descriptors, testing::openDescriptorCount()) << "kind " << kind;
    return text;
  }

  // Runs the kind once more on a cleared log, so the result holds the lines of that one call even
  // when the test has made others before.
  std::vector<LogLine> logOf(int kind) {
    log.clear();
    version(kind);
    return log.lines();
  }

  TempDeviceRoot root;
  LogCapture log;
};

struct PropertyCase {
  const char* name;
  const char* buildProp;  // null: no build.prop
  const char* expected;
};

void PrintTo(const PropertyCase& c, std::ostream* os) { *os << c.name; }

// The two sides of the length limit: 63 characters are accepted, 64 are refused. They are
// namespace-scope constants because the cases keep their c_str() pointers, which must stay valid
// while the tests run.
const std::string k63(63, 'v');
const std::string k64(64, 'v');

// WithParamInterface adds the parameter without a second ::testing::Test base; TestWithParam would
// bring one besides the one Identity already has.
class PropertyKinds : public Identity, public ::testing::WithParamInterface<PropertyCase> {};

// Each property kind reads its own property: the case's value is given to
// that property alone, the others hold a decoy.
TEST_P(PropertyKinds, AcceptValuesOfOneTo63Characters) {
  const PropertyCase& c = GetParam();
  // The kinds that are read from properties. Of the others, 3 is the board name, 4 the modem
  // version, 6 the modem compile time and 7 the kernel version; they have their own tests below.
  const struct {
    int kind;
    const char* property;
  } kinds[] = {{0, "ro.confg.vl_ubootversion"},
               {1, "ro.confg.vl_bootversion"},
               {2, "ro.confg.vl_systemversion"},
               {5, "ro.build.date"}};
  for (const auto& kind : kinds) {
    if (c.buildProp != nullptr) {
      std::string props;
      for (const auto& other : kinds) {
        // A kind that read another kind's property would return "decoy" and fail, which one value
        // shared by all the properties could not reveal.
        if (other.kind != kind.kind) props += std::string(other.property) + "=decoy\n";
      }
      props += std::string(kind.property) + "=" + c.buildProp + "\n";
      root.write(kBuildProp, props);
    }
    // The loop makes one call per kind on the same capture; without this the second kind would
    // also see the first one's entry line.
    log.clear();
    EXPECT_EQ(c.expected, version(kind.kind)) << kind.property;
    EXPECT_EQ(std::vector<LogLine>{entryLine(kind.kind)}, log.lines());
  }
}

// An empty value and a missing file both give the default "(unknown)", while a value that is too
// long gives an error text and is not cut to 63 characters.
INSTANTIATE_TEST_SUITE_P(Values, PropertyKinds,
                         ::testing::Values(PropertyCase{"set", "QX4-BOOT-V2.10", "QX4-BOOT-V2.10"},
                                           PropertyCase{"one_character", "7", "7"},
                                           PropertyCase{"empty", "", "(unknown)"},
                                           PropertyCase{"no_build_prop", nullptr, "(unknown)"},
                                           PropertyCase{"63_characters", k63.c_str(), k63.c_str()},
                                           PropertyCase{"64_characters", k64.c_str(), "get prop failed!"}),
                         [](const ::testing::TestParamInfo<PropertyCase>& info) { return info.param.name; });

// Here the file exists but lacks the property, unlike the no_build_prop case. Kind 0 then finds
// its value in the same file, which shows that the file was readable.
TEST_F(Identity, AnUnsetPropertyGivesTheDefault) {
  root.write(kBuildProp, "ro.confg.vl_ubootversion=QX4-UBOOT\n");
  EXPECT_EQ("(unknown)", version(1));
  EXPECT_EQ("QX4-UBOOT", version(0));
}

struct BoardCase {
  const char* name;
  const char* file;  // null: no board-id file
  const char* boardName;
  const char* line;  // what readBoardID gives
};

void PrintTo(const BoardCase& c, std::ostream* os) { *os << c.name; }

class BoardIds : public Identity, public ::testing::WithParamInterface<BoardCase> {};

// Checks two views of one file: version(3) turns the first line into a board name, and
// boardIdLine() returns that line as it was read. The log is compared before boardIdLine() runs,
// so it covers version(3) alone.
TEST_P(BoardIds, NameTheBoardAndGiveTheLine) {
  const BoardCase& c = GetParam();
  if (c.file != nullptr) root.write(kBoardIdFile, c.file);
  EXPECT_EQ(c.boardName, version(3));
  EXPECT_EQ(std::vector<LogLine>{entryLine(3)}, log.lines());
  char buffer[identity::kBoardValueSize];
  // boardIdLine() is called directly and not through version(), so the descriptor check has to be
  // repeated here.
  const int descriptors = testing::openDescriptorCount();
  EXPECT_EQ(c.line, std::string(identity::boardIdLine(buffer)));
  EXPECT_EQ(descriptors, testing::openDescriptorCount());
}

// "board id: 0x213" is 15 characters; with 40 zeros and the newline the line has 56, of which 49
// are returned. The second constant is built from this one and must stay below it, since
// initialization follows the order in the file.
const std::string kLongBoardLine = "board id: 0x213" + std::string(40, '0') + "\n";
const std::string kLongBoardLineRead = kLongBoardLine.substr(0, 49);

// The whole line has to match, newline included: "0x213" without a newline and "0x2130" are both
// unknown, though they start like a known id. Text after the first line is ignored. A missing and
// an empty file give the same name text and an empty line.
INSTANTIATE_TEST_SUITE_P(
    Files, BoardIds,
    ::testing::Values(
        BoardCase{"shared_name", "board id: 0x213\n", "QX4R7120M_VB_36712", "board id: 0x213\n"},
        BoardCase{"first_entry", "board id: 0x124\n", "QX4ALDERM_VA", "board id: 0x124\n"},
        BoardCase{"last_entry", "board id: 0x400\nsecond line\n", "QX4ALDERM_VC", "board id: 0x400\n"},
        BoardCase{"own_name", "board id: 0x211\n", "QX4R7120M_VB_47", "board id: 0x211\n"},
        BoardCase{"no_newline", "board id: 0x213", "NO SUCH BOARDID!", "board id: 0x213"},
        BoardCase{"fourth_digit", "board id: 0x2130\n", "NO SUCH BOARDID!", "board id: 0x2130\n"},
        BoardCase{"unknown_id", "board id: 0x999\n", "NO SUCH BOARDID!", "board id: 0x999\n"},
        BoardCase{"long_line", kLongBoardLine.c_str(), "NO SUCH BOARDID!", kLongBoardLineRead.c_str()},
        BoardCase{"empty_file", "", "get boardid failed!", ""},
        BoardCase{"no_file", nullptr, "get boardid failed!", ""}),
    [](const ::testing::TestParamInfo<BoardCase>& info) { return info.param.name; });

TEST_F(Identity, KernelVersionIsTheFirstLineUpTo63Characters) {
  root.write(kKernelVersion, "#1 SMP PREEMPT Tue Dec 15 10:30:02 CST 2026\nmore\n");
  EXPECT_EQ("#1 SMP PREEMPT Tue Dec 15 10:30:02 CST 2026\n", version(7));
  // 70 characters against a limit of 63: the result is the first 63, without the newline. The
  // shorter line above fits and keeps its newline.
  const std::string longLine(70, 'k');
  root.write(kKernelVersion, longLine + "\n");
  EXPECT_EQ(longLine.substr(0, 63), version(7));
  root.write(kKernelVersion, "");
  EXPECT_EQ("query  get error", version(7));
  root.remove(kKernelVersion);
  EXPECT_EQ("query open error", version(7));
  // A file that opens but cannot be read: a folder.
  root.write("/proc/sys/kernel/version/x", "");
  EXPECT_EQ("query  get error", version(7));
  EXPECT_EQ(std::vector<LogLine>{entryLine(7)}, logOf(7));
}

TEST_F(Identity, KindsOutsideZeroToSevenAreAnError) {
  // The smallest and largest int are included beside the neighbours of the valid range, 8 and -1,
  // so a table lookup without both bounds would be caught.
  for (const int kind : {8, -1, INT_MIN, INT_MAX}) {
    EXPECT_EQ("Error!", version(kind)) << kind;
    EXPECT_EQ(std::vector<LogLine>{entryLine(kind)}, logOf(kind));
  }
}

TEST_F(Identity, ModemCompileTimeIsFixedAndTheModemIsNotTouched) {
  // A powered modem without a tty: any attempt to open the channel would log.
  root.write("/sys/devices/platform/xmm_boot/state", "ON\n");
  EXPECT_EQ("NO CP COMPILE TIME!", version(6));
  EXPECT_EQ(std::vector<LogLine>{entryLine(6)}, logOf(6));
}

TEST_F(Identity, ModemVersionOfAnUnreachableModemIsNoVersion) {
  EXPECT_EQ("NO CP VERSION!", version(4));
  // at(1) below throws if the entry line stands alone, so a call that never reached the command
  // sender fails the test too.
  const std::vector<LogLine> lines = log.lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(entryLine(4), lines[0]);
  // Only the sender's own (untagged) lines follow: no result line of the library's.
  for (size_t i = 1; i < lines.size(); ++i) EXPECT_EQ("", lines[i].tag) << testing::describe(lines);
  EXPECT_EQ("send_at_command_singleline command=at+xgendata,responsePrefix=+XGENDATA:.\n",
            lines.at(1).message);
}

struct AppInfoCase {
  const char* name;
  const char* appInfo;  // null: no /proc/app_info
  const char* expected;
};

void PrintTo(const AppInfoCase& c, std::ostream* os) { *os << c.name; }

class HardwareBoardIds : public Identity, public ::testing::WithParamInterface<AppInfoCase> {};

// The file holds a tag on one line and its value on the next. An empty result is a valid outcome
// here, and unlike versionText this call is expected to log nothing at all.
TEST_P(HardwareBoardIds, PreferTheHardwareVersionAndFallBackToTheBoardId) {
  const AppInfoCase& c = GetParam();
  if (c.appInfo != nullptr) root.write(kAppInfo, c.appInfo);
  char buffer[identity::kBoardValueSize];
  const int descriptors = testing::openDescriptorCount();
  EXPECT_EQ(c.expected, std::string(identity::hardwareBoardId(buffer)));
  EXPECT_EQ(descriptors, testing::openDescriptorCount());
  EXPECT_EQ(std::vector<LogLine>{}, log.lines());
}

// hw_version wins even when board_id comes first in the file. If its value is empty or the file
// ends at the tag, the board_id value "B7" is used instead. When neither gives a value, the result
// is the empty string.
INSTANTIATE_TEST_SUITE_P(
    AppInfo, HardwareBoardIds,
    ::testing::Values(AppInfoCase{"hardware_version", "board_id\nB7\nhw_version\nQX4-HW-B\n", "QX4-HW-B"},
                      AppInfoCase{"empty_hardware_version", "hw_version\n\nboard_id\nB7\n", "B7"},
                      AppInfoCase{"hardware_version_last", "board_id\nB7\nhw_version\n", "B7"},
                      AppInfoCase{"board_id_only", "FLASH_ID\nF\nboard_id\n0x213\n", "0x213"},
                      AppInfoCase{"empty_board_id", "board_id\n\n", ""},
                      AppInfoCase{"neither", "FLASH_ID\nF\n", ""},
                      // The tag on the unterminated last line is found, with no line after it.
                      AppInfoCase{"unterminated", "FLASH_ID\nF\nhw_version", ""},
                      AppInfoCase{"board_id_unterminated_value", "hw_version\n\nboard_id\nB7", "B7"},
                      AppInfoCase{"no_file", nullptr, ""}),
    [](const ::testing::TestParamInfo<AppInfoCase>& info) { return info.param.name; });

}  // namespace
}  // namespace orvalex
