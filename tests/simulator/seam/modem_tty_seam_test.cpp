// SPDX-License-Identifier: Apache-2.0
// The modem's tty on a simulated handset leads only to a live modem
// simulator of that root: a link left by a simulator that was killed names
// a pseudo-terminal that someone else may hold now, and the library's open
// of it fails (ENXIO) before a byte reaches that terminal.

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <unistd.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "device/device_seam.h"
#include "device/handles.h"
#include "orvalex/modem.h"
#include "tests/support/modem_sim.h"
#include "tests/support/own_terminal.h"
#include "tests/support/test_support.h"

namespace orvalex {
namespace {

namespace fs = std::filesystem;
using testing::LogCapture;
using testing::LogLine;
using testing::ModemSim;
using testing::OwnTerminal;
using testing::TempDeviceRoot;

constexpr char kTty[] = "/dev/xmd-tty6";

int openError(const char* path) {
  errno = 0;
  const device::UniqueFd fd(device::openPath(path, O_RDWR));
  return fd.ok() ? 0 : errno;
}

std::string linkTarget(const std::string& link) { return fs::read_symlink(link).string(); }

void relink(const TempDeviceRoot& root, const std::string& target) {
  fs::remove(root.hostPath(kTty));
  fs::create_symlink(target, root.hostPath(kTty));
}

TEST(ModemTty, AKilledSimulatorsLinkNeverReachesTheTerminalThatTakesItsNumber) {
  TempDeviceRoot root;
  root.write("/sys/devices/platform/xmm_boot/state", "ON\n");
  std::string old;
  {
    ModemSim sim(root.path());
    old = linkTarget(root.hostPath(kTty));
    sim.kill();
  }
  // Someone else's terminal takes the number; where the system hands out
  // another, the stale link is made to name the terminal all the same.
  OwnTerminal other(old);
  if (!other.tookNumber()) relink(root, other.slave());
  ASSERT_EQ(other.slave(), linkTarget(root.hostPath(kTty)));

  EXPECT_EQ(ENXIO, openError(kTty));
  LogCapture log;
  EXPECT_EQ(AT_RESULT_CHANNEL_FAILED, send_at_command("AT"));
  EXPECT_EQ(0, isCpchannelInitialized());
  const std::vector<LogLine> lines = log.lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ("Unable to open /dev/xmd-tty6: No such device or address\n", lines[1].message);
  EXPECT_EQ("", other.received()) << "the handshake reached another terminal";
  EXPECT_TRUE(other.canonical()) << "another terminal was put in raw mode";
}

TEST(ModemTty, LeadsOnlyToALiveSimulatorOfItsOwnRoot) {
  TempDeviceRoot mine;
  ModemSim sim(mine.path());
  const std::string served = linkTarget(mine.hostPath(kTty));
  EXPECT_EQ(0, openError(kTty)) << "the live simulator's terminal opens";
  {
    // Another handset whose link names this root's live terminal.
    TempDeviceRoot other;
    fs::create_directories(other.hostPath("/dev"));
    fs::create_symlink(served, other.hostPath(kTty));
    EXPECT_EQ(ENXIO, openError(kTty));
    // A link to a tty that is no pseudo-terminal is the open's to judge.
    relink(other, "/dev/null");
    EXPECT_EQ(0, openError(kTty));
    // A link to a terminal that is gone is a stale link: refused as one.
    relink(other, "/dev/pts/2147483646");
    EXPECT_EQ(ENXIO, openError(kTty));
    // A link out of the root to anything else that is not there is no
    // device: the root's rule refuses it.
    relink(other, "/nonexistent/xmd-tty6");
    EXPECT_EQ(EXDEV, openError(kTty));
  }
  setenv("ORVALEX_DEVICE_ROOT", mine.path().c_str(), 1);
  OwnTerminal own("");
  relink(mine, own.slave());
  EXPECT_EQ(ENXIO, openError(kTty)) << "a terminal the live simulator does not serve";
  relink(mine, served);
  EXPECT_EQ(0, openError(kTty));
}

// The link is judged on the node the open found: a link that moves between
// the served terminal and another one, as fast as it can, never lets an open
// reach the other one, and nothing is written to it nor its mode changed.
TEST(ModemTty, ALinkSwappedDuringTheOpenNeverReachesAnotherTerminal) {
  TempDeviceRoot root;
  ModemSim sim(root.path());
  const std::string served = linkTarget(root.hostPath(kTty));
  struct stat servedStatus;
  ASSERT_EQ(0, stat(served.c_str(), &servedStatus));
  OwnTerminal other("");
  const std::string link = root.hostPath(kTty);
  const std::string staged = root.hostPath("/dev/staged-link");
  std::atomic<bool> done{false};
  std::thread swapper([&] {
    for (bool toOther = true; !done.load(); toOther = !toOther) {
      fs::remove(staged);
      fs::create_symlink(toOther ? other.slave() : served, staged);
      fs::rename(staged, link);
    }
  });
  int opened = 0;
  int strangers = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  while (std::chrono::steady_clock::now() < end) {
    const device::UniqueFd fd(device::openPath(kTty, O_RDWR | O_NOCTTY));
    if (!fd.ok()) continue;
    ++opened;
    struct stat status;
    ASSERT_EQ(0, fstat(fd.get(), &status));
    if (status.st_rdev != servedStatus.st_rdev) ++strangers;
  }
  done = true;
  swapper.join();
  EXPECT_GT(opened, 0);
  EXPECT_EQ(0, strangers) << "opens that reached another terminal";
  EXPECT_EQ("", other.received());
  EXPECT_TRUE(other.canonical());
}

}  // namespace
}  // namespace orvalex
