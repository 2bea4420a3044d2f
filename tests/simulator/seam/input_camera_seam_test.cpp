// SPDX-License-Identifier: Apache-2.0
// Input devices and cameras as the library meets them, through the device
// seam: the scan of /dev/input sees exactly the root's entries, every node
// in /dev/input/ and /dev/msm_camera/ that is a regular file answers its
// device's requests, a real device node gets the real ioctl, and a camera
// whose first open fails opens on the retry.

#include "device/device_seam.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "device/handles.h"
#include "tests/support/test_support.h"

namespace orvalex {
namespace {

namespace fs = std::filesystem;
using testing::openDescriptorCount;
using testing::TempDeviceRoot;

// The requests the library sends, as the target numbers them.
constexpr unsigned long kKeyMask96 = 0x80604521UL;     // EVIOCGBIT(EV_KEY, 96)
constexpr unsigned long kAxisMask8 = 0x80084523UL;     // EVIOCGBIT(EV_ABS, 8)
constexpr unsigned long kName40 = 0x80284506UL;        // EVIOCGNAME(40)
constexpr unsigned long kSensorInfo = 0x80046D01UL;    // the camera's get-sensor-information
constexpr unsigned long kSensorInfo64 = 0x80086D01UL;  // the same _IOR with an 8-byte pointer
constexpr size_t kSensorRecordSize = 36;

constexpr char kUnwritten = '\xa5';
constexpr size_t kGuardBytes = 16;

const std::string kTouchPanel =
    "name Velmor QX4 touch\n"
    "key 330\n"
    "abs 0 1 48 53 54\n";

// The outcome of one request through the seam on a node, into a buffer of
// `size` bytes followed by a guard, all unwritten before the call.
struct Reply {
  int result;
  int error;
  std::string buffer;
};

Reply request(const char* node, int flags, unsigned long number, size_t size) {
  const device::UniqueFd fd(device::openPath(node, flags));
  if (!fd.ok()) return {-2, errno, std::string()};
  std::string buffer(size + kGuardBytes, kUnwritten);
  errno = 0;
  const int result = device::ioctlDevice(fd.get(), number, buffer.data());
  return {result, errno, buffer};
}

std::string unwritten(size_t count) { return std::string(count, kUnwritten); }

// A fresh root per test, and no descriptor or directory left open.
class InputAndCameraSeam : public ::testing::Test {
 protected:
  void TearDown() override {
    EXPECT_EQ(descriptorsBefore_, openDescriptorCount()) << "a descriptor or directory was left open";
  }

  TempDeviceRoot root_;

 private:
  int descriptorsBefore_ = openDescriptorCount();
};

// The names a scan of `folder` through the seam sees; "!" followed by the
// errno when the folder does not open.
std::set<std::string> scan(const char* folder) {
  const device::UniqueDir dir(device::openDirectory(folder));
  if (dir == nullptr) return {"!" + std::string(strerror(errno))};
  std::set<std::string> names;
  while (const dirent* entry = readdir(dir.get())) names.insert(entry->d_name);
  return names;
}

TEST_F(InputAndCameraSeam, AScanOfDevInputSeesExactlyTheRootsEntries) {
  root_.write("/dev/input/event0", kTouchPanel);
  root_.write("/dev/input/.touch", kTouchPanel);
  root_.write("/dev/input/..keys", "name keys\n");
  root_.write("/dev/input/event1", "name keys\n");
  root_.write("/.sim/open-fail/dev/input/event1", "always\n");
  EXPECT_EQ((std::set<std::string>{".", "..", ".touch", "..keys", "event0", "event1"}), scan("/dev/input"))
      << "dot names are listed, and nothing of .sim";
  EXPECT_EQ(-2, request("/dev/input/event1", O_RDONLY, kName40, 40).result)
      << "a node whose open fails is still listed";

  root_.write("/dev/input/event2", "name later\n");
  root_.remove("/dev/input/event0");
  EXPECT_EQ((std::set<std::string>{".", "..", ".touch", "..keys", "event1", "event2"}), scan("/dev/input"))
      << "each scan sees the folder as it is now";
}

TEST_F(InputAndCameraSeam, AScanOfAnEmptyMissingOrFileFolder) {
  fs::create_directories(root_.hostPath("/dev/input"));
  EXPECT_EQ((std::set<std::string>{".", ".."}), scan("/dev/input"));
  fs::remove(root_.hostPath("/dev/input"));
  EXPECT_EQ((std::set<std::string>{"!" + std::string(strerror(ENOENT))}), scan("/dev/input"));
  root_.write("/dev/input", "not a folder\n");
  EXPECT_EQ((std::set<std::string>{"!" + std::string(strerror(ENOTDIR))}), scan("/dev/input"));
}

TEST_F(InputAndCameraSeam, EveryNodeInDevInputAnswersTheThreeQueries) {
  std::string keyMask(96, '\0');
  keyMask[41] = '\x04';  // BTN_TOUCH, bit 330
  // ABS_X, ABS_Y and bits 48, 53, 54
  const std::string axisMask("\x03\0\0\0\0\0\x61\0", 8);
  const std::string name = std::string("Velmor QX4 touch") + '\0';
  for (const char* node : {"/dev/input/event0", "/dev/input/.touch", "/dev/input/js0"}) {
    SCOPED_TRACE(node);
    root_.write(node, kTouchPanel);
    const Reply keys = request(node, O_RDONLY, kKeyMask96, 96);
    EXPECT_EQ(96, keys.result) << strerror(keys.error);
    EXPECT_EQ(keyMask + unwritten(kGuardBytes), keys.buffer);
    const Reply axes = request(node, O_RDONLY, kAxisMask8, 8);
    EXPECT_EQ(8, axes.result) << strerror(axes.error);
    EXPECT_EQ(axisMask + unwritten(kGuardBytes), axes.buffer);
    const Reply named = request(node, O_RDWR, kName40, 40);
    EXPECT_EQ(static_cast<int>(name.size()), named.result) << strerror(named.error);
    EXPECT_EQ(name + unwritten(40 - name.size() + kGuardBytes), named.buffer);
  }
}

TEST_F(InputAndCameraSeam, AFailedQueryFailsThroughTheSeamAndWritesNothing) {
  root_.write("/dev/input/event0", kTouchPanel + "fail key\n");
  const Reply keys = request("/dev/input/event0", O_RDONLY, kKeyMask96, 96);
  EXPECT_EQ(-1, keys.result);
  EXPECT_EQ(EIO, keys.error);
  EXPECT_EQ(unwritten(96 + kGuardBytes), keys.buffer);
  EXPECT_EQ(8, request("/dev/input/event0", O_RDONLY, kAxisMask8, 8).result) << "the other queries answer";

  root_.write("/dev/msm_camera/msm_camera0", "sensor vlx8m\nfail ioctl\n");
  const Reply sensor = request("/dev/msm_camera/msm_camera0", O_RDWR, kSensorInfo, kSensorRecordSize);
  EXPECT_EQ(-1, sensor.result);
  EXPECT_EQ(EIO, sensor.error);
  EXPECT_EQ(unwritten(kSensorRecordSize + kGuardBytes), sensor.buffer);
}

TEST_F(InputAndCameraSeam, ACameraWhoseFirstOpenFailsOpensOnTheRetry) {
  const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN";  // 40: more than the record
  for (const char* node : {"/dev/msm_camera/msm_camera0", "/dev/msm_camera/msm_camera1"}) {
    SCOPED_TRACE(node);
    root_.write(node, "sensor " + letters + "\n");
    root_.write("/.sim/open-fail" + std::string(node), "once\n");
    errno = 0;
    EXPECT_EQ(-1, device::openPath(node, O_RDWR));
    EXPECT_EQ(EIO, errno);
    const Reply sensor = request(node, O_RDWR, kSensorInfo, kSensorRecordSize);
    EXPECT_EQ(0, sensor.result) << strerror(sensor.error);
    EXPECT_EQ(letters.substr(0, kSensorRecordSize) + unwritten(kGuardBytes), sensor.buffer)
        << "36 bytes and no more, with no NUL";
  }
  root_.write("/dev/msm_camera/msm_camera0", "sensor vlx8m\n");
  const Reply sensor = request("/dev/msm_camera/msm_camera0", O_RDWR, kSensorInfo, kSensorRecordSize);
  EXPECT_EQ(0, sensor.result) << strerror(sensor.error);
  EXPECT_EQ("vlx8m" + std::string(kSensorRecordSize - 5, '\0') + unwritten(kGuardBytes), sensor.buffer);
}

struct DispatchCase {
  const char* node;
  const char* description;
  unsigned long request;
  size_t size;
  int result;
  int error;  // when the result is -1
};

// A node is answered as the device of the folder it is in, whatever it
// holds; a request that device does not know, and a node in no emulated
// device's folder, fail with ENOTTY.
TEST_F(InputAndCameraSeam, ANodeIsAnsweredAsTheDeviceOfItsFolder) {
  const std::vector<DispatchCase> cases = {
      {"/dev/input/event0", "sensor vlx8m\n", kKeyMask96, 96, -1, EBADMSG},
      {"/dev/input/event0", "name keys\n", kSensorInfo, kSensorRecordSize, -1, ENOTTY},
      {"/dev/msm_camera/msm_camera0", "name keys\n", kSensorInfo, kSensorRecordSize, -1, EBADMSG},
      {"/dev/msm_camera/msm_camera0", "sensor vlx8m\n", kName40, 40, -1, ENOTTY},
      {"/dev/msm_camera/msm_camera0", "sensor vlx8m\n", kSensorInfo64, 8, -1, ENOTTY},
      {"/dev/msm_camera/msm_camera2", "sensor vlx8m\n", kSensorInfo, kSensorRecordSize, 0, 0},
      {"/dev/input/by-path/event0", "name keys\n", kName40, 40, -1, ENOTTY},
      {"/dev/inputs/event0", "name keys\n", kName40, 40, -1, ENOTTY},
      {"/dev/event0", "name keys\n", kName40, 40, -1, ENOTTY},
      {"/dev/nve0", "name keys\n", kName40, 40, -1, ENOTTY},
  };
  for (const DispatchCase& c : cases) {
    SCOPED_TRACE(std::string(c.node) + " " + c.description);
    root_.write(c.node, c.description);
    const Reply reply = request(c.node, O_RDWR, c.request, c.size);
    EXPECT_EQ(c.result, reply.result);
    if (c.result == -1) {
      EXPECT_EQ(c.error, reply.error) << strerror(reply.error);
      EXPECT_EQ(unwritten(c.size + kGuardBytes), reply.buffer);
    }
    root_.remove(c.node);
  }
}

// The errno of `number` sent straight to /dev/null: the kernel's ENOTTY,
// or what an emulator of the target (qemu) answers for a request it does
// not know.
int realError(unsigned long number, size_t size) {
  const int fd = ::open("/dev/null", O_RDWR);
  if (fd < 0) return -1;
  std::string buffer(size, kUnwritten);
  errno = 0;
  const int result = ::ioctl(fd, number, buffer.data());
  const int error = result == -1 ? errno : 0;
  ::close(fd);
  return error;
}

// Linked to /dev/null, each node gets the real answer: emulated, the
// empty text would answer with zero masks and an empty sensor name.
TEST_F(InputAndCameraSeam, ANodeThatIsARealDeviceGetsTheRealIoctl) {
  fs::create_directories(root_.hostPath("/dev/input"));
  fs::create_directories(root_.hostPath("/dev/msm_camera"));
  fs::create_symlink("/dev/null", root_.hostPath("/dev/input/event0"));
  fs::create_symlink("/dev/null", root_.hostPath("/dev/msm_camera/msm_camera0"));
  for (const auto& [node, number, size] :
       {std::tuple{"/dev/input/event0", kKeyMask96, size_t{96}},
        std::tuple{"/dev/input/event0", kName40, size_t{40}},
        std::tuple{"/dev/msm_camera/msm_camera0", kSensorInfo, kSensorRecordSize}}) {
    SCOPED_TRACE(node);
    const Reply reply = request(node, O_RDWR, number, size);
    EXPECT_EQ(-1, reply.result);
    EXPECT_EQ(realError(number, size), reply.error) << strerror(reply.error);
    EXPECT_NE(0, reply.error);
    EXPECT_EQ(unwritten(size + kGuardBytes), reply.buffer);
  }
  EXPECT_EQ((std::set<std::string>{".", "..", "event0"}), scan("/dev/input"));
}

}  // namespace
}  // namespace orvalex
