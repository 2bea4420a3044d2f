// SPDX-License-Identifier: Apache-2.0
// The libatpswdck stand-in: the lock state and stored password under
// data/atlock, the operations, the control file's faults and the journal,
// which records a password's length and never its bytes.

#include <atpswdck.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

using orvalex::testing::TempDeviceRoot;

// Sixteen characters, which is the length=16 in the journal lines expected below.
constexpr char kStored[] = "QXJZ#$&*+?@!^~KV";  // no character the journal writes

class AtLockStandIn : public ::testing::Test {
 protected:
  // Each test starts locked, with a stored password whose final newline is not part of it, and
  // with an empty journal, so that journal() shows only the calls the test itself makes.
  void SetUp() override {
    root.write("/data/atlock/state", "1\n");
    root.write("/data/atlock/password", std::string(kStored) + "\n");
    root.write("/.sim/atlock/calls", "");
  }

  std::string journal() const { return root.read("/.sim/atlock/calls"); }
  std::string state() const { return root.read("/data/atlock/state"); }

  TempDeviceRoot root;
};

TEST_F(AtLockStandIn, TheStateIsTheStateFilesNumberOrMinusOne) {
  struct Case {
    const char* file;  // null: no state file
    int state;
  };
  // The number may have white space and one sign before it, then decimal digits, then only blanks
  // and line ends: "\v" is accepted in front but not behind. It must fit an int, so INT_MIN is
  // read, but 2147483648, one above INT_MAX, gives -1 like any malformed text.
  const Case cases[] = {{"1\n", 1},
                        {" 0 \n", 0},
                        {"-4", -4},
                        {"+2\n", 2},
                        {"\v\f3\t\r\n", 3},  // any white space before, blanks after
                        {"-2147483648\n", INT_MIN},
                        {"", -1},
                        {"1x\n", -1},
                        {"1\v\n", -1},
                        {"0x1\n", -1},
                        {"+-1\n", -1},
                        {"- 1\n", -1},
                        {"99999999999\n", -1},
                        {"2147483648\n", -1},
                        {nullptr, -1}};
  // Only the state file changes between cases, so the journal grows by one line a case and is
  // compared once at the end. Failed reads are journaled too, as -1.
  std::string expected;
  for (const Case& c : cases) {
    if (c.file == nullptr) {
      root.remove("/data/atlock/state");
    } else {
      root.write("/data/atlock/state", c.file);
    }
    EXPECT_EQ(c.state, states_at_lock()) << (c.file != nullptr ? c.file : "(none)");
    expected += "states_at_lock -> " + std::to_string(c.state) + "\n";
  }
  EXPECT_EQ(expected, journal());
}

// A journal that is a hard link to a file elsewhere is never written through.
TEST_F(AtLockStandIn, AHardLinkedJournalIsNeverWrittenThrough) {
  TempDeviceRoot outside;
  outside.write("/calls", "kept\n");
  setenv("ORVALEX_DEVICE_ROOT", root.path().c_str(), 1);  // the handset's again
  std::filesystem::remove(root.hostPath("/.sim/atlock/calls"));
  std::filesystem::create_hard_link(outside.hostPath("/calls"), root.hostPath("/.sim/atlock/calls"));
  EXPECT_EQ(1, states_at_lock());
  EXPECT_EQ(1, atlock_password_check(kStored, ATLOCK_OP_VERIFY));
  EXPECT_EQ("kept\n", outside.read("/calls"));
}

// The operations build on each other: verify leaves 1, open writes 0, close writes 1 again.
// state() reads the file directly and adds nothing to the journal, while each states_at_lock()
// call adds a line that the expected text must contain.
TEST_F(AtLockStandIn, ARightPasswordCarriesOutTheOperation) {
  EXPECT_EQ(1, atlock_password_check(kStored, ATLOCK_OP_VERIFY));
  EXPECT_EQ("1\n", state()) << "verifying changes nothing";
  EXPECT_EQ(1, atlock_password_check(kStored, ATLOCK_OP_OPEN));
  EXPECT_EQ("0\n", state());
  EXPECT_EQ(ATLOCK_STATE_OPEN, states_at_lock());
  EXPECT_EQ(1, atlock_password_check(kStored, ATLOCK_OP_CLOSE));
  EXPECT_EQ(ATLOCK_STATE_LOCKED, states_at_lock());
  EXPECT_EQ(
      "atlock_password_check length=16 op=0 -> 1\n"
      "atlock_password_check length=16 op=1 -> 1\n"
      "states_at_lock -> 0\n"
      "atlock_password_check length=16 op=2 -> 1\n"
      "states_at_lock -> 1\n",
      journal());
  // The state was renamed into place: nothing staged is left behind.
  EXPECT_FALSE(std::filesystem::exists(root.hostPath("/.sim/atlock/state.tmp")));
}

TEST_F(AtLockStandIn, AnythingButTheStoredPasswordAndAKnownOperationFails) {
  // The last two have the right length and differ only in the first or the last character, so
  // neither a length check nor a partial comparison is enough to refuse them.
  const std::string wrong[] = {"", "QXJZ", std::string(kStored) + "A", "qXJZ#$&*+?@!^~KV",
                               "QXJZ#$&*+?@!^~KW"};
  for (const std::string& password : wrong) {
    EXPECT_EQ(0, atlock_password_check(password.c_str(), ATLOCK_OP_OPEN)) << password;
  }
  // The password is right here, so only the operation number can make the call fail. The call is
  // journaled all the same.
  EXPECT_EQ(0, atlock_password_check(kStored, 3)) << "no such operation";
  EXPECT_EQ(0, atlock_password_check(kStored, -1));
  // A null password is journaled as length=null, which keeps it apart from the empty password's
  // length=0.
  EXPECT_EQ(0, atlock_password_check(nullptr, ATLOCK_OP_OPEN));
  // One look at the end is enough: had any of the open calls succeeded, the state would be 0, and
  // nothing here would have locked it again.
  EXPECT_EQ("1\n", state());
  EXPECT_EQ(
      "atlock_password_check length=0 op=1 -> 0\n"
      "atlock_password_check length=4 op=1 -> 0\n"
      "atlock_password_check length=17 op=1 -> 0\n"
      "atlock_password_check length=16 op=1 -> 0\n"
      "atlock_password_check length=16 op=1 -> 0\n"
      "atlock_password_check length=16 op=3 -> 0\n"
      "atlock_password_check length=16 op=-1 -> 0\n"
      "atlock_password_check length=null op=1 -> 0\n",
      journal());
}

TEST_F(AtLockStandIn, TheStoredPasswordIsTheFileLessOneTrailingNewline) {
  root.write("/data/atlock/password", "AB");
  EXPECT_EQ(1, atlock_password_check("AB", ATLOCK_OP_VERIFY));
  // Only one newline is taken off, so the stored password is now "AB\n" and a plain "AB" no longer
  // matches.
  root.write("/data/atlock/password", "AB\n\n");
  EXPECT_EQ(0, atlock_password_check("AB", ATLOCK_OP_VERIFY));
  EXPECT_EQ(1, atlock_password_check("AB\n", ATLOCK_OP_VERIFY));
  root.write("/data/atlock/password", "\n");
  EXPECT_EQ(1, atlock_password_check("", ATLOCK_OP_VERIFY)) << "an empty password";
  // The explicit length keeps the NUL and the "C" in the file. A comparison that stopped at the
  // NUL would wrongly accept "AB".
  root.write("/data/atlock/password", std::string("AB\0C", 4));
  EXPECT_EQ(0, atlock_password_check("AB", ATLOCK_OP_VERIFY)) << "a NUL no text can hold";
  // The limit is 64 bytes. A 65-byte password fails even against an identical file, and is not cut
  // to 64 and compared.
  root.write("/data/atlock/password", std::string(65, 'A'));
  EXPECT_EQ(0, atlock_password_check(std::string(65, 'A').c_str(), ATLOCK_OP_VERIFY)) << "longer than kept";
  root.write("/data/atlock/password", std::string(64, 'A'));
  EXPECT_EQ(1, atlock_password_check(std::string(64, 'A').c_str(), ATLOCK_OP_VERIFY));
  // A missing file is not an empty password: the same "" was accepted above when the file held
  // only a newline.
  root.remove("/data/atlock/password");
  EXPECT_EQ(0, atlock_password_check("", ATLOCK_OP_VERIFY));
}

// The open is tried with the right password, to show that a call that would write the state does
// not make the folder again.
TEST_F(AtLockStandIn, WithoutTheLockFolderNothingIsWritten) {
  std::filesystem::remove_all(root.hostPath("/data/atlock"));
  EXPECT_EQ(-1, states_at_lock());
  EXPECT_EQ(0, atlock_password_check(kStored, ATLOCK_OP_OPEN));
  EXPECT_FALSE(std::filesystem::exists(root.hostPath("/data/atlock")));
}

TEST_F(AtLockStandIn, AStaleStagedStateIsReplaced) {
  // The leftover must neither be read as the state nor stop the next writer, which replaces it and
  // renames its own into place.
  root.write("/.sim/atlock/state.tmp", "garbage from a writer that died");
  EXPECT_EQ(1, states_at_lock()) << "readers never look at the staged file";
  EXPECT_EQ(1, atlock_password_check(kStored, ATLOCK_OP_OPEN));
  EXPECT_EQ("0\n", state());
  EXPECT_FALSE(std::filesystem::exists(root.hostPath("/.sim/atlock/state.tmp")));
}

TEST_F(AtLockStandIn, TheControlFileMakesTheStateNegativeAndTheCheckFail) {
  // Comments and empty lines are skipped. The "state" line overrides the state file, which still
  // holds 1, and leaves password checks working.
  root.write("/.sim/atlock/control", "# faults\nstate -7\n\n");
  EXPECT_EQ(-7, states_at_lock());
  EXPECT_EQ(1, atlock_password_check(kStored, ATLOCK_OP_VERIFY));
  // The reverse case: the check fails even for the right password and changes no state, while the
  // state is read from its file as usual.
  root.write("/.sim/atlock/control", "fail check  # every check\n");
  EXPECT_EQ(1, states_at_lock());
  EXPECT_EQ(0, atlock_password_check(kStored, ATLOCK_OP_OPEN));
  EXPECT_EQ("1\n", state());
  // One malformed line makes both calls fail instead of being ignored. The state file still holds
  // 1, so the -1 can come only from the control file.
  for (const char* control : {"fail state\n", "state\n", "state 1 2\n", "state x\n", "fail check now\n"}) {
    root.write("/.sim/atlock/control", control);
    EXPECT_EQ(-1, states_at_lock()) << control;
    EXPECT_EQ(0, atlock_password_check(kStored, ATLOCK_OP_VERIFY)) << control;
  }
}

TEST_F(AtLockStandIn, NoFileButThePasswordFileHoldsAPasswordByte) {
  // Written so that the walk below covers a control file too.
  root.write("/.sim/atlock/control", "");
  atlock_password_check(kStored, ATLOCK_OP_OPEN);
  atlock_password_check("QXJZ#$&*+?@!^~K!", ATLOCK_OP_CLOSE);
  atlock_password_check(kStored, ATLOCK_OP_CLOSE);
  states_at_lock();
  // find_first_of looks for any single one of these bytes, which is stricter than looking for the
  // whole password. It works only because kStored shares no character with the text of the other
  // files.
  const std::string passwordBytes = std::string(kStored) + "!";
  size_t files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root.path())) {
    if (!entry.is_regular_file() || entry.path() == root.hostPath("/data/atlock/password")) continue;
    ++files;
    const std::string relative = "/" + std::filesystem::relative(entry.path(), root.path()).string();
    EXPECT_EQ(std::string::npos, root.read(relative).find_first_of(passwordBytes)) << relative;
  }
  // The exact count also keeps the loop from passing because it visited nothing.
  EXPECT_EQ(3u, files) << "state, control and calls: writers lock the state's folder, which makes no file";
}

// The lock's folder linked to a folder outside the root: its state and
// password are not read there, and no check changes the state out there.
TEST(AtLockFolder, AFolderLinkedOutsideTheRootHoldsNoLock) {
  TempDeviceRoot outside;
  outside.write("/atlock/state", "1\n");
  outside.write("/atlock/password", std::string(kStored) + "\n");
  TempDeviceRoot root;
  std::filesystem::create_directories(root.hostPath("/data"));
  std::filesystem::create_directory_symlink(outside.hostPath("/atlock"), root.hostPath("/data/atlock"));
  EXPECT_EQ(-1, states_at_lock()) << "the state outside is not read";
  EXPECT_EQ(0, atlock_password_check(kStored, ATLOCK_OP_VERIFY)) << "nor the password";
  EXPECT_EQ(0, atlock_password_check(kStored, ATLOCK_OP_OPEN));
  EXPECT_EQ("1\n", outside.read("/atlock/state"));
  // The exact listing shows that no staged or other file was made outside. It is sorted because a
  // directory iterator gives names in no fixed order.
  EXPECT_EQ((std::vector<std::string>{"password", "state"}), [&] {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(outside.hostPath("/atlock")))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }());
}

}  // namespace
