// SPDX-License-Identifier: Apache-2.0
// The default handset's input devices and cameras: their descriptions parse,
// and they are what the library's probes expect of them (event0 a touch
// panel, event1 not, each name NUL-terminated in the library's buffers).

#include <errno.h>
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "simulator/devices/camera.h"
#include "tests/simulator/devices/device_call.h"
#include "simulator/devices/input_device.h"
#include "simulator/devices/request_numbers.h"

namespace orvalex {
namespace {

const std::string kHandset = ORVALEX_DEFAULT_HANDSET;

// Zeroed at the start, so a query that fails leaves no bits set and an empty name. The sizes are
// the byte counts that query expects back.
struct InputNode {
  unsigned char keys[96] = {};
  unsigned char axes[8] = {};
  char name[40] = {};
};

// Asks the model all three questions about one node. It returns a value, so it can use EXPECT but
// not ASSERT, and goes on after a failure.
InputNode query(const std::string& devicePath) {
  std::string description;
  EXPECT_TRUE(testing::nodeText(kHandset + devicePath, description)) << devicePath;
  InputNode node;
  EXPECT_EQ(96, sim::answerInputRequest(description, sim::kKeyMaskRequest, node.keys)) << strerror(errno);
  EXPECT_EQ(8, sim::answerInputRequest(description, sim::kAxisMaskRequest, node.axes)) << strerror(errno);
  const int copied = sim::answerInputRequest(description, sim::kDeviceNameRequest, node.name);
  // The count includes the NUL, so a result of 1 would be an empty name.
  EXPECT_GT(copied, 1) << strerror(errno);
  EXPECT_LE(copied, 40);
  EXPECT_NE(nullptr, memchr(node.name, '\0', sizeof node.name)) << "the name ends inside the 40 bytes";
  return node;
}

// Bit 330 is in byte 41, as bit 2. There is no range check: `bit` must be below 768 for the keys
// and below 64 for the axes.
bool has(const unsigned char* mask, unsigned bit) { return (mask[bit / 8] >> (bit % 8) & 1) != 0; }

// All three bits are in byte 6 of the axis mask, as 0x61.
bool isMultiTouch(const InputNode& node) {
  return has(node.axes, 48) && has(node.axes, 53) && has(node.axes, 54);
}
bool isSingleTouch(const InputNode& node) {
  return has(node.keys, 330) && has(node.axes, 0) && has(node.axes, 1);
}

TEST(DefaultHandset, Event0IsATouchPanel) {
  const InputNode node = query("/dev/input/event0");
  EXPECT_TRUE(isMultiTouch(node));
  EXPECT_TRUE(isSingleTouch(node));
}

TEST(DefaultHandset, Event1IsNoTouchDevice) {
  const InputNode node = query("/dev/input/event1");
  EXPECT_FALSE(isMultiTouch(node));
  EXPECT_FALSE(isSingleTouch(node));
}

TEST(DefaultHandset, BothCamerasNameTheirSensorsInThirtyFiveCharacters) {
  std::string names[2];
  for (int index = 0; index < 2; ++index) {
    const std::string path = kHandset + "/dev/msm_camera/msm_camera" + std::to_string(index);
    std::string description;
    ASSERT_TRUE(testing::nodeText(path, description)) << path;
    char record[sim::kCameraSensorRecordSize];
    // A filler other than zero, so that a NUL found below was written by the model.
    memset(record, 0x5a, sizeof record);
    ASSERT_EQ(0, sim::answerCameraRequest(description, sim::kCameraSensorInfoRequest, record))
        << strerror(errno);
    // Must stop the test on failure, since the assignment below reads up to the NUL.
    ASSERT_NE(nullptr, memchr(record, '\0', sizeof record)) << path;
    names[index] = record;
    EXPECT_FALSE(names[index].empty()) << path;
  }
  EXPECT_NE(names[0], names[1]);
}

}  // namespace
}  // namespace orvalex
