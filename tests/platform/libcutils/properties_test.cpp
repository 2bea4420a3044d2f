// SPDX-License-Identifier: Apache-2.0
// The host property service: system/build.prop under the device root.

#include <cutils/properties.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "tests/support/test_support.h"

namespace {

// One build.prop and one lookup in it. The texts are held as bare pointers, so whatever they point
// to must outlive the test run.
struct PropertyCase {
  const char* name;
  const char* buildProp;  // null: no file
  const char* key;
  const char* expected;
  size_t buildPropSize = 0;  // when the file holds zero bytes; else up to the NUL
};

// Test names and failure messages show the case's name, not its bytes.
void PrintTo(const PropertyCase& c, std::ostream* os) { *os << c.name; }

class PropertyGet : public ::testing::TestWithParam<PropertyCase> {};

// The returned length is that of the text delivered, also when it is the default: "(unknown)"
// gives 9.
TEST_P(PropertyGet, DeliversTheValueOrTheDefault) {
  const PropertyCase& c = GetParam();
  orvalex::testing::TempDeviceRoot root;
  if (c.buildProp != nullptr) {
    root.write("/system/build.prop",
               c.buildPropSize != 0 ? std::string(c.buildProp, c.buildPropSize) : std::string(c.buildProp));
  }
  char value[PROPERTY_VALUE_MAX];
  const int length = property_get(c.key, value, "(unknown)");
  EXPECT_STREQ(c.expected, value);
  EXPECT_EQ(static_cast<int>(std::string(c.expected).size()), length);
}

// The longest value that is delivered, and one byte more. The longer one is refused, giving the
// default, and is not cut to fit. Both are at namespace scope because the cases keep pointers into
// them.
const std::string k91(91, 'v');
const std::string k92(92, 'w');
const std::string kLongLines = "ro.a=" + k91 + "\nro.b=" + k92 + "\n";
// The length must be given, since a string made from the bare literal would end at the zero byte.
// The 15 bytes end at the "2", so the last line has no newline, and it is read all the same.
const std::string kZeroByteLine = std::string("ro.z=a\0b\nro.x=2\n", 15);

// An empty value counts as unset and gives the default. Each case's name becomes part of a test
// name, so it must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    BuildProp, PropertyGet,
    ::testing::Values(PropertyCase{"plain", "ro.build.date=Tue Dec 22 2026\n", "ro.build.date",
                                   "Tue Dec 22 2026"},
                      PropertyCase{"later_line_wins", "ro.x=1\nro.x=2\n", "ro.x", "2"},
                      PropertyCase{"comment_and_blanks", "# ro.x=1\n  ro.x = 3 \r\n", "ro.x", "3"},
                      PropertyCase{"unset", "ro.y=1\n", "ro.x", "(unknown)"},
                      PropertyCase{"empty_value", "ro.x=\n", "ro.x", "(unknown)"},
                      PropertyCase{"no_file", nullptr, "ro.x", "(unknown)"},
                      PropertyCase{"prefix_is_not_the_name", "ro.xy=1\n", "ro.x", "(unknown)"},
                      PropertyCase{"last_line_without_newline", "ro.x=5", "ro.x", "5"},
                      PropertyCase{"value_of_91_bytes", kLongLines.c_str(), "ro.a", k91.c_str()},
                      PropertyCase{"value_of_92_bytes_is_refused", kLongLines.c_str(), "ro.b", "(unknown)"},
                      PropertyCase{"a_zero_byte_hides_only_its_own_line", kZeroByteLine.c_str(), "ro.x", "2",
                                   kZeroByteLine.size()},
                      PropertyCase{"a_zero_byte_line_is_no_value", kZeroByteLine.c_str(), "ro.z", "(unknown)",
                                   kZeroByteLine.size()}),
    [](const ::testing::TestParamInfo<PropertyCase>& info) { return std::string(info.param.name); });

TEST(PropertyGetFile, IsReadAnewOnEveryCall) {
  orvalex::testing::TempDeviceRoot root;
  char value[PROPERTY_VALUE_MAX];
  root.write("/system/build.prop", "ro.x=1\n");
  property_get("ro.x", value, "");
  EXPECT_STREQ("1", value);
  // The same key is asked again after the rewrite, so a value cached by the first call would show
  // up as "1".
  root.write("/system/build.prop", "ro.x=2\n");
  property_get("ro.x", value, "");
  EXPECT_STREQ("2", value);
}

TEST(PropertyGetFile, NullDefaultGivesTheEmptyText) {
  orvalex::testing::TempDeviceRoot root;
  // Filled beforehand, so that the test passes only if the call itself writes the empty text.
  char value[PROPERTY_VALUE_MAX] = "garbage";
  EXPECT_EQ(0, property_get("ro.none", value, nullptr));
  EXPECT_STREQ("", value);
}

// A build.prop that is not a regular file holds no properties, and never
// blocks or runs on for ever.
TEST(PropertyGetFile, ANonRegularFileGivesTheDefault) {
  orvalex::testing::TempDeviceRoot root;
  // Makes the /system folder, in which the makers below put their own build.prop.
  root.write("/system/placeholder", "");
  const std::string buildProp = root.hostPath("/system/build.prop");
  // Opening a FIFO with no writer can block, /dev/zero never ends and holds no newline, and a
  // folder can be opened but not read as a file.
  const std::function<void()> makers[] = {
      [&] { ASSERT_EQ(0, mkfifo(buildProp.c_str(), 0600)); },
      [&] { std::filesystem::create_symlink("/dev/zero", buildProp); },
      [&] { std::filesystem::create_directory(buildProp); },
  };
  for (const auto& make : makers) {
    // Clears the previous maker's entry. It does nothing on the first round, removes an empty
    // folder too, and takes away the link rather than /dev/zero.
    std::filesystem::remove(buildProp);
    make();
    char value[PROPERTY_VALUE_MAX] = "garbage";
    EXPECT_EQ(3, property_get("ro.x", value, "def"));
    EXPECT_STREQ("def", value);
  }
}

}  // namespace
