// SPDX-License-Identifier: Apache-2.0
// The two fixed-answer methods that take a String, against a fake VM that
// counts what they take and release.

#include <gtest/gtest.h>

#include "jni/natives.h"
#include "tests/support/fake_jni.h"
#include "tests/support/test_support.h"

namespace orvalex {
namespace {

using testing::FakeJni;
using testing::LogCapture;

TEST(StringArguments, AreReleasedExactlyOnceOnEveryResult) {
  LogCapture log;
  FakeJni vm;
  EXPECT_FALSE(natives::lockCdmaFreq(vm.env(), nullptr, vm.string("", 0)));
  EXPECT_TRUE(natives::lockCdmaFreq(vm.env(), nullptr, vm.string("460", 3)));
  EXPECT_FALSE(natives::diagUnLock(vm.env(), nullptr, vm.string("0123456789abcdef", 16)));
  EXPECT_FALSE(natives::diagUnLock(vm.env(), nullptr, vm.string("0123456789abcdefg", 17)));
  EXPECT_EQ(4, vm.utfCharsTaken);
  EXPECT_EQ(4, vm.utfCharsReleased);
}

TEST(StringArguments, NullOrUnavailableCharactersAreNeitherReadNorReleased) {
  LogCapture log;
  FakeJni vm;
  EXPECT_FALSE(natives::lockCdmaFreq(vm.env(), nullptr, nullptr));
  EXPECT_FALSE(natives::diagUnLock(vm.env(), nullptr, nullptr));
  vm.utfCharsAvailable = false;  // the VM is out of memory, its error pending
  EXPECT_FALSE(natives::lockCdmaFreq(vm.env(), nullptr, vm.string("460", 3)));
  EXPECT_FALSE(natives::diagUnLock(vm.env(), nullptr, vm.string("secret", 6)));
  EXPECT_EQ(0, vm.utfCharsReleased);
  EXPECT_EQ(0, vm.lengthQueries) << "no JNI call may follow a failed GetStringUTFChars";
  EXPECT_TRUE(log.lines().empty()) << testing::describe(log.lines());
}

TEST(StringArguments, ReadMemTypeMakesAnEmptyString) {
  LogCapture log;
  FakeJni vm;
  EXPECT_NE(nullptr, natives::readMemType(vm.env(), nullptr));
  EXPECT_EQ(std::vector<std::string>{""}, vm.madeStrings);
}

}  // namespace
}  // namespace orvalex
