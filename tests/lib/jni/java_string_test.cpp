// SPDX-License-Identifier: Apache-2.0
// makeJavaString: valid modified UTF-8 reaches the VM byte for byte; a
// well-formed four-byte sequence of standard UTF-8 as its surrogate pair;
// every other byte that starts no valid sequence as the character of the
// same value. The fake VM fails any test that hands it invalid bytes.

#include "jni/java_string.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <new>
#include <string>
#include <vector>

#include "tests/support/fake_jni.h"

namespace {

// Set: the next nothrow array allocation of this program fails, as it does
// when the heap is exhausted (a text that exhausts it would take this
// machine's memory).
std::atomic<bool> gRefuseNextNothrowArray{false};

}  // namespace

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  if (gRefuseNextNothrowArray.exchange(false)) return nullptr;
  try {
    return ::operator new[](size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

namespace orvalex {
namespace {

using testing::FakeJni;

struct Case {
  const char* name;
  std::string device;  // the bytes the library read
  std::string vm;      // the bytes NewStringUTF receives
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class JavaString : public ::testing::TestWithParam<Case> {};

TEST_P(JavaString, HandsTheVmValidModifiedUtf8) {
  FakeJni vm;
  ASSERT_NE(nullptr, makeJavaString(vm.env(), GetParam().device.c_str()));
  ASSERT_EQ(1u, vm.madeStrings.size());
  EXPECT_EQ(GetParam().vm, vm.madeStrings[0]);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, JavaString,
    ::testing::Values(Case{"empty", "", ""}, Case{"ascii", "board id: 0x213\n", "board id: 0x213\n"},
                      Case{"two_byte", "caf\xc3\xa9", "caf\xc3\xa9"},
                      Case{"three_byte", "\xe2\x82\xac 5", "\xe2\x82\xac 5"},
                      Case{"encoded_zero", "a\xc0\x80z", "a\xc0\x80z"},
                      Case{"surrogate_pair", "\xed\xa0\xbd\xed\xb8\x80", "\xed\xa0\xbd\xed\xb8\x80"},
                      Case{"erased_item", "\xff\xff", "\xc3\xbf\xc3\xbf"},
                      Case{"lone_continuation", "a\x80z", "a\xc2\x80z"},
                      Case{"cut_two_byte", "ab\xc3", "ab\xc3\x83"},
                      Case{"cut_three_byte", "\xe2\x82", "\xc3\xa2\xc2\x82"},
                      // U+1F600, U+10000 and U+10FFFF: the first and last beyond U+FFFF.
                      Case{"four_byte_character", "a\xf0\x9f\x98\x80z", "a\xed\xa0\xbd\xed\xb8\x80z"},
                      Case{"first_supplementary", "\xf0\x90\x80\x80", "\xed\xa0\x80\xed\xb0\x80"},
                      Case{"last_supplementary", "\xf4\x8f\xbf\xbf", "\xed\xaf\xbf\xed\xbf\xbf"},
                      Case{"four_byte_then_more", "\xf0\x9f\x98\x80\xf0\x9f\x98\x81\xc3\xa9",
                           "\xed\xa0\xbd\xed\xb8\x80\xed\xa0\xbd\xed\xb8\x81\xc3\xa9"},
                      // Four bytes that form no character keep the mend of each byte.
                      Case{"overlong_four_byte", "\xf0\x8f\xbf\xbf", "\xc3\xb0\xc2\x8f\xc2\xbf\xc2\xbf"},
                      Case{"beyond_u10ffff", "\xf4\x90\x80\x80", "\xc3\xb4\xc2\x90\xc2\x80\xc2\x80"},
                      Case{"lead_f5", "\xf5\x80\x80\x80", "\xc3\xb5\xc2\x80\xc2\x80\xc2\x80"},
                      Case{"cut_four_byte", "\xf0\x9f\x98z", "\xc3\xb0\xc2\x9f\xc2\x98z"},
                      Case{"cut_four_byte_at_the_end", "\xf0\x9f\x98", "\xc3\xb0\xc2\x9f\xc2\x98"},
                      Case{"long_four_byte_text",
                           [] {
                             std::string device;
                             for (int i = 0; i < 1000; ++i) device += "\xf0\x9f\x98\x80";
                             return device;
                           }(),
                           [] {
                             std::string mended;
                             for (int i = 0; i < 1000; ++i) mended += "\xed\xa0\xbd\xed\xb8\x80";
                             return mended;
                           }()},
                      Case{"long_binary", std::string(3000, '\x90'),
                           [] {
                             std::string mended;
                             for (int i = 0; i < 3000; ++i) mended += "\xc2\x90";
                             return mended;
                           }()}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// A long text to mend when no memory is left for the mended copy: null with
// the VM's out-of-memory error pending, as when the VM cannot make the
// string, and the error's class reference is not kept.
TEST(JavaStringWithoutMemory, IsNullWithTheVmsErrorPendingAndKeepsNoReference) {
  FakeJni vm;
  const std::string erased(3000, '\xff');
  gRefuseNextNothrowArray = true;
  EXPECT_EQ(nullptr, makeJavaString(vm.env(), erased.c_str()));
  EXPECT_FALSE(gRefuseNextNothrowArray) << "the mend took no heap";
  EXPECT_TRUE(vm.madeStrings.empty());
  EXPECT_EQ((std::vector<std::string>{"java/lang/OutOfMemoryError: makeJavaString"}), vm.thrown);
  EXPECT_EQ(1, vm.localRefsDeleted);
}

}  // namespace
}  // namespace orvalex
