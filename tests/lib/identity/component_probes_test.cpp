// SPDX-License-Identifier: Apache-2.0
// The component probes: the first line of the sensor, compass, panel and
// SIM-log files, and the camera paths that need no emulated camera.

#include "identity/component_probes.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace orvalex {
namespace {

using testing::LogCapture;
using testing::LogLine;
using testing::tagged;
using testing::TempDeviceRoot;

// Runs the component probes against planted files and compares the returned text, the log and the
// number of open descriptors. The four probes that read a first line share one parameterised test,
// which takes a single path through its states in turn: absent, empty, filled, overlong,
// unterminated and a folder. The acceleration probe has a further test for the order in which it
// tries its files, which is the order of this array. The camera tests plant text files in place of
// device nodes, whose lines set what the simulated driver answers or how it fails.
constexpr const char* kAccelerationFiles[] = {
    "/sys/bus/i2c/drivers/lis3dh_acc/4-0018/accl_info",
    "/sys/bus/i2c/drivers/adxl34x/4-0053/accl_info",
    "/sys/bus/i2c/drivers/mma8452/4-001c/accl_info",
};
constexpr char kCompassFile[] = "/sys/bus/i2c/drivers/akm8975/4-000c/compass_info";
constexpr char kLcdFile[] = "/sys/devices/omapdss/display0/lcd_info";
constexpr char kSimLogFile[] = "/data/offlinelogs/simoffline.txt";

using Probe = std::function<const char*(identity::ProbeBuffer&)>;

struct ProbeCase {
  const char* name;
  Probe probe;
  const char* path;
  // Expected when the path cannot be opened; the next field is for a path that opens but gives no
  // line. The two differ for every probe in the table.
  const char* noFileText;
  const char* readFailedText;
};

// GoogleTest finds this overload by argument lookup and prints the case's name in failures instead
// of the struct's raw bytes.
void PrintTo(const ProbeCase& c, std::ostream* os) { *os << c.name; }

class FileProbes : public ::testing::TestWithParam<ProbeCase> {
 protected:
  // Calls the probe with a fresh buffer and checks that it closed what it opened, so each state of
  // the file is also a check for leaked descriptors.
  std::string run() {
    identity::ProbeBuffer buffer;
    const int descriptors = testing::openDescriptorCount();
    // The text is copied into a string here, while the buffer it may point into still exists.
    const std::string text = GetParam().probe(buffer);
    EXPECT_EQ(descriptors, testing::openDescriptorCount());
    return text;
  }

  TempDeviceRoot root;
  LogCapture log;
};

TEST_P(FileProbes, GiveTheFirstLineAsReadOrTheirFailureTexts) {
  const ProbeCase& c = GetParam();
  EXPECT_EQ(c.noFileText, run());
  root.write(c.path, "");
  EXPECT_EQ(c.readFailedText, run()) << "an empty file";
  root.write(c.path, "VLX-PART-7 rev=2\nsecond line\n");
  EXPECT_EQ("VLX-PART-7 rev=2\n", run());
  // Sixty characters exceed the limit of 49, so the result is cut there and has no newline, since
  // the newline was never reached.
  root.write(c.path, std::string(60, 'p') + "\n");
  EXPECT_EQ(std::string(49, 'p'), run()) << "a first line longer than 49 characters";
  // Blanks at both ends are kept, and no newline is added to a line that lacks one.
  root.write(c.path, "  unterminated  ");
  EXPECT_EQ("  unterminated  ", run());
  // A path that opens but cannot be read: a folder.
  root.remove(c.path);
  // Writing a file beneath the path turns the path itself into a folder, which is why the regular
  // file is removed first. Linux lets a folder be opened for reading but fails the read.
  root.write(std::string(c.path) + "/inside", "");
  EXPECT_EQ(c.readFailedText, run()) << "an unreadable file";
  // Checked once at the end, this covers all the runs above: these probes log nothing, even when
  // they fail.
  EXPECT_EQ(std::vector<LogLine>{}, log.lines());
}

// The acceleration case plants just the first of its three paths; the others stay absent, so its
// open error means that none of the three opened. The SIM log differs from the rest in answering
// "0" when there is no file.
INSTANTIATE_TEST_SUITE_P(
    Probes, FileProbes,
    ::testing::Values(
        ProbeCase{"acceleration", identity::accelerationSensorInfo, kAccelerationFiles[0], "query open error",
                  "query  get error"},
        ProbeCase{"compass", identity::compassInfo, kCompassFile, "query open error", "query  get error"},
        ProbeCase{"lcd_panel", identity::lcdPanelInfo, kLcdFile, "query open error", "query  get error"},
        ProbeCase{"sim_offline_log", identity::simOfflineLog, kSimLogFile, "0", "simcard log open error"}),
    [](const ::testing::TestParamInfo<ProbeCase>& info) { return info.param.name; });

TEST(AccelerationSensor, TakesTheFirstFileThatOpens) {
  TempDeviceRoot root;
  identity::ProbeBuffer buffer;
  root.write(kAccelerationFiles[1], "VLX-ACC second\n");
  root.write(kAccelerationFiles[2], "VLX-ACC third\n");
  EXPECT_STREQ("VLX-ACC second\n", identity::accelerationSensorInfo(buffer));
  root.remove(kAccelerationFiles[1]);
  EXPECT_STREQ("VLX-ACC third\n", identity::accelerationSensorInfo(buffer));
  // A first file that opens and is empty ends the probe.
  root.write(kAccelerationFiles[0], "");
  // The third file still holds a good line at this point, yet the probe does not go on to it:
  // falling through depends on the open, not on the read.
  EXPECT_STREQ("query  get error", identity::accelerationSensorInfo(buffer));
}

TEST(CameraSensor, IndexesOtherThanZeroAndOneOpenNothing) {
  TempDeviceRoot root;
  LogCapture log;
  root.write("/dev/msm_camera/msm_camera0", "sensor VLX-CAM0\n");
  root.write("/dev/msm_camera/msm_camera2", "sensor VLX-CAM2\n");
  char name[identity::kCameraSensorNameSize];
  for (const int index : {2, -1, 100}) {
    log.clear();
    const int descriptors = testing::openDescriptorCount();
    EXPECT_STREQ("query error", identity::cameraSensorName(index, name));
    EXPECT_EQ(descriptors, testing::openDescriptorCount());
    EXPECT_EQ((std::vector<LogLine>{tagged("getCamSensorInfo " + std::to_string(index) + "\n"),
                                    tagged("sensor open  ERROR\n")}),
              log.lines());
  }
}

TEST(CameraSensor, AbsentDeviceAndFailedRequestAreQueryErrors) {
  TempDeviceRoot root;
  LogCapture log;
  char name[identity::kCameraSensorNameSize];
  const int descriptors = testing::openDescriptorCount();
  EXPECT_STREQ("query error", identity::cameraSensorName(1, name));
  EXPECT_EQ((std::vector<LogLine>{tagged("getCamSensorInfo 1\n"), tagged("sensor open  ERROR\n")}),
            log.lines());

  root.write("/dev/msm_camera/msm_camera1", "sensor VLX-CAM1\nfail ioctl\n");
  log.clear();
  EXPECT_STREQ("query error", identity::cameraSensorName(1, name));
  EXPECT_EQ((std::vector<LogLine>{tagged("getCamSensorInfo 1\n"), tagged("ioctl ERROR\n")}), log.lines());
  EXPECT_EQ(descriptors, testing::openDescriptorCount());
}

// The driver's record as a driver may write it: bytes after the name's
// terminator are not part of the name, and a short write leaves the rest
// of the library's zeroed record as it was.
TEST(CameraSensor, TheNameEndsAtItsTerminatorOrWhereTheDriverStopped) {
  TempDeviceRoot root;
  char name[identity::kCameraSensorNameSize];
  // The doubled backslash puts a backslash and a 0 into the file, which the simulated driver turns
  // into the zero byte that ends the name.
  root.write("/dev/msm_camera/msm_camera0", "record vlx8m\\0leftover-bytes\n");
  EXPECT_STREQ("vlx8m", identity::cameraSensorName(0, name));
  root.write("/dev/msm_camera/msm_camera0", "record vlx2m_front\n");
  EXPECT_STREQ("vlx2m_front", identity::cameraSensorName(0, name));
  // A driver that succeeds but writes nothing gives an empty name, not "query error".
  root.write("/dev/msm_camera/msm_camera0", "record\n");
  EXPECT_STREQ("", identity::cameraSensorName(0, name));
}

// An open that fails is tried once more: a node whose next two opens fail
// gives the query error, and the call after it the name.
TEST(CameraSensor, TwoFailedOpensAreAQueryErrorAndTheNextCallOpens) {
  TempDeviceRoot root;
  LogCapture log;
  char name[identity::kCameraSensorNameSize];
  root.write("/dev/msm_camera/msm_camera0", "sensor VLX-CAM0\n");
  root.write("/.sim/open-fail/dev/msm_camera/msm_camera0", "3\n");
  EXPECT_STREQ("query error", identity::cameraSensorName(0, name));
  EXPECT_EQ((std::vector<LogLine>{tagged("getCamSensorInfo 0\n"), tagged("sensor open  ERROR\n")}), log.lines());
  EXPECT_STREQ("VLX-CAM0", identity::cameraSensorName(0, name)) << "the third failure, then the retry";
  EXPECT_STREQ("VLX-CAM0", identity::cameraSensorName(0, name));
}

}  // namespace
}  // namespace orvalex
