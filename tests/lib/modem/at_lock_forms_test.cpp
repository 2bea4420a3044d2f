// SPDX-License-Identifier: Apache-2.0
// The AT-port lock with its state file, stored password and default
// password setting each in every form.

#include <atpswdck.h>
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "tests/support/file_forms.h"
#include "modem/at_lock.h"

namespace orvalex::testing {
namespace {

using Lines = std::vector<LogLine>;

constexpr char kState[] = "/data/atlock/state";
constexpr char kPassword[] = "/data/atlock/password";
constexpr char kSetting[] = "/vendor/etc/orvalex/atlock_default_password";
constexpr char kJournal[] = "/.sim/atlock/calls";
constexpr char kStaged[] = "/.sim/atlock/state.tmp";
// Exactly 16 printable characters, the one length the setting may have. The password file gets the
// same text, so an untouched set-up passes the check.
constexpr char kDefault[] = "QX#Z$JK&VW*Y+?@!";

const LogLine kUnreadableSetting = tagged(
    "atlock default password setting /vendor/etc/orvalex/atlock_default_password cannot be read");
const LogLine kMalformedSetting = tagged(
    "atlock default password setting /vendor/etc/orvalex/atlock_default_password is not 16 printable "
    "ascii characters");

class AtLockFiles : public FileForms {
 protected:
  // All three files start well formed and agree with each other, so when a test plants a form at
  // one path, only that file can explain the result. The journal exists but is empty, so any
  // library call shows in it.
  void SetUp() override {
    root.write(kState, "1\n");
    root.write(kPassword, std::string(kDefault) + "\n");
    root.write(kSetting, std::string(kDefault) + "\n");
    root.write(kJournal, "");
  }

  // The check with the caller's password `password` and `op`.
  bool checkWith(const char* password, int op) {
    // The && matters: a password refused for its length never reaches the check.
    return observe([&] {
      modem::CallerPasswordBuffer buffer;
      return modem::takeCallerPassword(password, strlen(password), buffer) &&
             modem::checkCallerPassword(buffer, op);
    });
  }
};

TEST_P(AtLockFiles, StateInAnyFormReadsAsUnknownAndIsReplacedByTheNextWrite) {
  plant(kState);
  EXPECT_EQ(-1, observe(modem::atLockStatus));
  EXPECT_EQ(Lines{tagged("get the ret :-1\n")}, lines()) << describe(lines());

  const bool opened = checkWith(kDefault, ATLOCK_OP_OPEN);
  // A folder in the state's place is not replaced, so the call is false although the password
  // matched. In the other forms the path ends as a regular file of two bytes, "0" and a newline.
  if (form() == Form::kFolder) {
    EXPECT_FALSE(opened) << "a state that cannot be written is no success";
    EXPECT_EQ("folder", nodeState(kState));
    EXPECT_EQ(-1, observe(modem::atLockStatus));
  } else {
    EXPECT_TRUE(opened);
    EXPECT_EQ("regular 2: 0\n", nodeState(kState));
    EXPECT_EQ(ATLOCK_STATE_OPEN, observe(modem::atLockStatus));
  }
  EXPECT_EQ("missing", nodeState(kStaged)) << "a staged state is left behind";
}

TEST_P(AtLockFiles, StoredPasswordInAnyFormMatchesNothing) {
  plant(kPassword);
  EXPECT_FALSE(observe([] { return modem::openAtLock(ATLOCK_OP_OPEN); }));
  // The pwdcheck line shows that the setting was accepted and the refusal came from comparing it
  // with the stored password.
  EXPECT_EQ(Lines{tagged("pwdcheck:0")}, lines()) << describe(lines());
  EXPECT_FALSE(checkWith(kDefault, ATLOCK_OP_OPEN));
  // This check succeeds for the empty form, so it uses the verify operation, which leaves the
  // state at "1" for the compare below.
  EXPECT_EQ(form() == Form::kEmpty, checkWith("", ATLOCK_OP_VERIFY))
      << "only an empty file is the empty password";
  EXPECT_EQ("1\n", root.read(kState)) << "the state is unchanged";
}

TEST_P(AtLockFiles, SettingInAnyFormKeepsTheLibraryUncalled) {
  plant(kSetting);
  EXPECT_FALSE(observe([] { return modem::openAtLock(ATLOCK_OP_OPEN); }));
  // A folder and a FIFO whose peer sends nothing cannot be read; every other
  // form reads as something other than 16 printable characters.
  const bool unreadable = form() == Form::kFolder || form() == Form::kHeldFifo;
  // One line in all, giving the reason; no pwdcheck line follows, as no password was checked.
  EXPECT_EQ(Lines{unreadable ? kUnreadableSetting : kMalformedSetting}, lines()) << describe(lines());
  EXPECT_EQ("", root.read(kJournal)) << "the lock library was called";
  EXPECT_EQ("1\n", root.read(kState));
}

INSTANTIATE_TEST_SUITE_P(Forms, AtLockFiles, ::testing::ValuesIn(allForms()), formName);

}  // namespace
}  // namespace orvalex::testing
