// SPDX-License-Identifier: Apache-2.0
// The identity methods with each of their files in every form: the
// first-line probes, the application information, the eMMC card files,
// the touch panel's files, the input devices, the cameras and the
// properties they read.

#include <cutils/properties.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/file_forms.h"
#include "identity/component_probes.h"
#include "identity/flash_identity.h"
#include "identity/touch_screen.h"
#include "identity/version_identity.h"
#include "orvalex/identity.h"

namespace orvalex::testing {
namespace {

using Lines = std::vector<LogLine>;

// What a bounded line read of at most `maxCharacters` gives of the form, as
// far as its first zero byte; none for a form that gives nothing to read.
std::optional<std::string> firstLineOf(Form form, size_t maxCharacters) {
  switch (form) {
    case Form::kHuge:
    case Form::kZeroDevice:
      // These forms start with a zero byte. A line is read, but as text it is empty, which callers
      // must keep apart from no line at all.
      return std::string();
    case Form::kBinary: {
      // The cuts follow the order of a real read: first the limit, then the newline, then the zero
      // byte. A newline beyond the limit must not count, because the reader would not have seen
      // it.
      std::string line = binaryBytes().substr(0, maxCharacters);
      const size_t newline = line.find('\n');
      if (newline != std::string::npos) line.resize(newline + 1);
      // Going through c_str drops the first zero byte and whatever follows it, as a caller that
      // treats the buffer as a C string would.
      return std::string(line.c_str());
    }
    default:  // empty, a folder, a FIFO with or without a silent peer
      return std::nullopt;
  }
}

// One row for each probe that reads a single line, so that one test can run them all over the
// current form.
struct FirstLineProbe {
  const char* name;
  const char* path;
  // The longest text the probe's buffer takes, without the terminator; it decides where
  // firstLineOf cuts the binary form.
  size_t maxCharacters;
  std::function<std::string()> call;
  // The result for the line read, or for none.
  std::function<std::string(const std::optional<std::string>&)> expected;
  // An empty list demands silence, while nullopt leaves the log unchecked, as for the touch vendor
  // file.
  std::optional<Lines> logged;  // the same for every form, when given
};

// Makes the expectation for probes that return the line as read. An empty line stays empty and
// does not become the failure text. The lambda keeps the bare pointer, so pass a string literal or
// something else that outlives the table.
std::function<std::string(const std::optional<std::string>&)> lineOr(const char* failed) {
  return [failed](const std::optional<std::string>& line) { return line ? *line : std::string(failed); };
}

const std::vector<FirstLineProbe>& firstLineProbes() {
  // Built on the first call and kept until the program ends, so the returned reference stays valid
  // for every test.
  static const std::vector<FirstLineProbe> probes = {
      {"acceleration sensor", "/sys/bus/i2c/drivers/lis3dh_acc/4-0018/accl_info", 49,
       [] {
         // The buffer is local to the lambda, so the text has to leave it as a std::string.
         identity::ProbeBuffer buffer;
         return std::string(identity::accelerationSensorInfo(buffer));
       },
       lineOr("query  get error"), Lines{}},
      {"compass", "/sys/bus/i2c/drivers/akm8975/4-000c/compass_info", 49,
       [] {
         identity::ProbeBuffer buffer;
         return std::string(identity::compassInfo(buffer));
       },
       lineOr("query  get error"), Lines{}},
      {"lcd panel", "/sys/devices/omapdss/display0/lcd_info", 49,
       [] {
         identity::ProbeBuffer buffer;
         return std::string(identity::lcdPanelInfo(buffer));
       },
       lineOr("query  get error"), Lines{}},
      {"sim offline log", "/data/offlinelogs/simoffline.txt", 49,
       [] {
         identity::ProbeBuffer buffer;
         return std::string(identity::simOfflineLog(buffer));
       },
       lineOr("simcard log open error"), Lines{}},
      {"kernel version", "/proc/sys/kernel/version", 63,
       [] {
         identity::VersionBuffers buffers;
         return std::string(identity::versionText(7, buffers));
       },
       lineOr("query  get error"), Lines{tagged("getSHVersion called! ver_kind = 7")}},
      {"board id", "/sys/kernel/debug/boardid/id", 49,
       [] {
         // Here the failure text is empty too, so a failed read and an empty line give the same
         // result.
         char buffer[identity::kBoardValueSize];
         return std::string(identity::boardIdLine(buffer));
       },
       lineOr(""), Lines{}},
      {"board name", "/sys/kernel/debug/boardid/id", 49,
       [] {
         identity::VersionBuffers buffers;
         return std::string(identity::versionText(3, buffers));
       },
       // No form's line begins with a board's line.
       [](const std::optional<std::string>& line) {
         // This probe looks the line up and does not return it, so only whether a line was read
         // decides between the two texts.
         return std::string(line ? "NO SUCH BOARDID!" : "get boardid failed!");
       },
       Lines{tagged("getSHVersion called! ver_kind = 3")}},
      {"touch vendor", "/sys/android_touch/vendor", 49,
       [] {
         // With no /proc/tp_hw_type planted, the call gets to the vendor file. The "query2" in its
         // failure text tells this path from the "query1" of the other file.
         char text[identity::kTouchTypeTextSize];
         return std::string(identity::touchScreenTypeInfo(text));
       },
       lineOr("query2  get error"), std::nullopt},
  };
  return probes;
}

class IdentityFiles : public FileForms {};

TEST_P(IdentityFiles, FirstLineProbesGiveTheLineOrTheirReadFailure) {
  for (const FirstLineProbe& probe : firstLineProbes()) {
    SCOPED_TRACE(probe.name);
    plant(probe.path);
    const std::string result = observe(probe.call);
    EXPECT_EQ(probe.expected(firstLineOf(form(), probe.maxCharacters)), result);
    if (probe.logged) {
      // The log is compared exactly, so lines() must hold the messages of this probe alone and
      // none from earlier rounds.
      EXPECT_EQ(*probe.logged, lines()) << describe(lines());
    }
    // The planted form goes before the next round, as the board id and board name probes use the
    // same path.
    root.remove(probe.path);
  }
}

TEST_P(IdentityFiles, TouchTypeFileGivesFiveLinesOrItsReadFailure) {
  plant("/proc/tp_hw_type");
  char text[identity::kTouchTypeTextSize];
  const std::string result = observe([&] { return std::string(identity::touchScreenTypeInfo(text)); });
  // Only whether a line exists matters here, not its text, so the limit of 63 does not affect the
  // outcome.
  if (!firstLineOf(form(), 63)) {
    EXPECT_EQ("query1 get error", result);
    EXPECT_EQ((Lines{tagged("Enter getTouchSensorInfo"), tagged("read Error")}), lines()) << describe(lines());
    return;
  }
  // Five lines are read; what they hold is the form's.
  EXPECT_EQ(tagged("getTouchSensorInfo strOutput = " + result), lines().back()) << describe(lines());
}

TEST_P(IdentityFiles, ApplicationInformationInAnyFormHoldsNoValue) {
  plant("/proc/app_info");
  char board[identity::kBoardValueSize];
  EXPECT_EQ("", observe([&] { return std::string(identity::hardwareBoardId(board)); }));
  char flash[identity::kFlashTextSize];
  // No properties file is planted, so ro.emmc has no value and the flash id is looked for in the
  // application information.
  EXPECT_EQ("", observe([&] { return std::string(identity::flashIdentity(flash)); })) << "ro.emmc is unset";
  EXPECT_TRUE(lines().empty()) << describe(lines());
  // Zeroed first, so that a search which finds nothing and leaves the buffer alone still compares
  // as an empty string.
  char value[identity::kBoardValueSize] = {};
  // The 10 is the length of "hw_version" without its terminator.
  const int found = observe([&] { return read_file_tag("hw_version", 10, value); });
  // A run that ends before the value, or a zero byte, is no value (0).
  EXPECT_TRUE(found == 0 || (found == 1 && form() == Form::kBinary)) << found;
  EXPECT_STREQ("", value);
}

// Zero bytes in the file are data like any other: the search goes on past
// them, whatever chunk they begin, and a value is taken as far as its first
// zero byte.
TEST(ApplicationInformation, ZeroBytesNeitherEndTheSearchNorHideATag) {
  const std::string zero(1, '\0');
  const struct {
    const char* name;
    std::string appInfo;
    std::string board;  // readHWBoardID
    std::string flash;  // readFlashID
  } kCases[] = {
      {"a_line_of_a_zero_byte", "FLASH_ID\nF1\n" + zero + "\nhw_version\nQX4\n", "QX4", "F1"},
      {"a_line_that_begins_with_one", zero + "junk\nhw_version\nQX4\nFLASH_ID\nF1\n", "QX4", "F1"},
      {"one_inside_a_line", "ju" + zero + "nk\nhw_version\nQX4\n", "QX4", ""},
      {"chunks_of_zero_bytes", std::string(120, '\0') + "\nboard_id\nB7\n", "B7", ""},
      {"more_zero_bytes_than_a_device_gives", std::string(2 << 20, '\0') + "\nFLASH_ID\nF9\n", "", "F9"},
      {"after_the_tag_on_its_line", "hw_version" + zero + "x\nQX4\n", "QX4", ""},
      {"in_the_value", "hw_version\nQX" + zero + "4\nFLASH_ID\nF" + zero + "1\n", "QX", "F"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDeviceRoot root;
    LogCapture log;
    root.write("/proc/app_info", c.appInfo);
    char board[identity::kBoardValueSize];
    EXPECT_EQ(c.board, std::string(identity::hardwareBoardId(board)));
    char flash[identity::kFlashTextSize];
    EXPECT_EQ(c.flash, std::string(identity::flashIdentity(flash)));
  }
}

constexpr char kCardId[] = "/sys/devices/platform/omap/omap_hsmmc.1/mmc_host/mmc0/mmc0:0001/manfid";
constexpr char kCardSize[] = "/sys/devices/platform/omap/omap_hsmmc.1/mmc_host/mmc0/mmc0:0001/block/mmcblk0/size";

TEST_P(IdentityFiles, CardFilesInAnyFormGiveAVendorAndSizeOrQueryError) {
  // Sends flashIdentity to the card files; without it the planted forms would not be read.
  root.write("/system/build.prop", "ro.emmc=1\n");
  const std::regex identityText("(Micron|Samsung|TOSHIBA|Hynix|SanDisk|unknown)-[0-9]+");
  for (const char* path : {kCardId, kCardSize}) {
    SCOPED_TRACE(path);
    for (const char* file : {kCardId, kCardSize}) root.remove(file);  // the last round's form
    // Both files start out valid, so that a failure can come only from the one replaced below. The
    // plant has to follow these writes, or they would put the valid text back.
    root.write(kCardId, "0x15\n");
    root.write(kCardSize, "30777344\n");
    plant(path);
    char text[identity::kFlashTextSize];
    const std::string result = observe([&] { return std::string(identity::flashIdentity(text)); });
    if (!firstLineOf(form(), 49)) {
      EXPECT_EQ("query error", result);
    } else {
      EXPECT_TRUE(std::regex_match(result, identityText)) << result;
      // The binary form may happen to parse as some number, so for it only the shape of the text
      // is checked.
      if (form() != Form::kBinary) {
        // Both sides are pointers to the same constant arrays, so comparing addresses is enough.
        // An empty id line reads as 0, which has no vendor, and the size stays 30777344 times 512,
        // or 15758000128. An empty size line gives 0 bytes beside the valid Samsung id.
        EXPECT_EQ(path == kCardId ? "unknown-15758000128" : "Samsung-0", result);
      }
    }
  }
}

TEST_P(IdentityFiles, InputDeviceInAnyFormHasNoName) {
  plant("/dev/input/event0");
  char name[identity::kInputNameTextSize];
  // Whatever the form, it does not answer as an input device, so the two calls report the same
  // error whether the open or the request fails.
  EXPECT_EQ("query error", observe([&] { return std::string(identity::touchScreenVersion(name)); }));
  EXPECT_EQ("query error", observe([] { return std::string(identity::touchScreenId()); }));
}

TEST_P(IdentityFiles, InputFolderInAnyFormHoldsNoTouchDevice) {
  // Here the form takes the place of the folder itself, so listing it either fails or finds no
  // device.
  plant("/dev/input");
  EXPECT_EQ("query error", observe([] { return std::string(identity::touchScreenId()); }));
  char name[identity::kInputNameTextSize];
  EXPECT_EQ("query error", observe([&] { return std::string(identity::touchScreenVersion(name)); }));
}

TEST_P(IdentityFiles, CameraInAnyFormHasNoSensorBeyondAnEmptyDescription) {
  plant("/dev/msm_camera/msm_camera0");
  char name[identity::kCameraSensorNameSize];
  const std::string sensor = observe([&] { return std::string(identity::cameraSensorName(0, name)); });
  // An empty regular file is a camera description of no sensor name.
  EXPECT_EQ(form() == Form::kEmpty ? "" : "query error", sensor);
  const LogLine asked = tagged("getCamSensorInfo 0\n");
  if (form() == Form::kEmpty) {
    // The empty form is the one success: the request is answered and the closing message is
    // logged, although the name is empty.
    EXPECT_EQ((Lines{asked, tagged("dbgmark getCamSensorInfo \n")}), lines()) << describe(lines());
  } else if (form() == Form::kFolder) {
    // The folder already fails at the open, while the remaining forms open and fail at the
    // request, as the next branch expects.
    EXPECT_EQ((Lines{asked, tagged("sensor open  ERROR\n")}), lines()) << describe(lines());
  } else {
    EXPECT_EQ((Lines{asked, tagged("ioctl ERROR\n")}), lines()) << describe(lines());
  }
}

TEST_P(IdentityFiles, VersionPropertiesOfAPropertiesFileInAnyFormAreUnknown) {
  plant("/system/build.prop");
  // These are the kinds whose text comes from a property; kinds 3 and 7 read files of their own
  // and are covered by the first-line probes.
  for (const int kind : {0, 1, 2, 5}) {
    identity::VersionBuffers buffers;
    EXPECT_EQ("(unknown)", observe([&] { return std::string(identity::versionText(kind, buffers)); }))
        << kind;
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, IdentityFiles, ::testing::ValuesIn(allForms()), formName);

// The firmware trigger is written: a full FIFO among its forms.
class FirmwareControl : public FileForms {};

TEST_P(FirmwareControl, TakesTheCommandWhereAWriteIsTaken) {
  constexpr char kControl[] = "/sys/touch_screen/update_firmware";
  plant(kControl);
  const int written = observe(identity::touchScreenFirmwareUpgrade);
  const LogLine asked{3, "OEMINFO", "getTouchScreenVersion \n"};
  if (form() == Form::kFolder) {
    // A folder fails at the open, which returns the same -1 as a failed write but logs a different
    // message and no "ret =" line.
    EXPECT_EQ(-1, written);
    EXPECT_EQ((Lines{asked, LogLine{3, "OEMINFO", "touch screen open  ERROR\n"}}), lines())
        << describe(lines());
    return;
  }
  // A full FIFO can take nothing now: the write fails at once, as a failed write does.
  const int expected = form() == Form::kFullFifo ? -1 : 1;
  // The result is that of the write: 1 for the single byte taken, -1 when a full FIFO has no room.
  EXPECT_EQ(expected, written);
  EXPECT_EQ(
      (Lines{asked, LogLine{3, "OEMINFO",
                            "dbgmark touchScreenFirmwareUpgrade ret = " + std::to_string(expected) + "\n"}}),
      lines())
      << describe(lines());
  // Only the first byte is compared, since a regular form may hold old contents after it.
  if (isRegular(form())) {
    EXPECT_EQ("2", headOf(kControl, 1));
  }
  // The peer of a held FIFO must receive exactly the one command byte.
  if (form() == Form::kHeldFifo) {
    EXPECT_EQ("2", drainHeldFifo());
  }
}

// This suite takes the forms for written files, which add the full FIFO to the cases; the reading
// suite above uses allForms.
INSTANTIATE_TEST_SUITE_P(Forms, FirmwareControl, ::testing::ValuesIn(writtenFileForms()), formName);

}  // namespace
}  // namespace orvalex::testing
