// SPDX-License-Identifier: Apache-2.0
// The host device seam: the open-fault control, emulated nodes worked on at
// their own path under the root, links that lead outside it (for every
// path the library opens, not only nodes), and device folders that hold
// nothing but what a handset's would.

#include "device/device_seam.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "controls/device_controls.h"
#include "device/handles.h"
#include "identity/touch_screen.h"
#include "nvdata/oem_records.h"
#include "orvalex/nvdata.h"
#include "tests/support/test_support.h"

namespace orvalex {
namespace {

namespace fs = std::filesystem;
using testing::LogCapture;
using testing::TempDeviceRoot;

constexpr unsigned long kNvRequest = 0xC07C4D19UL;

// The error of an open through the seam, 0 when it opened.
int openError(const char* path) {
  errno = 0;
  const device::UniqueFd fd(device::openPath(path, O_RDWR));
  return fd.ok() ? 0 : errno;
}

int streamError(const char* path) {
  errno = 0;
  const device::UniqueFile file(device::openStream(path, "r"));
  return file != nullptr ? 0 : errno;
}

TEST(OpenFaults, AlwaysFailsEveryOpenAndOnceOnlyTheNext) {
  TempDeviceRoot root;
  root.write("/dev/msm_camera/msm_camera0", "sensor x\n");
  root.write("/proc/app_info", "board_id:\n1\n");

  root.write("/.sim/open-fail/dev/msm_camera/msm_camera0", "always\n");
  EXPECT_EQ(EIO, openError("/dev/msm_camera/msm_camera0"));
  EXPECT_EQ(EIO, openError("/dev/msm_camera/msm_camera0"));

  root.write("/.sim/open-fail/dev/msm_camera/msm_camera0", "once\n");
  EXPECT_EQ(EIO, openError("/dev/msm_camera/msm_camera0"));
  EXPECT_FALSE(fs::exists(root.hostPath("/.sim/open-fail/dev/msm_camera/msm_camera0")));
  EXPECT_EQ(0, openError("/dev/msm_camera/msm_camera0"));

  root.write("/.sim/open-fail/proc/app_info", "once");
  EXPECT_EQ(EIO, streamError("/proc/app_info")) << "streams obey the control too";
  EXPECT_EQ(0, streamError("/proc/app_info"));

  root.write("/.sim/open-fail/dev/msm_camera/msm_camera0", "alwyas\n");
  EXPECT_EQ(EIO, openError("/dev/msm_camera/msm_camera0")) << "an unknown word fails, never passes";
  for (const char* word : {"-1\n", "3x\n", "12345678901\n"}) {
    root.write("/.sim/open-fail/dev/msm_camera/msm_camera0", word);
    EXPECT_EQ(EIO, openError("/dev/msm_camera/msm_camera0")) << word;
    EXPECT_EQ(word, root.read("/.sim/open-fail/dev/msm_camera/msm_camera0")) << "no count: it stays";
  }
}

TEST(OpenFaults, ACountFailsThatManyOpensThenTheNodeOpens) {
  TempDeviceRoot root;
  root.write("/dev/msm_camera/msm_camera0", "sensor x\n");
  const std::string control = "/.sim/open-fail/dev/msm_camera/msm_camera0";
  root.write(control, "3\n");
  EXPECT_EQ(EIO, openError("/dev/msm_camera/msm_camera0"));
  EXPECT_EQ("2\n", root.read(control));
  EXPECT_EQ(EIO, openError("/dev/msm_camera/msm_camera0"));
  EXPECT_EQ(EIO, openError("/dev/msm_camera/msm_camera0"));
  EXPECT_FALSE(fs::exists(root.hostPath(control)));
  EXPECT_EQ(0, openError("/dev/msm_camera/msm_camera0"));

  root.write(control, "0");
  EXPECT_EQ(0, openError("/dev/msm_camera/msm_camera0"));
  EXPECT_FALSE(fs::exists(root.hostPath(control)));

  // Of opens at the same moment, exactly the count fail.
  constexpr int kOpens = 12;
  constexpr int kFailures = 5;
  root.write(control, std::to_string(kFailures));
  std::atomic<int> failed{0};
  std::vector<std::thread> opens;
  for (int i = 0; i < kOpens; ++i) {
    opens.emplace_back([&] {
      if (openError("/dev/msm_camera/msm_camera0") == EIO) ++failed;
    });
  }
  for (std::thread& open : opens) open.join();
  EXPECT_EQ(kFailures, failed.load());
  EXPECT_FALSE(fs::exists(root.hostPath(control)));
}

TEST(OpenJournal, RecordsEveryOpenThatSucceededOnlyWhileItExists) {
  TempDeviceRoot root;
  root.write("/dev/nve0", "208 LOGCTL 01\n");
  root.write("/proc/app_info", "board_id\n1\n");
  root.write("/dev/input/event0", "name pad\n");
  EXPECT_EQ(0, openError("/dev/nve0")) << "no journal: nothing is recorded, nothing made";
  EXPECT_FALSE(fs::exists(root.hostPath("/.sim/seam")));

  root.write("/.sim/seam/opens", "");
  root.write("/.sim/open-fail/proc/app_info", "once");
  EXPECT_EQ(EIO, streamError("/proc/app_info"));
  EXPECT_EQ(0, streamError("/proc/app_info"));
  EXPECT_EQ(0, openError("/dev/nve0"));
  EXPECT_EQ(ENOENT, openError("/dev/msm_camera/msm_camera0"));
  {
    const device::UniqueDir folder(device::openDirectory("/dev/input"));
    EXPECT_NE(nullptr, folder);
  }
  errno = 0;
  const device::UniqueDir missing(device::openDirectory("/dev/graphics"));
  EXPECT_EQ(nullptr, missing);
  EXPECT_EQ(ENOENT, errno) << "the journal leaves the open's errno alone";
  EXPECT_EQ("/proc/app_info\n/dev/nve0\n/dev/input\n", root.read("/.sim/seam/opens"));
}

TEST(EmulatedNodes, ALinkLeadingOutsideTheRootIsRefused) {
  TempDeviceRoot outside;
  const std::string outsideImage = outside.hostPath("/nve0");
  outside.write("/nve0", "208 LOGCTL 01\n");
  TempDeviceRoot root;  // names the root from here on
  fs::create_directories(root.hostPath("/dev"));
  fs::create_symlink(outsideImage, root.hostPath("/dev/nve0"));

  LogCapture log;
  unsigned char byte = 7;
  EXPECT_EQ(EXDEV, openError("/dev/nve0"));
  EXPECT_EQ(1, velmOperaNVWR(0, 208, "LOGCTL", 1, &byte));
  EXPECT_EQ("208 LOGCTL 01\n", outside.read("/nve0")) << "nothing written outside the root";
  EXPECT_FALSE(fs::exists(fs::path(outsideImage).parent_path() / "nve0.tmp"));
  EXPECT_FALSE(fs::exists(fs::path(outsideImage).parent_path() / ".sim"));
}

TEST(EmulatedNodes, APathThatClimbsOutOfTheRootIsRefused) {
  TempDeviceRoot outside;
  outside.write("/nve0", "208 LOGCTL 01\n");
  TempDeviceRoot root;
  fs::create_directories(root.hostPath("/dev"));
  const std::string climb = "/dev/../../" + fs::path(outside.path()).filename().string() + "/nve0";
  EXPECT_EQ(EXDEV, openError(climb.c_str()));
}

TEST(EmulatedNodes, ALinkInsideTheRootIsWorkedOnAtTheNodesOwnPath) {
  TempDeviceRoot root;
  root.write("/data/nv/image", "208 LOGCTL 01\n");
  fs::create_directories(root.hostPath("/dev"));
  fs::create_symlink("../data/nv/image", root.hostPath("/dev/nve0"));
  LogCapture log;
  unsigned char byte = 9;
  ASSERT_EQ(0, velmOperaNVWR(0, 208, "LOGCTL", 1, &byte));
  EXPECT_EQ("208 LOGCTL 09\n", root.read("/dev/nve0"));
  EXPECT_FALSE(fs::is_symlink(root.hostPath("/dev/nve0"))) << "the node itself was replaced";
}

TEST(EmulatedNodes, ALinkToARealDeviceGetsTheRealIoctl) {
  TempDeviceRoot root;
  fs::create_directories(root.hostPath("/dev"));
  fs::create_symlink("/dev/null", root.hostPath("/dev/nve0"));
  const device::UniqueFd fd(device::openPath("/dev/nve0", O_RDWR));
  ASSERT_TRUE(fd.ok());
  unsigned char record[124] = {};
  // The kernel's own answer for /dev/null (ENOTTY; an emulator such as
  // qemu-arm may answer ENOSYS), not the NV image's.
  const int direct = open("/dev/null", O_RDWR | O_CLOEXEC);
  ASSERT_GE(direct, 0);
  errno = 0;
  EXPECT_EQ(-1, ioctl(direct, kNvRequest, record));
  const int kernelErrno = errno;
  close(direct);
  errno = 0;
  EXPECT_EQ(-1, device::ioctlDevice(fd.get(), kNvRequest, record));
  EXPECT_EQ(kernelErrno, errno);
}

// The control files the library writes, each linked to a regular file
// outside the root: every write is refused and the file outside keeps its
// bytes; linked to a real device node, each is written as the contract
// allows.
TEST(ControlFiles, ALinkOutOfTheRootIsRefusedUnlessItLeadsToADevice) {
  struct Control {
    const char* path;
    bool (*write)();
  };
  const Control controls[] = {
      {"/sys/devices/virtual/usbswitch/usbsw/swstate", [] { return controls::setUsbSwitch(1); }},
      {"/proc/sys/kernel/printk", [] { return controls::setConsoleLogLevel(3); }},
      {"/sys/touch_screen/update_firmware", [] { return identity::touchScreenFirmwareUpgrade() == 1; }},
  };
  TempDeviceRoot outside;
  TempDeviceRoot root;
  LogCapture log;
  for (const Control& control : controls) {
    SCOPED_TRACE(control.path);
    const std::string target = outside.hostPath("/" + fs::path(control.path).filename().string());
    outside.write("/" + fs::path(control.path).filename().string(), "kept\n");
    fs::create_directories(fs::path(root.hostPath(control.path)).parent_path());
    fs::create_symlink(target, root.hostPath(control.path));
    EXPECT_FALSE(control.write());
    EXPECT_EQ(EXDEV, openError(control.path));
    EXPECT_EQ(EXDEV, streamError(control.path));
    EXPECT_EQ("kept\n", outside.read("/" + fs::path(control.path).filename().string()));

    fs::remove(root.hostPath(control.path));
    fs::create_symlink("/dev/null", root.hostPath(control.path));
    EXPECT_TRUE(control.write()) << "a link to a real device node";
  }
  // A folder on the way that leads out is refused as well, for reading too.
  fs::remove_all(root.hostPath("/proc"));
  fs::create_directories(outside.hostPath("/kernel"));
  outside.write("/kernel/printk", "7\t4\t1\t7\n");
  fs::create_directories(root.hostPath("/proc/sys"));
  fs::create_directory_symlink(outside.hostPath("/kernel"), root.hostPath("/proc/sys/kernel"));
  EXPECT_FALSE(controls::setConsoleLogLevel(3));
  EXPECT_EQ(EXDEV, streamError("/proc/sys/kernel/printk"));
  EXPECT_EQ("7\t4\t1\t7\n", outside.read("/kernel/printk"));
}

// Every path under `folder`, relative to it.
std::set<std::string> treeOf(const fs::path& folder) {
  std::set<std::string> paths;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    paths.insert(fs::relative(entry.path(), folder).string());
  }
  return paths;
}

TEST(DeviceFolders, HoldOnlyTheNodesAfterWritesJournalsAndFaults) {
  TempDeviceRoot root;
  root.write("/dev/nve0", "208 LOGCTL 01\n");
  root.write("/dev/oeminfo/1", "one");
  root.write("/.sim/nve0/requests", "");
  root.write("/.sim/oeminfo/calls", "");
  LogCapture log;
  unsigned char byte = 2;
  ASSERT_EQ(0, velmOperaNVWR(0, 208, "LOGCTL", 1, &byte));
  ASSERT_EQ(0, velmOperaNVWR(0, 300, "NEW", 1, &byte));
  ASSERT_TRUE(nvdata::writeOemRecord(2, 3, "two"));
  root.write("/.sim/oeminfo/control", "fail oeminfo_finalize\n");
  EXPECT_FALSE(nvdata::writeOemRecord(4, 3, "bad"));

  EXPECT_EQ((std::set<std::string>{"nve0", "oeminfo", "oeminfo/1", "oeminfo/2"}),
            treeOf(root.hostPath("/dev")));
  const fs::path staged = root.hostPath("/.sim/oeminfo/staged");
  EXPECT_TRUE(!fs::exists(staged) || fs::is_empty(staged)) << "a failed write leaves no staged file";
  EXPECT_FALSE(root.read("/.sim/nve0/requests").empty());
}

// A control or journal is written in place; one that is a hard link to a
// file elsewhere (another name of an outside file) is never written
// through: the journal takes nothing, the open-fault control fails the open
// as "always" does without counting down, and the outside file stays.
TEST(SimFiles, AHardLinkedControlOrJournalIsNeverWrittenThrough) {
  TempDeviceRoot outside;
  TempDeviceRoot root;
  root.write("/dev/nve0", "208 LOGCTL 01\n");
  root.write("/dev/oeminfo/1", "one");
  struct Case {
    const char* devicePath;
    const char* outsideText;
  };
  const Case cases[] = {{"/.sim/seam/opens", "seam journal\n"},
                        {"/.sim/nve0/requests", "nv journal\n"},
                        {"/.sim/oeminfo/calls", "oem journal\n"},
                        {"/.sim/open-fail/dev/nve0", "2\n"}};
  // Each shared file's name outside: "/opens-seam" for /.sim/seam/opens.
  const auto outsideName = [](const Case& shared) {
    const fs::path path(shared.devicePath);
    return "/" + path.filename().string() + "-" + path.parent_path().filename().string();
  };
  for (const Case& shared : cases) {
    outside.write(outsideName(shared), shared.outsideText);
    fs::create_directories(fs::path(root.hostPath(shared.devicePath)).parent_path());
    fs::create_hard_link(outside.hostPath(outsideName(shared)), root.hostPath(shared.devicePath));
  }
  unsigned char byte = 2;
  EXPECT_NE(0, velmOperaNVWR(0, 208, "LOGCTL", 1, &byte)) << "the shared open-fault control fails the open";
  EXPECT_EQ(EIO, openError("/dev/nve0"));
  fs::remove(root.hostPath("/.sim/open-fail/dev/nve0"));
  EXPECT_EQ(0, velmOperaNVWR(0, 208, "LOGCTL", 1, &byte));
  EXPECT_TRUE(nvdata::writeOemRecord(2, 3, "two"));
  for (const Case& shared : cases) {
    SCOPED_TRACE(shared.devicePath);
    EXPECT_EQ(shared.outsideText, outside.read(outsideName(shared)));
  }
  EXPECT_EQ("208 LOGCTL 02\n", root.read("/dev/nve0").substr(0, 14));

  // A staged file is always made anew: a hard link in its place, under
  // the very name this writer stages under, is removed, never written.
  const std::string staged = "/.sim/oeminfo/staged/3-" + std::to_string(getpid()) + "-" +
                             std::to_string(static_cast<long>(syscall(SYS_gettid)));
  outside.write("/staged", "outside\n");
  fs::create_directories(fs::path(root.hostPath(staged)).parent_path());
  fs::create_hard_link(outside.hostPath("/staged"), root.hostPath(staged));
  EXPECT_TRUE(nvdata::writeOemRecord(3, 5, "three"));
  EXPECT_EQ("three", root.read("/dev/oeminfo/3"));
  EXPECT_EQ("outside\n", outside.read("/staged"));
}

}  // namespace
}  // namespace orvalex
