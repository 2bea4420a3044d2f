// SPDX-License-Identifier: Apache-2.0
// The simulated handset's own folder, .sim, as a link out of the root: the
// writers that stage, lock or sweep there (the NV image, the OEM records,
// a light's state, the AT-lock state) make, change and remove nothing out
// there, and fail their write instead. And one write works on one
// handset from its open to its rename, when the root itself is a link
// that moves to another handset meanwhile.

#include <atpswdck.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <oeminfo.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "controls/light_devices.h"
#include "device/device_seam.h"
#include "device/handles.h"
#include "orvalex/nvdata.h"
#include "tests/support/nv_requests.h"
#include "tests/support/test_support.h"

namespace orvalex {
namespace {

namespace fs = std::filesystem;
using testing::expectedNvRequest;
using testing::LogCapture;
using testing::TempDeviceRoot;

constexpr unsigned long kNvRequest = 0xC07C4D19UL;
constexpr char kPassword[] = "QX#Z$JK&VW*Y+?@!";

// Every path under `folder`, relative to it, with the bytes of its files.
std::set<std::string> treeOf(const TempDeviceRoot& folder) {
  std::set<std::string> paths;
  for (const auto& entry : fs::recursive_directory_iterator(folder.path())) {
    const std::string relative = "/" + fs::relative(entry.path(), folder.path()).string();
    paths.insert(entry.is_regular_file() ? relative + "=" + folder.read(relative) : relative);
  }
  return paths;
}

// A process id that no process has: a child's, once it has ended.
pid_t deadProcess() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

TEST(SimFolder, ALinkOutOfTheRootTakesNoWriteOutside) {
  TempDeviceRoot outside;
  // What a stand-in would sweep, were .sim its own: staged files of a
  // writer that has died, by their exact names.
  const std::string dead = std::to_string(deadProcess());
  outside.write("/oeminfo/staged/5-" + dead + "-1", "staged");
  outside.write("/lights/staged/flash-" + dead + "-1", "staged");
  outside.write("/nve0/image.tmp", "temporary");
  outside.write("/atlock/state.tmp", "temporary");
  const std::set<std::string> before = treeOf(outside);

  TempDeviceRoot root;
  root.write("/dev/nve0", "2 SN \"SN0001\"\n");
  root.write("/dev/oeminfo/5", "old");
  root.write("/sys/class/leds/flashlight/state", "old");
  root.write("/data/atlock/state", "1\n");
  root.write("/data/atlock/password", std::string(kPassword) + "\n");
  fs::create_directory_symlink(outside.path(), root.hostPath("/.sim"));
  LogCapture log;

  unsigned char serial[104] = {'N', 'E', 'W'};
  EXPECT_EQ(1, velmOperaNVWR(0, 2, "SN", 3, serial)) << "the write fails";
  EXPECT_EQ(0, oeminfo_init(5, 3) && oeminfo_program(5, "new", 3) && oeminfo_finalize(5));
  controls::setFlashLight(0xff00ff00u);
  EXPECT_EQ(0, atlock_password_check(kPassword, ATLOCK_OP_OPEN));

  EXPECT_EQ(before, treeOf(outside)) << "nothing made, changed or removed outside the root";
  EXPECT_EQ("2 SN \"SN0001\"\n", root.read("/dev/nve0"));
  EXPECT_EQ("old", root.read("/dev/oeminfo/5"));
  EXPECT_EQ("old", root.read("/sys/class/leds/flashlight/state"));
  EXPECT_EQ("1\n", root.read("/data/atlock/state"));
}

// The root is a link to handset A while the node opens and B when the
// write comes: the write lands whole on A, and B stays as it was.
TEST(OneHandset, AnNvWriteStaysOnTheHandsetItsNodeWasOpenedOn) {
  TempDeviceRoot handsetB;
  handsetB.write("/dev/nve0", "2 SN \"B-SERIAL\"\n175 FAC11 \"B\"\n");
  TempDeviceRoot handsetA;
  handsetA.write("/dev/nve0", "2 SN \"A-SERIAL\"\n175 FAC11 \"A\"\n");
  const std::string link = handsetA.path() + "-root";
  fs::create_directory_symlink(handsetA.path(), link);
  setenv("ORVALEX_DEVICE_ROOT", link.c_str(), 1);
  const std::set<std::string> bBefore = treeOf(handsetB);

  const device::UniqueFd fd(device::openPath("/dev/nve0", O_RDWR | O_CLOEXEC));
  ASSERT_TRUE(fd.ok());
  fs::remove(link);
  fs::create_directory_symlink(handsetB.path(), link);
  testing::NvRequest write = expectedNvRequest(0, 175, "FAC11", 2, "A2");
  EXPECT_EQ(0, device::ioctlDevice(fd.get(), kNvRequest, write.bytes.data()));

  EXPECT_EQ("2 SN \"A-SERIAL\"\n175 FAC11 \"A2\"\n", handsetA.read("/dev/nve0"));
  EXPECT_EQ(bBefore, treeOf(handsetB)) << "B's image, lock and staging untouched";
  fs::remove(link);
}

// The same while the root's link moves between A and B without pause:
// writes of the serial number go to either handset, but each image keeps
// its own other items (a write that read one image and renamed it into
// the other handset would carry them across).
TEST(OneHandset, NvWritesWhileTheRootMovesBetweenHandsetsKeepEachImageItsOwn) {
  TempDeviceRoot handsetB;
  handsetB.write("/dev/nve0", "2 SN \"B\"\n175 FAC11 \"handset B\"\n");
  TempDeviceRoot handsetA;
  handsetA.write("/dev/nve0", "2 SN \"A\"\n175 FAC11 \"handset A\"\n");
  const std::string link = handsetA.path() + "-root";
  fs::create_directory_symlink(handsetA.path(), link);
  setenv("ORVALEX_DEVICE_ROOT", link.c_str(), 1);
  LogCapture log;
  std::atomic<bool> done{false};
  std::thread mover([&] {
    const std::string next = link + ".next";
    for (bool toB = true; !done; toB = !toB) {
      fs::create_directory_symlink(toB ? handsetB.path() : handsetA.path(), next);
      fs::rename(next, link);
    }
  });
  for (int i = 0; i < 300; ++i) {
    const std::string serial = std::to_string(i);
    unsigned char data[104] = {};
    memcpy(data, serial.data(), serial.size());
    velmOperaNVWR(0, 2, "SN", static_cast<int>(serial.size()), data);
  }
  done = true;
  mover.join();
  for (const TempDeviceRoot* handset : {&handsetA, &handsetB}) {
    const std::string image = handset->read("/dev/nve0");
    const std::string own = handset == &handsetA ? "handset A" : "handset B";
    EXPECT_NE(std::string::npos, image.find("175 FAC11 \"" + own + "\"")) << image;
  }
  fs::remove(link);
}

}  // namespace
}  // namespace orvalex
