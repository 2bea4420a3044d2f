// makeJavaString: valid modified UTF-8 reaches the VM byte for byte; every
// byte that starts no valid sequence reaches it as the character of the same
// value. The fake VM fails any test that hands it invalid bytes.

#include "jni/java_string.h"

#include <gtest/gtest.h>

#include <string>

#include "support/fake_jni.h"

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
                      Case{"four_byte_form", "\xf0\x9f\x98\x80", "\xc3\xb0\xc2\x9f\xc2\x98\xc2\x80"},
                      Case{"long_binary", std::string(3000, '\x90'),
                           [] {
                             std::string mended;
                             for (int i = 0; i < 3000; ++i) mended += "\xc2\x90";
                             return mended;
                           }()}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvalex
