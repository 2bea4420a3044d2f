// SPDX-License-Identifier: Apache-2.0
// The sync service on a small handset folder: what adb pull, ls and push
// are answered, byte for byte, and that no path leads out of the folder.
#include "simulator/adbd/sync_session.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <android-base/unique_fd.h>
#include <gtest/gtest.h>

#include "simulator/adbd/little_endian.h"
#include "tests/support/test_support.h"

namespace orvalex::adbd {
namespace {

// One number as the four bytes the protocol carries; wordAt reads it back.
std::string word(uint32_t value) {
  std::string out;
  appendWord(out, value);
  return out;
}

// The frame is a four-letter id, the argument's length and the argument with no NUL after it.
// "/dev/oeminfo/1" gives 4 + 4 + 14 = 22 bytes; an empty argument still has its zero length word.
std::string request(const std::string& id, const std::string& argument) {
  return id + word(static_cast<uint32_t>(argument.size())) + argument;
}

// Tries the call itself on "/". Just ENOSYS counts as missing: another error shows that the kernel
// knows the call, so the tests run and can report it.
bool kernelHasOpenat2() {
  // Zeroed in full because openat2 rejects stray values in the fields that are not set.
  struct open_how how = {};
  how.flags = O_PATH | O_CLOEXEC;
  const android::base::unique_fd fd(static_cast<int>(syscall(SYS_openat2, AT_FDCWD, "/", &how, sizeof how)));
  return fd.ok() || errno != ENOSYS;
}

class SyncSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip returns from SetUp and keeps the test's body from running, so root_ is not needed
    // then.
    if (!kernelHasOpenat2()) GTEST_SKIP() << "the kernel (or emulator) has no openat2";
    handset_.write("/dev/oeminfo/1", "VELMOR");
    // The count of 3 keeps the byte after the NUL, which shows that contents are not handled as C
    // strings.
    handset_.write("/dev/oeminfo/2", std::string("a\0b", 3));
    // More than three times the largest DATA piece of 65536 bytes, so one file needs at least four
    // pieces.
    big_.resize(200000);
    // The pattern repeats every 256 bytes, so a piece that is lost or shifted by another distance
    // changes the contents.
    for (size_t i = 0; i < big_.size(); ++i) big_[i] = static_cast<char>(i * 7);
    handset_.write("/data/big.bin", big_);
    // The target is absolute and stored as it stands. It leads to the "VELMOR" file just when the
    // handset folder is taken as the root.
    ASSERT_EQ(symlink("/dev/oeminfo/1", handset_.hostPath("/data/inside").c_str()), 0);
    // The handset has no such file, but a host usually does: a lookup that escaped would answer
    // with data instead of a failure.
    ASSERT_EQ(symlink("/etc/passwd", handset_.hostPath("/data/outside").c_str()), 0);
    // Nothing ever opens the writing end, so a plain blocking open for reading would hang the
    // test.
    ASSERT_EQ(mkfifo(handset_.hostPath("/data/fifo").c_str(), 0644), 0);
    root_.reset(open(handset_.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(root_.ok());
  }

  // What the session answers to `requests`, given in pieces of `piece`
  // bytes and read out in pieces of `budget`.
  std::string answer(const std::string& requests, size_t piece = 1 << 20, size_t budget = 1 << 20) {
    // Each call gets a new session on the same root descriptor, so no state passes from one answer
    // to the next.
    SyncSession session(root_.get());
    std::string out;
    // Output is drained after each piece before more input is given. The last piece may be
    // shorter, since substr stops at the end.
    for (size_t at = 0; at < requests.size(); at += piece) {
      session.take(std::string_view(requests).substr(at, piece));
      while (session.hasOutput()) session.produce(out, budget);
    }
    // Kept in the fixture because the session ends with this call; the next call to answer
    // overwrites both.
    finished_ = session.finished();
    error_ = session.error();
    return out;
  }

  testing::TempDeviceRoot handset_;
  android::base::unique_fd root_;
  std::string big_;
  bool finished_ = false;
  std::string error_;
};

TEST_F(SyncSessionTest, ReceivesFilesInPieces) {
  // Pieces of 1 and 5 bytes split the 8-byte headers and the paths; the last size gives all three
  // requests at once. The budget of 1000 is far below a full DATA piece, so replies are also read
  // out in parts.
  for (const size_t piece : {size_t{1}, size_t{5}, size_t{1} << 20}) {
    const std::string out = answer(request("RECV", "/data/big.bin") + request("RECV", "/dev/oeminfo/2") +
                                       request("QUIT", ""),
                                   piece, 1000);
    std::string data;
    size_t at = 0;
    std::vector<std::string> ids;
    while (at + 8 <= out.size()) {
      const std::string id = out.substr(at, 4);
      const uint32_t length = wordAt(out, at + 4);
      ids.push_back(id);
      if (id == "DATA") {
        EXPECT_LE(length, kSyncDataMax);
        data += out.substr(at + 8, length);
        at += 8 + length;
      } else {
        // The word after DONE is no length, so nothing follows its header.
        at += 8;
      }
    }
    // Equal only if the replies end on a whole frame: a DATA length past the end would carry `at`
    // beyond the size.
    EXPECT_EQ(at, out.size());
    EXPECT_EQ(data, big_ + std::string("a\0b", 3)) << "pieces of " << piece;
    // One for each file; QUIT ends the session without a reply of its own.
    EXPECT_EQ(std::count(ids.begin(), ids.end(), "DONE"), 2);
    EXPECT_TRUE(finished_);
    EXPECT_EQ(error_, "");
  }
}

TEST_F(SyncSessionTest, StatsAndListsInBothForms) {
  std::string out = answer(request("STAT", "/dev/oeminfo/1"));
  ASSERT_EQ(out.size(), 16u);
  EXPECT_EQ(out.substr(0, 4), "STAT");
  EXPECT_TRUE(S_ISREG(wordAt(out, 4)));
  EXPECT_EQ(wordAt(out, 8), 6u);
  // The old form has no place for an error, so a missing path is answered with zeros, not with
  // FAIL.
  EXPECT_EQ(answer(request("STAT", "/no/such")), "STAT" + std::string(12, '\0'));

  // STA2 follows a link, LST2 does not; both have 72 bytes.
  out = answer(request("STA2", "/data/inside") + request("LST2", "/data/inside") + request("STA2", "/no/such"));
  // The replies start at 0, 72 and 144, and the offsets below are counted from there.
  ASSERT_EQ(out.size(), 3 * 72u);
  EXPECT_EQ(out.substr(0, 4), "STA2");
  EXPECT_EQ(wordAt(out, 4), 0u);
  EXPECT_TRUE(S_ISREG(wordAt(out, 24)));
  EXPECT_EQ(wordAt(out, 40), 6u);  // the size's low word
  EXPECT_TRUE(S_ISLNK(wordAt(out, 72 + 24)));
  // The second word of the newer form holds the errno, which is 0 for a path that was found.
  EXPECT_EQ(wordAt(out, 144 + 4), static_cast<uint32_t>(ENOENT));

  for (const bool v2 : {false, true}) {
    out = answer(request(v2 ? "LIS2" : "LIST", "/dev/oeminfo"));
    // The fixed part of an entry, whose last word is the name's length: at offset 72 or 16. The
    // name follows without a NUL.
    const size_t entry = v2 ? 76 : 20;
    std::vector<std::string> names;
    size_t at = 0;
    while (at + entry <= out.size() && out.substr(at, 4) != "DONE") {
      EXPECT_EQ(out.substr(at, 4), v2 ? "DNT2" : "DENT");
      const uint32_t length = wordAt(out, at + entry - 4);
      names.push_back(out.substr(at + entry, length));
      at += entry + length;
    }
    // A directory gives its entries in no fixed order. The comparison also shows that "." and ".."
    // are not listed.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"1", "2"}));
    // The closing DONE is as long as an entry's fixed part, 76 or 20 bytes, and nothing may come
    // after it.
    EXPECT_EQ(out.substr(at), "DONE" + std::string(entry - 4, '\0')) << (v2 ? "LIS2" : "LIST");
  }
}

TEST_F(SyncSessionTest, StaysInsideTheHandsetAndNeverWaits) {
  const struct {
    const char* path;
    const char* answer;
  } cases[] = {
      {"/data/outside", "open failed: No such file or directory"},  // /etc/passwd of the handset: none
      {"/../../../etc/passwd", "open failed: No such file or directory"},
      {"/data/fifo", "open failed: not a regular file"},
      {"/dev/oeminfo", "open failed: Is a directory"},
      {"", "open failed: No such file or directory"},
  };
  for (const auto& c : cases) {
    const std::string message = c.answer;
    // The text follows its own length, as in a request: 38 bytes for "open failed: No such file or
    // directory".
    EXPECT_EQ(answer(request("RECV", c.path)), "FAIL" + word(static_cast<uint32_t>(message.size())) + message)
        << c.path;
  }
  // The counterpart to the refusals: an absolute link whose target exists in the handset is
  // followed.
  EXPECT_EQ(answer(request("RECV", "/data/inside")), "DATA" + word(6) + "VELMOR" + "DONE" + word(0));
}

TEST_F(SyncSessionTest, RefusesSendOnceItsDataHasCome) {
  const std::string message = "couldn't create file: Read-only file system";
  // DONE is put together by hand because its word is a time, not the length of an argument.
  const std::string send = request("SEND", "/data/new,33188") + request("DATA", "some bytes") +
                           request("DATA", "more") + "DONE" + word(1700000000);
  // One FAIL answers the whole SEND. Were the pieces not taken first, their bytes would be read as
  // requests and the STAT behind them would get no proper answer.
  EXPECT_EQ(answer(send + request("STAT", "/data/new")),
            "FAIL" + word(static_cast<uint32_t>(message.size())) + message + "STAT" + std::string(12, '\0'));
  EXPECT_FALSE(finished_);
  struct stat status;
  // With lstat even a dangling link left at the path would count as created.
  EXPECT_NE(lstat(handset_.hostPath("/data/new").c_str(), &status), 0);
}

TEST_F(SyncSessionTest, BrokenRequestsEndTheSession) {
  const struct {
    const char* what;
    std::string requests;
    const char* error;
  } cases[] = {
      {"unknown request", request("ABCD", "x"), "unknown sync request ABCD"},
      {"a path too long", request("STAT", std::string(kSyncPathMax + 1, 'a')), "a sync request of 1025 bytes"},
      {"a huge DATA", request("SEND", "/x,33188") + "DATA" + word(kSyncDataMax + 1), "a DATA piece of 65537 bytes"},
      {"SEND ended by another", request("SEND", "/x,33188") + request("STAT", "/"), "a SEND's data ended by STAT"},
  };
  for (const auto& c : cases) {
    // The STAT behind the broken request must stay unanswered. The reason is found in error()
    // alone, as nothing is sent to the client. The huge DATA is refused on its length word, before
    // any contents come.
    EXPECT_EQ(answer(c.requests + request("STAT", "/")), "") << c.what;
    EXPECT_TRUE(finished_) << c.what;
    EXPECT_EQ(error_, c.error) << c.what;
  }
}

}  // namespace
}  // namespace orvalex::adbd
