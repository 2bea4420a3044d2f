// SPDX-License-Identifier: Apache-2.0
// The USB switch, the console log level and the mount table check on files
// of the device root: the exact bytes written, the log lines, and the
// writes that fail (a node linked to /dev/full takes no byte).

#include "controls/device_controls.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "jni/natives.h"
#include "tests/support/fake_jni.h"
#include "tests/support/test_support.h"

namespace orvalex {
namespace {

using testing::FakeJni;
using testing::LogCapture;
using testing::LogLine;
using testing::tagged;
using testing::TempDeviceRoot;

// Runs setUsbSwitch, setConsoleLogLevel and noMountPointBeginsWith against files planted in a
// temporary device root, and compares the result, the bytes left in the file and the complete list
// of log lines. The DeviceControls fixture owns the root and the log capture, and takeLog empties
// the capture so that each expectation covers only the calls since the last one. The mount table
// cases run as a parameterized suite on the same fixture, and the last tests reach the check
// through its JNI native.
constexpr char kSwitchPath[] = "/sys/devices/virtual/usbswitch/usbsw/swstate";
constexpr char kPrintkPath[] = "/proc/sys/kernel/printk";
constexpr char kMountsPath[] = "/proc/mounts";
constexpr char kPrintk[] = "4\t4\t1\t7\n";

class DeviceControls : public ::testing::Test {
 protected:
  // The count is taken once root and log are constructed and compared before they are destroyed,
  // so a descriptor they hold throughout does not count as a leak.
  void SetUp() override { descriptorsBefore = testing::openDescriptorCount(); }
  void TearDown() override {
    EXPECT_EQ(descriptorsBefore, testing::openDescriptorCount()) << "descriptors left open";
  }

  // Makes the device node a link to /dev/full, on which every write fails.
  void linkToFull(const std::string& devicePath) {
    // symlink needs the parent folder to exist and the name itself to be free, hence a write
    // followed by a remove.
    root.write(devicePath, "");
    root.remove(devicePath);
    ASSERT_EQ(0, symlink("/dev/full", root.hostPath(devicePath).c_str()));
  }

  std::vector<LogLine> takeLog() {
    const std::vector<LogLine> lines = log.lines();
    log.clear();
    return lines;
  }

  TempDeviceRoot root;
  LogCapture log;
  int descriptorsBefore = 0;
};

TEST_F(DeviceControls, TheUsbSwitchTakesTheModeAsDecimalTextAndNewline) {
  struct Case {
    int mode;
    const char* written;
  };
  const Case cases[] = {{5, "5\n"}, {0, "0\n"}, {-1, "-1\n"}, {INT_MIN, "-2147483648\n"}};
  for (const Case& c : cases) {
    root.write(kSwitchPath, "");
    EXPECT_TRUE(controls::setUsbSwitch(c.mode)) << c.mode;
    EXPECT_EQ(c.written, root.read(kSwitchPath));
    const std::string length = std::to_string(std::string(c.written).size());
    EXPECT_EQ(
        (std::vector<LogLine>{tagged("usbArrayBuf write len:" + length + "\n"), tagged("usbswitch write ok\n")}),
        takeLog());
  }
}

TEST_F(DeviceControls, TheUsbSwitchRefusesModesAbove5AndReportsOpenAndWriteFailures) {
  root.write(kSwitchPath, "keep");
  EXPECT_FALSE(controls::setUsbSwitch(6));
  EXPECT_FALSE(controls::setUsbSwitch(INT_MAX));
  EXPECT_EQ("keep", root.read(kSwitchPath));
  const LogLine refused = tagged("usbswitch input mode error\n");
  EXPECT_EQ((std::vector<LogLine>{refused, refused}), takeLog());

  root.remove(kSwitchPath);
  EXPECT_FALSE(controls::setUsbSwitch(6)) << "refused before anything is opened";
  EXPECT_FALSE(controls::setUsbSwitch(1));
  EXPECT_EQ((std::vector<LogLine>{refused, tagged("usbswitch open error\n")}), takeLog());

  linkToFull(kSwitchPath);
  EXPECT_FALSE(controls::setUsbSwitch(-1));
  EXPECT_EQ((std::vector<LogLine>{tagged("usbArrayBuf write len:3\n"), tagged("usbswitch write error\n")}),
            takeLog());
}

TEST_F(DeviceControls, TheLogLevelIsOneDigitWrittenOverTheFirstByte) {
  const LogLine levelError = tagged("logPriority value is err\n");
  struct Case {
    int level;
    bool accepted;
    const char* printk;  // the file afterwards
  };
  const Case cases[] = {{7, true, "7\t4\t1\t7\n"}, {0, true, "0\t4\t1\t7\n"}, {8, false, kPrintk},
                        {-1, false, kPrintk},      {INT_MIN, false, kPrintk}, {INT_MAX, false, kPrintk}};
  for (const Case& c : cases) {
    root.write(kPrintkPath, kPrintk);
    EXPECT_EQ(c.accepted, controls::setConsoleLogLevel(c.level)) << c.level;
    EXPECT_EQ(c.printk, root.read(kPrintkPath)) << c.level;
    std::vector<LogLine> expected{tagged("logOnOff logPrioritySetting  = " + std::to_string(c.level))};
    if (!c.accepted) expected.push_back(levelError);
    EXPECT_EQ(expected, takeLog()) << c.level;
  }
}

TEST_F(DeviceControls, TheLogLevelIsFalseWhenTheFileDoesNotOpenOrTakesNoByte) {
  EXPECT_FALSE(controls::setConsoleLogLevel(3));
  root.write(kPrintkPath + std::string("/inside"), "");  // a folder, which opens for no write
  EXPECT_FALSE(controls::setConsoleLogLevel(3));
  const LogLine level = tagged("logOnOff logPrioritySetting  = 3");
  const LogLine openError = tagged("logPrioritySetting open  ERROR\n");
  EXPECT_EQ((std::vector<LogLine>{level, openError, level, openError}), takeLog());
  std::filesystem::remove_all(root.hostPath(kPrintkPath));
  linkToFull(kPrintkPath);
  EXPECT_FALSE(controls::setConsoleLogLevel(3));
  EXPECT_EQ((std::vector<LogLine>{level, tagged("logPrioritySetting write  ERROR\n")}), takeLog())
      << "a false with its error line, as the failed open has";
}

// A small mount table: the argument, the table, the result, and how many
// lines were compared before the scan ended.
struct MountCase {
  // Becomes part of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  std::string prefix;
  std::string table;
  bool noneBegins;
  // The line that matches counts too: "/mnt/sd" is compared with "/" and then with "/mnt/sdcard",
  // where the scan stops, which makes 2.
  int compared;
};

// gtest finds this by argument-dependent lookup and prints the case's name instead of a dump of
// the struct.
void PrintTo(const MountCase& c, std::ostream* out) { *out << c.name; }

// The first line is 23 bytes long with its newline, which is where the cases below cut the table
// with substr. This must stay defined above kMountCases, whose initializers copy from it.
const std::string kTable =
    "rootfs / rootfs ro 0 0\n"
    "/dev/block/vold/179:33 /mnt/sdcard vfat rw 0 0\n"
    "tmpfs /mnt/obb tmpfs rw 0 0\n";

const MountCase kMountCases[] = {
    {"APrefixOfAMountPoint", "/mnt/sd", kTable, false, 2},
    {"LongerThanTheMountPoint", "/mnt/sdcard2", kTable, true, 3},
    {"TheWholeMountPoint", "/mnt/sdcard", kTable, false, 2},
    {"EmptyMatchesTheFirstLine", "", kTable, false, 1},
    {"EmptyOnAnEmptyTable", "", "", true, 0},
    {"NoMatch", "/storage", kTable, true, 3},
    {"LinesWithoutAMountPointAreSkipped", "", "\n   \nlonely\n\t\n", true, 0},
    {"ASkippedLineDoesNotEndTheScan", "/mnt/sd", "lonely\n\n/dev/x /mnt/sdcard vfat rw 0 0\n", false, 1},
    {"TwoFieldsAreEnough", "/mnt/sdcard", "dev /mnt/sdcard\n", false, 1},
    {"TheLastLineNeedsNoNewline", "/mnt/sdcard", "dev /mnt/sdcard", false, 1},
    {"TheRestOfAnOverlongLineIsNoLine", "/mnt/sdcard",
     "none /overlay overlay " + std::string(1100, 'o') + " /mnt/sdcard 0 0\n" + kTable.substr(0, 23), true,
     2},
    {"AnOverlongLineIsComparedOnItsStart", "/mnt/sd", "d /mnt/sdcard vfat " + std::string(2000, 'o') + "\n",
     false, 1},
    // Fields split as "%255s %255s %255s" splits them: any blank separates
    // them, and a word longer than 255 characters goes on into the next.
    {"AnyBlankSeparatesTheFields", "/mnt/sdcard", "dev\t\v/mnt/sdcard\fvfat\r\n", false, 1},
    {"ALongDeviceWordGoesOnIntoTheMountPoint", "xxxxx /mnt", std::string(260, 'x') + " /mnt/sdcard vfat\n", true,
     1},
    {"TheRestOfALongDeviceWordIsTheMountPoint", "xxxxx", std::string(260, 'x') + " /mnt/sdcard vfat\n", false, 1},
    {"AMountPointHoldsAtMost255Characters", "/" + std::string(255, 'm'), "dev /" + std::string(300, 'm') + "\n",
     true, 1},
    {"AMountPointMatchesOnItsFirst255Characters", "/" + std::string(254, 'm'),
     "dev /" + std::string(300, 'm') + "\n", false, 1},
    {"ATableOfManyPagesIsReadToItsEnd", "/mnt/sdcard",
     [] {
       std::string table;
       for (int i = 0; i < 400; ++i) table += "tmpfs /mnt/obb" + std::to_string(i) + " tmpfs rw 0 0\n";
       return table + "/dev/x /mnt/sdcard vfat rw 0 0\n";
     }(),
     false, 401},
    // A zero byte is data like any other: a line is taken as far as its
    // first zero byte, as the field split takes it, and the line after it
    // is read as usual.
    {"ALineOfAZeroByteIsNoMountAndTheScanGoesOn", "/mnt/sd",
     kTable.substr(0, 23) + std::string("\0\n", 2) + kTable.substr(23), false, 2},
    {"ALineThatBeginsWithAZeroByteIsNoMount", "/mnt/sd",
     kTable.substr(0, 23) + std::string(1, '\0') + kTable.substr(23), true, 2},
    {"AZeroByteAfterTheFieldsEndsOnlyItsLine", "/mnt/sd",
     "/dev/x /mnt/obb vfat" + std::string(1, '\0') + " rw 0 0\n" + kTable, false, 3},
    {"AZeroByteRightAfterTheMountPointKeepsItWhole", "/mnt/sdcard",
     "dev /mnt/sdcard" + std::string(1, '\0') + " vfat\n", false, 1},
    {"AZeroByteBeforeTheMountPointLeavesNone", "/mnt/sd",
     "/dev/x" + std::string(1, '\0') + " /mnt/sdcard vfat\n" + kTable.substr(0, 23), true, 1},
};

class MountTable : public DeviceControls, public ::testing::WithParamInterface<MountCase> {};

TEST_P(MountTable, ComparesEachMountPointWithTheArgumentsBytes) {
  const MountCase& c = GetParam();
  root.write(kMountsPath, c.table);
  EXPECT_EQ(c.noneBegins, controls::noMountPointBeginsWith(c.prefix.c_str()));
  std::vector<LogLine> expected(static_cast<size_t>(c.compared), tagged("innerSdCardOnly strncmp"));
  expected.push_back(
      tagged(c.noneBegins ? "innerSdCardOnly return result: true" : "innerSdCardOnly return false"));
  EXPECT_EQ(expected, takeLog());
}

INSTANTIATE_TEST_SUITE_P(Cases, MountTable, ::testing::ValuesIn(kMountCases),
                         [](const ::testing::TestParamInfo<MountCase>& info) { return info.param.name; });

TEST_F(DeviceControls, NoMountTableIsFalse) {
  EXPECT_FALSE(controls::noMountPointBeginsWith("/mnt/sdcard2"));
  EXPECT_EQ(std::vector<LogLine>{tagged("Error opening /proc/mounts ")}, takeLog());
}

// The JNI layer against a fake VM.
TEST_F(DeviceControls, InnerSdCardOnlyTakesTheStringsCharactersAndReleasesThemOnce) {
  root.write(kMountsPath, kTable);
  FakeJni vm;
  EXPECT_EQ(JNI_TRUE, natives::innerSdCardOnly(vm.env(), nullptr, vm.string("/mnt/sdcard2", 12)));
  EXPECT_EQ(JNI_FALSE, natives::innerSdCardOnly(vm.env(), nullptr, vm.string("/mnt/sd", 7)));
  EXPECT_EQ(2, vm.utfCharsTaken);
  EXPECT_EQ(2, vm.utfCharsReleased);
  // The native must take the end of the string from its terminating zero, without asking the VM
  // for a length.
  EXPECT_EQ(0, vm.lengthQueries);
  takeLog();
}

// No mount table is planted, so an attempt to open it would log an error line; the empty log shows
// that none was made. Characters that were never obtained must not be released either.
TEST_F(DeviceControls, InnerSdCardOnlyWithNoStringOrNoCharactersOpensNothing) {
  FakeJni vm;
  EXPECT_EQ(JNI_FALSE, natives::innerSdCardOnly(vm.env(), nullptr, nullptr));
  vm.utfCharsAvailable = false;
  EXPECT_EQ(JNI_FALSE, natives::innerSdCardOnly(vm.env(), nullptr, vm.string("/mnt/sd", 7)));
  EXPECT_EQ(0, vm.utfCharsReleased);
  EXPECT_EQ(std::vector<LogLine>{}, takeLog()) << "not even the missing table's line";
}

}  // namespace
}  // namespace orvalex
