// SPDX-License-Identifier: Apache-2.0
// The AT-port lock over the AT-lock stand-in: what reaches the library
// (its journal records each call's password length and operation), the
// default password setting, and that no log line holds a password byte.

#include "modem/at_lock.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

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
using testing::tagged;
using testing::TempDeviceRoot;

constexpr char kSettingPath[] = "/vendor/etc/orvalex/atlock_default_password";
// Passwords are made of characters that no log line of the lock holds, so
// that a line with any password byte in it shows.
constexpr char kPasswordCharacters[] = "ABCDEFGHIJKLMNOQRSTUVWXYZ#$&*+?@!^~[]{}|";
// Neither password holds a P: the set above leaves that letter out because the length line begins
// with "pPwd_len".
constexpr char kDefault[] = "QX#Z$JK&VW*Y+?@!";
// The longest password a caller may pass. One more character makes the 18 bytes that are refused.
const std::string kSeventeen = "QXJZ#$&*+?@!^~KVB";

const LogLine kUnreadable{6, "OEMINFO",
                          "atlock default password setting /vendor/etc/orvalex/atlock_default_password "
                          "cannot be read"};
const LogLine kMalformed{6, "OEMINFO",
                         "atlock default password setting /vendor/etc/orvalex/atlock_default_password is "
                         "not 16 printable ascii characters"};

// Gives each test its own device root with state "1", a stored password equal to the setting, and
// an empty journal. Tests then change one file, or steer the library through its control file, and
// compare the log and the journal.
class AtLock : public ::testing::Test {
 protected:
  void SetUp() override {
    root.write("/data/atlock/state", "1\n");
    root.write("/data/atlock/password", std::string(kDefault) + "\n");
    root.write(kSettingPath, std::string(kDefault) + "\n");
    root.write("/.sim/atlock/calls", "");
    // Counted last, when the root and the log already hold whatever they opened. TearDown runs
    // before those members are destroyed, so the two counts compare like with like.
    descriptorsBefore = testing::openDescriptorCount();
  }

  void TearDown() override {
    EXPECT_EQ(descriptorsBefore, testing::openDescriptorCount()) << "descriptors left open";
    // Lines that the test itself never took still go through the search for password bytes.
    takeLog();
  }

  // The lines logged since the last call, each checked for password bytes.
  std::vector<LogLine> takeLog() {
    const std::vector<LogLine> lines = log.lines();
    log.clear();
    for (const LogLine& entry : lines) {
      EXPECT_EQ(std::string::npos, entry.message.find_first_of(kPasswordCharacters))
          << "a log line with a password byte: " << entry.message;
    }
    return lines;
  }

  std::string journal() const { return root.read("/.sim/atlock/calls"); }

  TempDeviceRoot root;
  LogCapture log;
  int descriptorsBefore = 0;
};

TEST_F(AtLock, TheStateComesBackUnchangedAndLogged) {
  EXPECT_EQ(1, modem::atLockStatus());
  root.write("/.sim/atlock/control", "state -3\n");
  EXPECT_EQ(-3, modem::atLockStatus());
  EXPECT_EQ((std::vector<LogLine>{tagged("get the ret :1\n"), tagged("get the ret :-3\n")}), takeLog());
  EXPECT_EQ("states_at_lock -> 1\nstates_at_lock -> -3\n", journal());
}

TEST_F(AtLock, TheSettingIsSixteenPrintableCharactersAndAtMostOneNewline) {
  struct Case {
    std::string file;
    bool wellFormed;
  };
  const std::string sixteen = kDefault;
  // The limit is tested from both sides: 16 characters pass, 15 and 17 fail. Fifteen and a newline
  // make 16 bytes but still fail, as the newline is not part of the password. Spaces count as
  // printable. The last three rows are 16 bytes long, so only the zero byte, the 0x80 or the tab
  // can be what refuses them.
  const Case cases[] = {
      {sixteen, true},
      {sixteen + "\n", true},
      {"  A B C D E F G ", true},
      {sixteen + "\n\n", false},
      {sixteen + "\r\n", false},
      {sixteen.substr(0, 15), false},
      {sixteen.substr(0, 15) + "\n", false},
      {sixteen + "A", false},
      {"", false},
      {"\n", false},
      {std::string("QX#Z$JK&\0W*Y+?@!", 16), false},
      {"QX#Z$JK&\x80W*Y+?@!", false},
      {"QX#Z$JK&\tW*Y+?@!", false},
  };
  for (const Case& c : cases) {
    root.write(kSettingPath, c.file);
    modem::DefaultPasswordBuffer buffer;
    // Filled with x so that any byte the reader leaves untouched shows in the compare below.
    memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(c.wellFormed, modem::readDefaultPassword(buffer)) << c.file;
    const std::string expected = c.wellFormed ? c.file.substr(0, 16) : std::string();
    // The buffer has 17 bytes: a good setting fills 16 and leaves one zero, and a refused one
    // leaves 17 zeros, with nothing of the file in them.
    EXPECT_EQ(expected + std::string(17 - expected.size(), '\0'), std::string(buffer, sizeof buffer));
    EXPECT_EQ(c.wellFormed ? std::vector<LogLine>{} : std::vector<LogLine>{kMalformed}, takeLog());
  }
}

TEST_F(AtLock, AMissingOrUnreadableSettingIsReported) {
  root.remove(kSettingPath);
  modem::DefaultPasswordBuffer buffer;
  EXPECT_FALSE(modem::readDefaultPassword(buffer));
  mkdir(root.hostPath(kSettingPath).c_str(), 0755);  // opens, but no read succeeds
  EXPECT_FALSE(modem::readDefaultPassword(buffer));
  rmdir(root.hostPath(kSettingPath).c_str());
  ASSERT_EQ(0, mkfifo(root.hostPath(kSettingPath).c_str(), 0600));
  EXPECT_FALSE(modem::readDefaultPassword(buffer)) << "a FIFO with no writer reads as empty, at once";
  // The missing file and the folder share a line. The FIFO can be read but gives no bytes, so it
  // counts as malformed instead.
  EXPECT_EQ((std::vector<LogLine>{kUnreadable, kUnreadable, kMalformed}), takeLog());
}

TEST_F(AtLock, OpenChecksTheDefaultPasswordWithTheOperation) {
  EXPECT_TRUE(modem::openAtLock(1));
  EXPECT_EQ("0\n", root.read("/data/atlock/state"));
  root.write("/data/atlock/password", "QX#Z$JK&VW*Y+?@?");
  EXPECT_FALSE(modem::openAtLock(2));
  EXPECT_EQ((std::vector<LogLine>{tagged("pwdcheck:1"), tagged("pwdcheck:0")}), takeLog());
  EXPECT_EQ("atlock_password_check length=16 op=1 -> 1\natlock_password_check length=16 op=2 -> 0\n",
            journal());
}

TEST_F(AtLock, OpenWithoutAWellFormedSettingNeverCallsTheLibrary) {
  root.remove(kSettingPath);
  EXPECT_FALSE(modem::openAtLock(1));
  root.write(kSettingPath, std::string(kDefault) + "A");
  EXPECT_FALSE(modem::openAtLock(1));
  EXPECT_EQ((std::vector<LogLine>{kUnreadable, kMalformed}), takeLog()) << "and no pwdcheck line";
  EXPECT_EQ("", journal());
  EXPECT_EQ("1\n", root.read("/data/atlock/state"));
}

TEST_F(AtLock, ACheckThatFailsIsFalse) {
  root.write("/.sim/atlock/control", "fail check\n");
  EXPECT_FALSE(modem::openAtLock(1));
  modem::CallerPasswordBuffer password;
  ASSERT_TRUE(modem::takeCallerPassword(kDefault, 16, password));
  EXPECT_FALSE(modem::checkCallerPassword(password, 1));
  EXPECT_EQ((std::vector<LogLine>{tagged("pwdcheck:0"), tagged("pPwd_len = 16")}), takeLog());
  EXPECT_EQ("atlock_password_check length=16 op=1 -> 0\natlock_password_check length=16 op=1 -> 0\n",
            journal());
}

TEST_F(AtLock, ACallersBytesArePassedUpToTheFirstZeroByteAndAtMost17) {
  struct Case {
    std::string bytes;
    std::string text;  // what the library is handed
  };
  const Case cases[] = {
      {"", ""},
      {kDefault, kDefault},
      {kSeventeen, kSeventeen},
      {std::string("QX\0ZJ", 5), "QX"},
      {std::string("\0QX", 3), ""},
  };
  for (const Case& c : cases) {
    modem::CallerPasswordBuffer password;
    memset(password, 'x', sizeof password);
    ASSERT_TRUE(modem::takeCallerPassword(c.bytes.data(), c.bytes.size(), password));
    const std::string expected = c.bytes + std::string(18 - c.bytes.size(), '\0');
    EXPECT_EQ(expected, std::string(password, sizeof password));
    EXPECT_EQ(std::vector<LogLine>{tagged("pPwd_len = " + std::to_string(c.bytes.size()))}, takeLog());
    root.write("/data/atlock/password", c.text);
    EXPECT_TRUE(modem::checkCallerPassword(password, 0)) << "the stored password is the text passed";
    EXPECT_EQ(std::string(18, '\0'), std::string(password, sizeof password)) << "wiped";
  }
  EXPECT_EQ(
      "atlock_password_check length=0 op=0 -> 1\n"
      "atlock_password_check length=16 op=0 -> 1\n"
      "atlock_password_check length=17 op=0 -> 1\n"
      "atlock_password_check length=2 op=0 -> 1\n"
      "atlock_password_check length=0 op=0 -> 1\n",
      journal());
}

TEST_F(AtLock, EighteenBytesAreRefusedUnlogged) {
  modem::CallerPasswordBuffer password;
  const std::string eighteen = kSeventeen + "C";
  EXPECT_FALSE(modem::takeCallerPassword(eighteen.data(), eighteen.size(), password));
  // The buffer was declared without a value, so the refusal itself has to zero it for this to
  // hold.
  EXPECT_EQ(std::string(18, '\0'), std::string(password, sizeof password));
  EXPECT_EQ(std::vector<LogLine>{}, takeLog());
}

// The JNI layer against a fake VM: what it takes from the VM and gives
// back, and that the array's bytes go back before the library is called.
TEST_F(AtLock, CloseLendsTheArrayOnlyUntilTheCheck) {
  FakeJni vm;
  std::string journalAtRelease = "(not released)";
  vm.onByteRelease = [&] { journalAtRelease = journal(); };
  root.write("/data/atlock/password", kSeventeen);
  EXPECT_TRUE(natives::setATLockClose(vm.env(), nullptr, vm.byteArray(kSeventeen), 2));
  EXPECT_EQ("", journalAtRelease);
  EXPECT_EQ("atlock_password_check length=17 op=2 -> 1\n", journal());
  EXPECT_EQ("1\n", root.read("/data/atlock/state"));
  EXPECT_FALSE(natives::setATLockClose(vm.env(), nullptr, vm.byteArray(kSeventeen + "C"), 2));
  EXPECT_EQ(2, vm.byteElementsTaken);
  EXPECT_EQ((std::vector<jint>{JNI_ABORT, JNI_ABORT}), vm.byteReleaseModes) << "nothing written back";
  EXPECT_EQ(std::vector<LogLine>{tagged("pPwd_len = 17")}, takeLog());
}

TEST_F(AtLock, CloseWithNoArrayOrNoBytesCallsNothing) {
  FakeJni vm;
  EXPECT_FALSE(natives::setATLockClose(vm.env(), nullptr, nullptr, 1));
  vm.byteElementsAvailable = false;
  EXPECT_FALSE(natives::setATLockClose(vm.env(), nullptr, vm.byteArray(kDefault), 1));
  EXPECT_EQ(0, vm.byteElementsTaken);
  // Nothing was obtained in either case, so there is nothing to release.
  EXPECT_TRUE(vm.byteReleaseModes.empty());
  EXPECT_EQ(std::vector<LogLine>{}, takeLog());
  EXPECT_EQ("", journal());
}

TEST_F(AtLock, StatusAndOpenPassTheirValuesThrough) {
  FakeJni vm;
  // The lowest int shows that the status reaches Java without being narrowed or read as an error.
  root.write("/.sim/atlock/control", "state -2147483648\n");
  EXPECT_EQ(INT_MIN, natives::getATLockStatus(vm.env(), nullptr));
  root.write("/.sim/atlock/control", "");
  EXPECT_EQ(JNI_TRUE, natives::setATLockOpen(vm.env(), nullptr, 1));
  // The password still matches here, so the operation is what fails. The journal's op=7 shows that
  // it was handed on to the library and not filtered out before.
  EXPECT_EQ(JNI_FALSE, natives::setATLockOpen(vm.env(), nullptr, 7));
  EXPECT_EQ(
      "states_at_lock -> -2147483648\n"
      "atlock_password_check length=16 op=1 -> 1\n"
      "atlock_password_check length=16 op=7 -> 0\n",
      journal());
}

}  // namespace
}  // namespace orvalex
