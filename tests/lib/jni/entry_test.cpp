// SPDX-License-Identifier: Apache-2.0
// Library entry against a fake VM: what JNI_OnLoad asks of the VM, what it
// returns and logs on each path.

#include <gtest/gtest.h>
#include <jni.h>

#include <set>
#include <string>

#include "jni/method_table.h"
#include "tests/support/fake_jni.h"
#include "tests/support/test_support.h"

// Runs JNI_OnLoad against a fake VM whose fields set how a step answers and record what was asked
// of it. The first test lets each step succeed and looks at the registered rows; the others make
// GetEnv, the class lookup or RegisterNatives fail in turn and expect -1. The log is captured
// before the call, so its exact lines, in order, show how far the load got before it stopped.
extern "C" jint JNI_OnLoad(JavaVM* vm, void* reserved);

namespace orvalex {
namespace {

using testing::FakeJni;
using testing::LogCapture;
using testing::LogLine;

const std::string kClassPath = "com/android/velmor/orvalex/Orvalex";

TEST(JniOnLoad, RegistersTheWholeTableOnTheMenuClass) {
  LogCapture log;
  FakeJni vm;
  EXPECT_EQ(JNI_VERSION_1_4, JNI_OnLoad(vm.vm(), nullptr));
  EXPECT_EQ(JNI_VERSION_1_4, vm.requestedVersion);
  EXPECT_EQ(kClassPath, vm.foundClass);
  ASSERT_EQ(static_cast<size_t>(kNativeMethodCount), vm.registered.size());
  std::set<std::string> names;
  for (const JNINativeMethod& row : vm.registered) {
    EXPECT_NE(nullptr, row.fnPtr) << row.name;
    EXPECT_EQ('(', row.signature[0]) << row.name;
    names.insert(row.name);
  }
  EXPECT_EQ(names.size(), vm.registered.size()) << "a method is registered twice";
  EXPECT_EQ(1, vm.localRefsDeleted) << "the class reference is not kept";
  EXPECT_EQ((std::vector<LogLine>{{4, "OEMINFO", "JNI_OnLoad"}}), log.lines());
}

TEST(JniOnLoad, FailsWhenTheVmHasNoEnvironmentOfItsVersion) {
  LogCapture log;
  FakeJni vm;
  vm.getEnvResult = JNI_EVERSION;
  EXPECT_EQ(-1, JNI_OnLoad(vm.vm(), nullptr));
  // An empty class name shows that the load stopped before it looked up a class.
  EXPECT_TRUE(vm.foundClass.empty());
  EXPECT_EQ((std::vector<LogLine>{{4, "OEMINFO", "JNI_OnLoad"}, {6, "OEMINFO", "ERROR: GetEnv failed"}}),
            log.lines());
}

TEST(JniOnLoad, FailsWhenTheMenuClassIsMissing) {
  LogCapture log;
  FakeJni vm;
  vm.classFound = false;
  EXPECT_EQ(-1, JNI_OnLoad(vm.vm(), nullptr));
  EXPECT_TRUE(vm.registered.empty());
  EXPECT_EQ(0, vm.localRefsDeleted) << "no class, no reference";
  EXPECT_EQ(
      (std::vector<LogLine>{{4, "OEMINFO", "JNI_OnLoad"},
                            {6, "OEMINFO", "Native registration unable to find class '" + kClassPath + "'"},
                            {6, "OEMINFO", "ERROR: registerNatives failed"}}),
      log.lines());
}

TEST(JniOnLoad, FailsWhenRegistrationFails) {
  LogCapture log;
  FakeJni vm;
  vm.registerResult = -1;
  EXPECT_EQ(-1, JNI_OnLoad(vm.vm(), nullptr));
  EXPECT_EQ(1, vm.localRefsDeleted) << "the class reference is not kept";
  EXPECT_EQ((std::vector<LogLine>{{4, "OEMINFO", "JNI_OnLoad"},
                                  {6, "OEMINFO", "RegisterNatives failed for '" + kClassPath + "'"},
                                  {6, "OEMINFO", "ERROR: registerNatives failed"}}),
            log.lines());
}

}  // namespace
}  // namespace orvalex
