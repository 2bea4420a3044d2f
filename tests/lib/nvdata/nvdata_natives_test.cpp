// SPDX-License-Identifier: Apache-2.0
// The NV data methods against a fake VM: what they ask of the VM, and that
// no JNI call follows a failed lookup or a string the VM could not give.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jni/natives.h"
#include "tests/support/fake_jni.h"
#include "tests/support/test_support.h"

namespace orvalex {
namespace {

using testing::FakeJni;
using testing::LogCapture;
using testing::LogLine;
using testing::TempDeviceRoot;

// Calls the native methods with a FakeJni in place of a running VM and checks what they looked up,
// built, stored and released there. The device side is a TempDeviceRoot with NV items in /dev/nve0
// and OEM records under /dev/oeminfo. readNv114 goes through class lookup, static field lookup,
// new string and store, and ends with this log line even when a lookup fails. A fresh FakeJni for
// each case keeps its counts apart from the others.
const LogLine kEnd{6, "OEMINFO", "dbgmark readNv114 END\n"};

TEST(ReadNv114, PublishesTheSpacedOutTextInTheStaticField) {
  TempDeviceRoot root;
  LogCapture log;
  root.write("/dev/nve0", "175 FAC11 \"fac\" 80 \"tory\"\n176 FAC12 \"b\"\n");
  FakeJni vm;
  EXPECT_TRUE(natives::readNv114(vm.env(), nullptr));
  EXPECT_EQ("com/android/velmor/orvalex/Orvalex", vm.foundClass);
  EXPECT_EQ(std::vector<std::string>{"m_nv114 Ljava/lang/String;"}, vm.staticFieldLookups);
  // Byte 80 becomes a space, giving the 8 characters "fac tory"; 96 spaces fill the first part to
  // 104, and "b" with 23 spaces fills the second to 24, 128 in all.
  const std::string expected = "fac tory" + std::string(96, ' ') + "b" + std::string(23, ' ');
  EXPECT_EQ(std::vector<std::string>{expected}, vm.staticStringsStored);
  EXPECT_EQ(2, vm.localRefsDeleted) << "the class and the string";
  EXPECT_EQ(kEnd, log.lines().back());
}

TEST(ReadNv114, IsFalseOnlyWhenNeitherItemIsReadAndSetsTheFieldEitherWay) {
  struct Case {
    const char* image;  // of /dev/nve0
    bool read;
    std::string field;
  };
  // One item read is enough for true. The part of a failed or missing item is all spaces, so the
  // field has 128 characters in each case: 3 + 101 + 1 + 23 in the first, 3 + 125 in the third.
  const Case cases[] = {
      {"175 FAC11 \"fac\"\n176 FAC12 \"b\"\n", true,
       "fac" + std::string(101, ' ') + "b" + std::string(23, ' ')},
      {"176 FAC12 \"b\"\n", true, std::string(104, ' ') + "b" + std::string(23, ' ')},
      {"175 FAC11 \"fac\"\n176 FAC12 \"b\" @fail\n", true, "fac" + std::string(125, ' ')},
      {"175 FAC11 \"fac\" @fail\n", false, std::string(128, ' ')},
      {"", false, std::string(128, ' ')},
  };
  TempDeviceRoot root;
  LogCapture log;
  for (const Case& c : cases) {
    root.write("/dev/nve0", c.image);
    FakeJni vm;
    EXPECT_EQ(c.read ? JNI_TRUE : JNI_FALSE, natives::readNv114(vm.env(), nullptr)) << c.image;
    EXPECT_EQ(std::vector<std::string>{c.field}, vm.staticStringsStored) << c.image;
    EXPECT_EQ(kEnd, log.lines().back()) << c.image;
  }
}

TEST(ReadNv114, AMissingClassOrFieldLeavesTheFieldAndCallsNothingMore) {
  TempDeviceRoot root;
  LogCapture log;
  {
    FakeJni vm;
    vm.classFound = false;  // a lookup not set up in the fake would crash the test
    EXPECT_FALSE(natives::readNv114(vm.env(), nullptr)) << "no device: nothing was read";
    EXPECT_TRUE(vm.staticFieldLookups.empty());
    EXPECT_TRUE(vm.madeStrings.empty());
    // No class reference was obtained, so there is none to delete.
    EXPECT_EQ(0, vm.localRefsDeleted);
  }
  {
    FakeJni vm;
    vm.staticFieldFound = false;
    EXPECT_FALSE(natives::readNv114(vm.env(), nullptr));
    EXPECT_TRUE(vm.madeStrings.empty());
    EXPECT_TRUE(vm.staticStringsStored.empty());
    EXPECT_EQ(1, vm.localRefsDeleted)
        << "the class reference, which may be deleted with an exception pending";
  }
  // No device: both reads fail, and the method still ends as it always does.
  const std::vector<LogLine> oneCall = {{6, "OEMINFO", "readNv114\n"},
                                        {6, "OEMINFO", "velmOperaNVWR open nv file error =-1"},
                                        {6, "OEMINFO", "velmOperaNVWR open nv file error =-1"},
                                        {6, "OEMINFO", "read nv failed retNv = 1, retNvSec = 1"},
                                        {6, "OEMINFO", "Read Result: faciInfoArray1 = \n"},
                                        kEnd};
  // The two calls above share one log, and each has to leave the full sequence: a failed lookup
  // ends the work with the VM, not the reading of the items or the END line.
  std::vector<LogLine> twoCalls = oneCall;
  twoCalls.insert(twoCalls.end(), oneCall.begin(), oneCall.end());
  EXPECT_EQ(twoCalls, log.lines());
}

TEST(NvStrings, BoardSerialAndOemTextsAreMadeFromTheirBuffers) {
  TempDeviceRoot root;
  LogCapture log;
  // The image has no BSN and there is no record 4, so the board text and the last OEM text are the
  // failure texts. The strings are listed in call order.
  root.write("/dev/nve0", "2 SN \"SN1\"\n");
  root.write("/dev/oeminfo/3", "oem");
  FakeJni vm;
  natives::getBoardInfo(vm.env(), nullptr);
  natives::get_sninfo(vm.env(), nullptr);
  natives::get_oeminfo(vm.env(), nullptr, 3);
  natives::get_oeminfo(vm.env(), nullptr, 4);
  EXPECT_EQ((std::vector<std::string>{"get borad failed", "SN1", "oem", "get oeminfo failed"}),
            vm.madeStrings);
}

TEST(SetOemInfo, TakesTheStringsBytesAndReleasesThemOnce) {
  TempDeviceRoot root;
  LogCapture log;
  root.write("/dev/oeminfo/.keep", "");
  FakeJni vm;
  // The length counts bytes, not characters: this one character takes two bytes in UTF-8, and both
  // have to reach the record.
  EXPECT_TRUE(natives::set_oeminfo(vm.env(), nullptr, 5, 2, vm.string("\xc3\xa9", 1)));
  EXPECT_EQ("\xc3\xa9", root.read("/dev/oeminfo/5"));
  // Length 0 is refused, yet the characters have been taken by then, so this path must release
  // them as well; both counts below include it.
  EXPECT_FALSE(natives::set_oeminfo(vm.env(), nullptr, 5, 0, vm.string("x", 1)));
  EXPECT_EQ(2, vm.utfCharsTaken);
  EXPECT_EQ(2, vm.utfCharsReleased);
}

TEST(SetOemInfo, NoStringOrNoCharactersIsAParamError) {
  TempDeviceRoot root;
  LogCapture log;
  FakeJni vm;
  EXPECT_FALSE(natives::set_oeminfo(vm.env(), nullptr, 5, 2, nullptr));
  // Lets the fake give no characters for a string that does exist, as GetStringUTFChars may when
  // memory runs out. With nothing taken, there is nothing to release.
  vm.utfCharsAvailable = false;
  EXPECT_FALSE(natives::set_oeminfo(vm.env(), nullptr, 5, 2, vm.string("ab", 2)));
  EXPECT_EQ(0, vm.utfCharsReleased);
  const LogLine paramError{6, "OEMINFO", "No param or param error."};
  // No type or length line appears, so both calls end before the record write begins.
  EXPECT_EQ((std::vector<LogLine>{paramError, paramError}), log.lines());
}

}  // namespace
}  // namespace orvalex
