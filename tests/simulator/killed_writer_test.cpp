// SPDX-License-Identifier: Apache-2.0
// Writers killed at random moments, over and over: an OEM record written by
// the menu's write sequence, an NV item written through velmOperaNVWR, a
// light state and the AT-lock state are afterwards always the old content
// or the new, never a mix. Bounded: a fixed number of rounds, each a child
// that writes until it is killed.

#include <atpswdck.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <random>
#include <string>

#include "controls/light_devices.h"
#include "modem/at_lock.h"
#include "nvdata/oem_records.h"
#include "orvalex/nvdata.h"
#include "tests/support/test_support.h"

namespace orvalex {
namespace {

using testing::LogCapture;
using testing::TempDeviceRoot;

constexpr int kMaxRounds = 300;
constexpr int kRoundsInsideAWrite = 60;  // enough kills that landed mid-write
constexpr int kChildWrites = 100000;     // a child that is never killed still ends
constexpr int kMaxDelayMicroseconds = 3000;

// Runs `write(i)` for i = 0, 1, ... in a child and, once the child has
// finished its first write (so that it is busy writing however slowly the
// machine starts it), kills it after a random delay; then
// `check(round, child)` judges what is on disk and says whether the kill
// landed inside a write (the child left a temporary file behind).
void killWritersRepeatedly(const std::function<void(int)>& write,
                           const std::function<bool(int, pid_t)>& check) {
  std::mt19937 random(4242);
  std::uniform_int_distribution<int> delay(0, kMaxDelayMicroseconds);
  int insideAWrite = 0;
  int rounds = 0;
  for (int round = 0; round < kMaxRounds && insideAWrite < kRoundsInsideAWrite; ++round, ++rounds) {
    int started[2];
    ASSERT_EQ(0, pipe(started));
    const pid_t child = fork();
    ASSERT_NE(-1, child);
    if (child == 0) {
      close(started[0]);
      for (int i = 0; i < kChildWrites; ++i) {
        write(i);
        if (i == 0) {
          const char mark = 1;
          (void)!::write(started[1], &mark, 1);
          close(started[1]);
        }
      }
      _exit(0);
    }
    close(started[1]);
    char mark = 0;
    (void)!read(started[0], &mark, 1);  // the first write is done, or the child died
    close(started[0]);
    usleep(static_cast<useconds_t>(delay(random)));
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    if (check(round, child)) ++insideAWrite;
    if (::testing::Test::HasFatalFailure()) return;
  }
  EXPECT_GT(insideAWrite, 0) << "no kill landed inside a write";
  printf("%d writers killed, %d of them inside a write\n", rounds, insideAWrite);
}

TEST(KilledWriter, LeavesTheOemRecordOldOrNew) {
  TempDeviceRoot root;
  LogCapture log;
  const std::string a(4096, 'a');
  const std::string b(4096, 'b');
  root.write("/dev/oeminfo/5", a);
  const std::filesystem::path staging = root.hostPath("/.sim/oeminfo/staged");
  killWritersRepeatedly([&](int i) { nvdata::writeOemRecord(5, 4096, (i % 2 == 0 ? b : a).c_str()); },
                        [&](int round, pid_t child) {
                          const std::string record = root.read("/dev/oeminfo/5");
                          EXPECT_TRUE(record == a || record == b)
                              << "round " << round << ": a record of " << record.size() << " bytes";
                          const std::unique_ptr<char[]> text = nvdata::readOemRecord(5);
                          EXPECT_TRUE(text != nullptr && (text.get() == a || text.get() == b));
                          // Each writer clears what dead writers staged: at most the
                          // last one's file is left.
                          int staged = 0;
                          bool stagedByChild = false;
                          const std::string childMark = "-" + std::to_string(child) + "-";
                          std::error_code noStaging;
                          for (const auto& entry : std::filesystem::directory_iterator(staging, noStaging)) {
                            const std::string name = entry.path().filename().string();
                            ++staged;
                            stagedByChild = stagedByChild || name.find(childMark) != std::string::npos;
                          }
                          EXPECT_LE(staged, 1) << "round " << round << ": staged files pile up";
                          return stagedByChild;
                        });
}

std::string imageWith(char fill) {
  return "2 SN \"SN0001\"\n175 FAC11 \"" + std::string(104, fill) + "\"\n208 LOGCTL 01\n";
}

TEST(KilledWriter, LeavesTheNvImageOldOrNew) {
  TempDeviceRoot root;
  LogCapture log;
  root.write("/dev/nve0", imageWith('a'));
  killWritersRepeatedly(
      [](int i) {
        unsigned char data[104];
        memset(data, i % 2 == 0 ? 'b' : 'a', sizeof data);
        velmOperaNVWR(0, 175, "FAC11", sizeof data, data);
      },
      [&](int round, pid_t) {
        const std::string image = root.read("/dev/nve0");
        EXPECT_TRUE(image == imageWith('a') || image == imageWith('b')) << "round " << round << ":\n"
                                                                        << image;
        char item[105] = {};
        EXPECT_EQ(0, velmOperaNVWR(1, 175, "FAC11", 104, item));
        EXPECT_TRUE(std::string(item) == std::string(104, 'a') || std::string(item) == std::string(104, 'b'));
        const bool leftOver = std::filesystem::exists(root.hostPath("/.sim/nve0/image.tmp"));
        std::filesystem::remove(root.hostPath("/.sim/nve0/image.tmp"));
        return leftOver;
      });
}

std::string flashStateOf(unsigned color) {
  char text[100];
  snprintf(text, sizeof text, "color=0x%08x\nflashMode=0\nflashOnMS=0\nflashOffMS=0\nbrightnessMode=0\n",
           color);
  return text;
}

TEST(KilledWriter, LeavesTheLightStateOldOrNew) {
  TempDeviceRoot root;
  LogCapture log;
  const std::string a = flashStateOf(0xaaaaaaaau);
  const std::string b = flashStateOf(0xbbbbbbbbu);
  root.write("/sys/class/leds/flashlight/state", a);
  const std::filesystem::path temporaries = root.hostPath("/.sim/lights/staged");
  killWritersRepeatedly([](int i) { controls::setFlashLight(i % 2 == 0 ? 0xbbbbbbbbu : 0xaaaaaaaau); },
                        [&](int round, pid_t child) {
                          const std::string state = root.read("/sys/class/leds/flashlight/state");
                          EXPECT_TRUE(state == a || state == b) << "round " << round << ":\n" << state;
                          // Each writer clears what dead writers left: at most the last
                          // one's file is there.
                          int left = 0;
                          bool leftByChild = false;
                          const std::string childMark = "flash-" + std::to_string(child) + "-";
                          std::error_code gone;  // the folder, with the last file
                          for (const auto& entry : std::filesystem::directory_iterator(temporaries, gone)) {
                            ++left;
                            leftByChild =
                                leftByChild || entry.path().filename().string().rfind(childMark, 0) == 0;
                          }
                          EXPECT_LE(left, 1) << "round " << round << ": temporary files pile up";
                          return leftByChild;
                        });
}

TEST(KilledWriter, LeavesTheAtLockStateOldOrNew) {
  TempDeviceRoot root;
  LogCapture log;
  constexpr char kPassword[] = "QX#Z$JK&VW*Y+?@!";
  root.write("/data/atlock/state", "1\n");
  root.write("/data/atlock/password", std::string(kPassword) + "\n");
  killWritersRepeatedly(
      [&](int i) {
        modem::CallerPasswordBuffer buffer;
        if (modem::takeCallerPassword(kPassword, strlen(kPassword), buffer))
          modem::checkCallerPassword(buffer, i % 2 == 0 ? ATLOCK_OP_OPEN : ATLOCK_OP_CLOSE);
      },
      [&](int round, pid_t) {
        const std::string state = root.read("/data/atlock/state");
        EXPECT_TRUE(state == "0\n" || state == "1\n") << "round " << round << ": \"" << state << "\"";
        const int reported = modem::atLockStatus();
        EXPECT_TRUE(reported == ATLOCK_STATE_OPEN || reported == ATLOCK_STATE_LOCKED) << reported;
        // The writers share one staged state; a dead one's is overwritten.
        const std::string staged = root.hostPath("/.sim/atlock/state.tmp");
        const bool leftOver = std::filesystem::exists(staged);
        std::filesystem::remove(staged);
        return leftOver;
      });
}

}  // namespace
}  // namespace orvalex
