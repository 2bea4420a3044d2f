// SPDX-License-Identifier: Apache-2.0
// The liboeminfo stand-in: records as files under dev/oeminfo, the staged
// write, and the control file's faults.

#include <gtest/gtest.h>
#include <oeminfo.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_support.h"

namespace {

using orvalex::testing::TempDeviceRoot;

// Checks the oeminfo_* calls from two sides: by what they return, and by what is found in the
// files of a temporary device root. The fixture's tests start with record 1 holding "first", five
// bytes, and several of them count on that content and length. A write goes through oeminfo_init,
// oeminfo_program and oeminfo_finalize in that order, and the old record stays in place until the
// last of them. The OemInfoArea tests build their own roots, because they need the area missing,
// linked elsewhere or holding unusual entries. Files placed under /.sim/oeminfo inject faults,
// record calls or pose as leftovers of other writers.
class OemInfoStandIn : public ::testing::Test {
 protected:
  void SetUp() override { root.write("/dev/oeminfo/1", "first"); }

  // Stops at the first call that fails, so a refused begin is never programmed or finalized. The
  // result is 1 or 0, which lets callers add up the writes that landed.
  int write(int type, const std::string& bytes) {
    const int length = static_cast<int>(bytes.size());
    return oeminfo_init(type, length) && oeminfo_program(type, bytes.data(), length) &&
           oeminfo_finalize(type);
  }
  // Returns -100 when the call itself fails, which differs from the -1 that would remain if a
  // successful call left the size unset.
  int sizeOf(int type) {
    int first = -1;
    int size = -1;
    return oeminfo_get_info(type, &first, &size) ? size : -100;
  }
  // The buffer holds exactly count bytes and the string keeps its full length, so zero bytes
  // inside a record survive the comparison.
  std::string read(int type, int count) {
    std::string bytes(static_cast<size_t>(count), '\0');
    return oeminfo_read(type, bytes.data(), count) ? bytes : "(failed)";
  }
  // Counts the direct entries of the area, whatever their names, so a stray temporary file there
  // would raise the number.
  size_t filesInArea() const {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator(root.hostPath("/dev/oeminfo")))
      ++count;
    return count;
  }

  TempDeviceRoot root;
};

TEST_F(OemInfoStandIn, ARecordIsTheFileNamedByItsType) {
  EXPECT_EQ(1, oeminfo_init_device());
  int first = -1;
  int size = -1;
  ASSERT_EQ(1, oeminfo_get_info(1, &first, &size));
  EXPECT_EQ(0, first);
  EXPECT_EQ(5, size);
  EXPECT_EQ("first", read(1, 5));
  EXPECT_EQ("fir", read(1, 3));
  EXPECT_EQ("(failed)", read(1, 6)) << "more than the record holds";
  EXPECT_EQ(-100, sizeOf(2));
  EXPECT_EQ("(failed)", read(2, 1));

  // The explicit length 3 matters: built from the literal alone, the string would end at the zero
  // byte and hold just "a". The negative type also shows that the sign is part of the file name.
  ASSERT_EQ(1, write(-7, std::string("a\0b", 3)));
  EXPECT_EQ(std::string("a\0b", 3), root.read("/dev/oeminfo/-7"));
  EXPECT_EQ(3, sizeOf(-7));
  // The two are record 1 from SetUp and the new record -7.
  EXPECT_EQ(2u, filesInArea()) << "nothing left of the staged write";
}

TEST_F(OemInfoStandIn, AWriteThatIsNotFinalizedLeavesTheOldRecord) {
  // The new content is shorter than the old on purpose: three bytes written over "first" in place
  // would leave "newst", and the size would stay 5.
  ASSERT_EQ(1, oeminfo_init(1, 3));
  ASSERT_EQ(1, oeminfo_program(1, "new", 3));
  EXPECT_EQ("first", root.read("/dev/oeminfo/1"));
  EXPECT_EQ(5, sizeOf(1));
  ASSERT_EQ(1, oeminfo_finalize(1));
  EXPECT_EQ("new", root.read("/dev/oeminfo/1"));
  EXPECT_EQ(0, oeminfo_finalize(1)) << "nothing left to finalize";
}

TEST_F(OemInfoStandIn, ProgramMustMatchTheLengthBegun) {
  ASSERT_EQ(1, oeminfo_init(2, 4));
  EXPECT_EQ(0, oeminfo_program(2, "toolong", 7));
  EXPECT_EQ(0, oeminfo_program(2, "ab", 2));
  // The length 4 equals the one begun for type 2, so the refusal can come only from the type.
  EXPECT_EQ(0, oeminfo_program(9, "abcd", 4)) << "never begun";
  EXPECT_EQ(0, oeminfo_init(2, 0));
  EXPECT_EQ(0, oeminfo_init(2, (1 << 20) + 1));
}

// Writers of several threads at once, on a handset without control or
// journal: each write lands, and the stand-in's folder goes away with the
// last one, so that later calls find nothing to look at there.
TEST_F(OemInfoStandIn, WritersAtOnceAllLandAndLeaveNoFolderBehind) {
  constexpr int kThreads = 4;
  constexpr int kWrites = 20;
  std::vector<std::thread> writers;
  std::vector<int> landed(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([this, t, &landed] {
      for (int i = 0; i < kWrites; ++i) landed[t] += write(10 + t, "w" + std::to_string(i));
    });
  }
  for (std::thread& writer : writers) writer.join();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(kWrites, landed[t]) << "thread " << t;
    EXPECT_EQ("w" + std::to_string(kWrites - 1), root.read("/dev/oeminfo/" + std::to_string(10 + t)));
  }
  EXPECT_TRUE(std::filesystem::is_empty(root.hostPath("/.sim/oeminfo/staged"))) << "a staged file is left";
}

// Uses a bare root instead of the fixture, whose SetUp would create the area.
TEST(OemInfoArea, WithoutTheAreaEveryCallFails) {
  TempDeviceRoot root;
  int first = 0;
  int size = 0;
  char byte = 0;
  EXPECT_EQ(0, oeminfo_init_device());
  EXPECT_EQ(0, oeminfo_get_info(1, &first, &size));
  EXPECT_EQ(0, oeminfo_read(1, &byte, 1));
  EXPECT_EQ(0, oeminfo_init(1, 1));
  EXPECT_EQ(0, oeminfo_program(1, "a", 1));
  EXPECT_EQ(0, oeminfo_finalize(1));
}

TEST(OemInfoArea, ARecordLinkLeadingOutsideTheRootIsRefused) {
  TempDeviceRoot outside;
  outside.write("/secret", "outside");
  TempDeviceRoot root;
  root.write("/dev/oeminfo/1", "inside");
  std::filesystem::create_symlink(outside.hostPath("/secret"), root.hostPath("/dev/oeminfo/6"));
  // The target is relative and resolves from the link's own folder, so 7 leads to record 1.
  std::filesystem::create_symlink("1", root.hostPath("/dev/oeminfo/7"));
  int first = 0;
  int size = 0;
  char bytes[8] = {};
  ASSERT_EQ(1, oeminfo_init_device());
  EXPECT_EQ(0, oeminfo_get_info(6, &first, &size));
  EXPECT_EQ(0, oeminfo_read(6, bytes, 7));
  EXPECT_EQ(std::string(8, '\0'), std::string(bytes, 8)) << "nothing read from outside the root";
  EXPECT_EQ(1, oeminfo_get_info(7, &first, &size)) << "a link inside the root is a record";
  // Six is the length of "inside"; the link's own size would be 1, the length of its target "1".
  EXPECT_EQ(6, size);
  ASSERT_EQ(1, oeminfo_read(7, bytes, 6));
  EXPECT_EQ("inside", std::string(bytes, 6));
}

// The area itself, or a folder on its way, linked to a folder outside the
// root: no record is read or written out there, nothing is staged there,
// and the calls fail as on a handset without the area.
TEST(OemInfoArea, AnAreaLinkedOutsideTheRootIsNoArea) {
  TempDeviceRoot outside;
  outside.write("/oeminfo/1", "outside");
  outside.write("/dev/oeminfo/1", "outside");
  // Either link makes /dev/oeminfo/1 resolve to an existing outside record, so the calls can't
  // fail merely because the record is absent.
  for (const bool linkedFolderOnTheWay : {false, true}) {
    SCOPED_TRACE(linkedFolderOnTheWay ? "dev linked" : "dev/oeminfo linked");
    TempDeviceRoot root;
    if (linkedFolderOnTheWay) {
      std::filesystem::create_directory_symlink(outside.hostPath("/dev"), root.hostPath("/dev"));
    } else {
      std::filesystem::create_directories(root.hostPath("/dev"));
      std::filesystem::create_directory_symlink(outside.hostPath("/oeminfo"), root.hostPath("/dev/oeminfo"));
    }
    int first = 0;
    int size = 0;
    char bytes[8] = {};
    EXPECT_EQ(0, oeminfo_init_device());
    EXPECT_EQ(0, oeminfo_get_info(1, &first, &size));
    EXPECT_EQ(0, oeminfo_read(1, bytes, 7));
    EXPECT_EQ(std::string(8, '\0'), std::string(bytes, 8)) << "nothing read from outside the root";
    // The chain passes if any of the three steps refuses, without fixing which one. Type 2 would
    // create a file outside, type 1 would replace one.
    EXPECT_EQ(0, oeminfo_init(2, 3) && oeminfo_program(2, "new", 3) && oeminfo_finalize(2));
    EXPECT_EQ(0, oeminfo_init(1, 3) && oeminfo_program(1, "new", 3) && oeminfo_finalize(1));
  }
  EXPECT_EQ("outside", outside.read("/oeminfo/1"));
  EXPECT_EQ("outside", outside.read("/dev/oeminfo/1"));
  EXPECT_FALSE(std::filesystem::exists(outside.hostPath("/oeminfo/2")));
  EXPECT_FALSE(std::filesystem::exists(outside.hostPath("/dev/oeminfo/2")));
}

TEST(OemInfoArea, ARecordThatIsAFifoOrADeviceFailsWithoutWaiting) {
  TempDeviceRoot root;
  // Also creates the folder that mkfifo and the symlink below need.
  root.write("/dev/oeminfo/1", "inside");
  // Nobody opens the writing end, so a plain blocking open for reading would hang here instead of
  // failing.
  ASSERT_EQ(0, mkfifo(root.hostPath("/dev/oeminfo/8").c_str(), 0600));
  std::filesystem::create_symlink("/dev/zero", root.hostPath("/dev/oeminfo/9"));
  char bytes[8] = {};
  ASSERT_EQ(1, oeminfo_init_device());
  EXPECT_EQ(0, oeminfo_read(8, bytes, 4));
  EXPECT_EQ(0, oeminfo_read(9, bytes, 4));
  EXPECT_EQ(std::string(8, '\0'), std::string(bytes, 8));
}

TEST_F(OemInfoStandIn, ControlFailsACallForEveryTypeOrOneType) {
  root.write("/.sim/oeminfo/control",
             "# faults\n  fail oeminfo_read 1  # only type 1\n\nfail oeminfo_finalize\n");
  EXPECT_EQ("(failed)", read(1, 5));
  // Put there directly, since the finalize fault names no type and so stops library writes of
  // every type.
  root.write("/dev/oeminfo/2", "two");
  EXPECT_EQ("two", read(2, 3));
  EXPECT_EQ(0, write(2, "new"));
  EXPECT_EQ("two", root.read("/dev/oeminfo/2"));
  EXPECT_EQ(1, oeminfo_init_device());
}

TEST_F(OemInfoStandIn, ControlMisreportsSizesAndCorruptsReads) {
  // The size is a value to report, not an offset: 5 + 99 would give 104.
  root.write("/.sim/oeminfo/control", "size 1 +99\ncorrupt 1 1\ncorrupt 1 9\n");
  EXPECT_EQ(99, sizeOf(1));
  // 'i' is 0x69, and with all bits inverted it becomes 0x96.
  EXPECT_EQ(std::string("f\x96rst"), read(1, 5)) << "byte 1 inverted, byte 9 beyond the read";
  EXPECT_EQ("first", root.read("/dev/oeminfo/1")) << "the record itself is intact";
}

TEST_F(OemInfoStandIn, AControlFileItCannotReadMakesEveryCallFail) {
  using namespace std::string_literals;
  // The s suffix keeps the embedded zero bytes; a plain literal turned into a string would be cut
  // at the first one.
  for (const std::string& text : {"fial oeminfo_read\n"s, "fail oeminfo_reed\n"s, "size 1\n"s,
                                  "corrupt 1 -1\n"s, "fail oeminfo_read x\n"s,
                                  // numbers that are not all digits: a zero byte, white space before them
                                  "size 1 -1\0\0\n"s, "fail oeminfo_read 1\0x\n"s, "corrupt 1 \v1\n"s,
                                  // a sign after a sign, a number beyond int32
                                  "size 1 +-1\n"s, "size 1 --1\n"s, "size 1 2147483648\n"s}) {
    root.write("/.sim/oeminfo/control", text);
    EXPECT_EQ(0, oeminfo_init_device()) << text;
    EXPECT_EQ(-100, sizeOf(1)) << text;
  }
}

// The sweep of dead writers' staged files takes exactly TYPE-PID-TID of a
// process that is gone, and nothing else of the staging folder.
TEST_F(OemInfoStandIn, TheSweepRemovesOnlyDeadWritersOwnStagedFiles) {
  // The child leaves by _exit so that it runs none of the test program's exit handlers. Waiting
  // for it matters too: until it is reaped, its process ID still counts as existing.
  const pid_t dead = fork();
  if (dead == 0) _exit(0);
  ASSERT_GT(dead, 0);
  ASSERT_EQ(dead, waitpid(dead, nullptr, 0));
  const std::string pid = std::to_string(dead);
  // All but the last carry the dead ID yet miss the name's form by a suffix, an extra, absent or
  // non-numeric part, or a sign before the ID. The last has the right form, but its process is
  // this one, still alive.
  const std::vector<std::string> kept = {"7-" + pid + "-1.backup",
                                         "7-" + pid + "-1-2",
                                         "7-" + pid,
                                         "x-" + pid + "-1",
                                         "7-" + pid + "-",
                                         "-" + pid + "-1",
                                         "7--" + pid + "-1",
                                         "7-+" + pid + "-1",
                                         "notes",
                                         "7-" + std::to_string(getpid()) + "-1"};
  // In the second name the leading hyphen is the sign of type -3, not a separator.
  const std::vector<std::string> swept = {"7-" + pid + "-1", "-3-" + pid + "-12"};
  for (const std::string& name : kept) root.write("/.sim/oeminfo/staged/" + name, "kept");
  for (const std::string& name : swept) root.write("/.sim/oeminfo/staged/" + name, "swept");
  // This write sets off the sweep; nothing else runs between planting the files and checking them.
  ASSERT_EQ(1, write(7, "new"));
  for (const std::string& name : kept) {
    EXPECT_TRUE(std::filesystem::exists(root.hostPath("/.sim/oeminfo/staged/" + name))) << name;
  }
  for (const std::string& name : swept) {
    EXPECT_FALSE(std::filesystem::exists(root.hostPath("/.sim/oeminfo/staged/" + name))) << name;
  }
}

TEST_F(OemInfoStandIn, EveryCallIsRecordedWhenTheCallsFileExists) {
  // The file has to exist beforehand, even if empty, for calls to be recorded.
  root.write("/.sim/oeminfo/calls", "");
  write(4, "abcd");
  oeminfo_init_device();
  sizeOf(4);
  read(4, 2);
  // Lines come in call order, each with the type and length where the call takes them, then its
  // result. The bytes programmed and the size reported don't appear.
  EXPECT_EQ(
      "oeminfo_init 4 4 -> 1\noeminfo_program 4 4 -> 1\noeminfo_finalize 4 -> 1\n"
      "oeminfo_init_device -> 1\noeminfo_get_info 4 -> 1\noeminfo_read 4 2 -> 1\n",
      root.read("/.sim/oeminfo/calls"));
}

}  // namespace
