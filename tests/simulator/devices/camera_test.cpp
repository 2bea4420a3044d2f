// SPDX-License-Identifier: Apache-2.0
// The emulated MSM camera device: the sensor information record its one
// request writes, never more than 36 bytes, and the description's fail
// directive and malformed forms.

#include "simulator/devices/camera.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <ostream>
#include <string>
#include <vector>

#include "simulator/devices/request_numbers.h"
#include "tests/simulator/devices/device_call.h"

namespace orvalex {
namespace {

using sim::answerCameraRequest;
using testing::callModel;
using testing::DeviceModelCaseTest;
using testing::DeviceModelTest;
using testing::DeviceReply;
using testing::kGuardBytes;
using testing::unwritten;

// The get-sensor-information request as the target numbers it.
constexpr unsigned long kSensorInfo = 0x80046D01UL;
constexpr size_t kRecordSize = 36;

const std::string kNode = "/dev/msm_camera/msm_camera0";

std::string record(const std::string& name) { return name + std::string(kRecordSize - name.size(), '\0'); }

class Camera : public DeviceModelTest {
 protected:
  void describe(const std::string& text) { root_.write(kNode, text); }

  DeviceReply ask(unsigned long request) {
    return callModel(answerCameraRequest, root_.hostPath(kNode), request, kRecordSize);
  }

  void expectRefused(unsigned long request, int error) {
    const DeviceReply reply = ask(request);
    EXPECT_EQ(-1, reply.result) << std::hex << "request 0x" << request;
    EXPECT_EQ(error, reply.error) << strerror(reply.error) << std::hex << " request 0x" << request;
    EXPECT_EQ(unwritten(kRecordSize + kGuardBytes), reply.buffer) << "nothing written";
  }

  void expectRecord(unsigned long request, const std::string& bytes) {
    const DeviceReply reply = ask(request);
    EXPECT_EQ(0, reply.result) << strerror(reply.error);
    EXPECT_EQ(bytes + unwritten(kGuardBytes), reply.buffer);
  }
};

struct RecordCase {
  const char* name;
  std::string description;
  std::string record;
};

void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.name; }

class CameraRecord : public DeviceModelCaseTest<RecordCase> {};

// The driver writes its whole record: the name, then zeros to 36 bytes.
TEST_P(CameraRecord, IsTheNameThenZerosInThirtySixBytes) {
  root_.write(kNode, GetParam().description);
  const DeviceReply reply = callModel(answerCameraRequest, root_.hostPath(kNode), kSensorInfo, kRecordSize);
  EXPECT_EQ(0, reply.result) << strerror(reply.error);
  ASSERT_EQ(kRecordSize, GetParam().record.size());
  EXPECT_EQ(GetParam().record + unwritten(kGuardBytes), reply.buffer);
}

const std::string kLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

INSTANTIATE_TEST_SUITE_P(
    Names, CameraRecord,
    ::testing::Values(
        RecordCase{"plain", "sensor vlx8m_qx4_rear\n", record("vlx8m_qx4_rear")},
        RecordCase{"comments_and_blanks", "# rear\n\n  sensor \t vlx8m rear \r\n", record("vlx8m rear")},
        RecordCase{"hash_kept", "sensor vlx#2\n", record("vlx#2")},
        RecordCase{"no_final_newline", "sensor vlx2m", record("vlx2m")},
        RecordCase{"bytes_35", "sensor " + kLetters.substr(0, 35) + "\n", kLetters.substr(0, 35) + '\0'},
        RecordCase{"bytes_36_no_nul", "sensor " + kLetters.substr(0, 36) + "\n", kLetters.substr(0, 36)},
        RecordCase{"bytes_37_cut", "sensor " + kLetters.substr(0, 37) + "\n", kLetters.substr(0, 36)},
        RecordCase{"bytes_62_cut", "sensor " + kLetters + "\n", kLetters.substr(0, 36)},
        RecordCase{"empty_name", "sensor\n", record("")},
        RecordCase{"no_sensor_line", "# a camera with no name\n", record("")},
        RecordCase{"empty_file", "", record("")}),
    [](const ::testing::TestParamInfo<RecordCase>& info) { return std::string(info.param.name); });

// A driver may write bytes after the name's end, or fewer than the record:
// a record line gives the bytes it writes as they stand, and nothing more.
TEST_F(Camera, ARecordLineWritesItsBytesAsTheyStandAndNothingElse) {
  const std::string full = kLetters.substr(0, 36);
  const struct {
    std::string description;
    std::string written;
  } cases[] = {
      {"record vlx8m\\0\\xff-junk\n", std::string("vlx8m\0\xff-junk", 12)},  // after the terminator
      {"record vlx2m\n", "vlx2m"},                                         // a short write, no NUL
      {"record \\svlx\\s\n", " vlx "},
      {"record\n", ""},  // the driver writes nothing
      {"record " + full + "\n", full},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    describe(c.description);
    const DeviceReply reply = ask(kSensorInfo);
    EXPECT_EQ(0, reply.result) << strerror(reply.error);
    EXPECT_EQ(c.written + unwritten(kRecordSize - c.written.size() + kGuardBytes), reply.buffer);
  }
  for (const std::string& text : {"record " + full + "x\n", std::string("record a\nsensor b\n"),
                                  std::string("sensor b\nrecord a\n"), std::string("record a\nrecord b\n")}) {
    SCOPED_TRACE(text);
    describe(text);
    expectRefused(kSensorInfo, EBADMSG);
  }
}

TEST_F(Camera, FailIoctlFailsTheRequestWithEIO) {
  for (const std::string& text :
       {std::string("sensor vlx8m\nfail ioctl\n"), std::string("fail ioctl  # always\n"),
        std::string("fail ioctl ioctl\nsensor vlx8m\n")}) {
    SCOPED_TRACE(text);
    describe(text);
    expectRefused(kSensorInfo, EIO);
  }
}

TEST_F(Camera, ADescriptionThatDoesNotParseFailsWithEBADMSG) {
  const std::vector<std::string> descriptions = {
      "sensor one\nsensor two\n",           // a second sensor
      std::string("sensor vl\0x8m\n", 14),  // a NUL in the name
      "Sensor vlx8m\n",                     // directives are lower case
      "sensorvlx8m\n",                      // no blank after the keyword
      "lens wide\n",                        // unknown directive
      "fail\n",                             // no operation
      "fail open\n",                        // opens fail through .sim/open-fail, not here
      "fail ioctl key\n",                   // ioctl is the only operation
      "sensor vlx8m\nfail ioctl\n!\n",      // a stray line after good ones
  };
  for (const std::string& text : descriptions) {
    SCOPED_TRACE(::testing::PrintToString(text));
    describe(text);
    expectRefused(kSensorInfo, EBADMSG);
  }
}

TEST_F(Camera, AMissingNodeFailsWithENOENT) { expectRefused(kSensorInfo, ENOENT); }

TEST_F(Camera, OtherRequestsFailWithENOTTYWhateverTheNodeHolds) {
  const std::vector<unsigned long> requests = {
      0x80086D01UL,                          // _IOR('m', 1, a pointer) of a 64-bit build
      _IOC(_IOC_READ, 'm', 1, kRecordSize),  // _IOR('m', 1, the record)
      _IOC(_IOC_READ, 'm', 2, 4),            // another number
      _IOC(_IOC_WRITE, 'm', 1, 4),           // another direction
      _IOC(_IOC_READ, 'M', 1, 4),            // another type
      0x80284506UL,                          // an input device's name request
      0,
  };
  for (const unsigned long request : requests) {
    describe("sensor vlx8m\n");
    expectRefused(request, ENOTTY);
    describe("bogus\n");
    expectRefused(request, ENOTTY);
    describe(std::string("\0\xff\nsensor\0", 10));
    expectRefused(request, ENOTTY);
  }
}

TEST_F(Camera, ReadsTheNodeAfreshOnEveryCall) {
  describe("sensor first\n");
  expectRecord(kSensorInfo, record("first"));
  describe("sensor second\nfail ioctl\n");
  expectRefused(kSensorInfo, EIO);
  describe("sensor second\n");
  expectRecord(kSensorInfo, record("second"));
}

TEST_F(Camera, TakesTheLow32BitsOfTheRequestNumberAsTheKernelDoes) {
  describe("sensor vlx8m\n");
  const unsigned long widened =
      static_cast<unsigned long>(static_cast<long>(static_cast<int32_t>(kSensorInfo)));
  expectRecord(widened, record("vlx8m"));
}

TEST_F(Camera, ANullRecordFailsWithEFAULT) {
  describe("sensor vlx8m\n");
  errno = 0;
  EXPECT_EQ(-1, answerCameraRequest(root_.read(kNode), kSensorInfo, nullptr));
  EXPECT_EQ(EFAULT, errno);
}

}  // namespace
}  // namespace orvalex
