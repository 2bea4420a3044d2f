// SPDX-License-Identifier: Apache-2.0
// The properties file in every form: none of them holds a property.

#include <cutils/properties.h>
#include <gtest/gtest.h>

#include "tests/support/file_forms.h"

namespace orvalex::testing {
namespace {

constexpr char kBuildProp[] = "/system/build.prop";

class BuildProp : public FileForms {};

TEST_P(BuildProp, PropertiesFileInAnyFormHoldsNoProperty) {
  plant(kBuildProp);
  char value[PROPERTY_VALUE_MAX];
  EXPECT_EQ(7, observe([&] { return property_get("ro.build.display.id", value, "unknown"); }));
  EXPECT_STREQ("unknown", value);
  EXPECT_EQ(0, observe([&] { return property_get("ro.build.display.id", value, nullptr); }));
  EXPECT_STREQ("", value);
}

INSTANTIATE_TEST_SUITE_P(Forms, BuildProp, ::testing::ValuesIn(allForms()), formName);

}  // namespace
}  // namespace orvalex::testing
