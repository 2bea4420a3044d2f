// SPDX-License-Identifier: Apache-2.0
// The library's descriptor owner closes as the platform closer it is built
// over: with fdsan's owner tags where that closer has them, plainly where
// it has only Close(fd).

#include "device/handles.h"

#include <android-base/unique_fd.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

namespace orvalex {
namespace {

// What a closer was asked to do, in order.
std::vector<std::string> gCalls;

std::string addressName(const void* address, const void* first, const void* second) {
  if (address == nullptr) return "null";
  if (address == first) return "first";
  if (address == second) return "second";
  return "other";
}

const void* gFirst = nullptr;
const void* gSecond = nullptr;

// A closer shaped as bionic's: tag hook and Close with the owner's address.
struct TaggingCloser {
  static void Tag(int, void* old_addr, void* new_addr) {
    gCalls.push_back("tag " + addressName(old_addr, gFirst, gSecond) + "->" +
                     addressName(new_addr, gFirst, gSecond));
  }
  static void Close(int fd, void* addr) {
    gCalls.push_back("close " + addressName(addr, gFirst, gSecond));
    ::close(fd);
  }
};

// A closer shaped as glibc's: Close(fd) only.
struct PlainCloser {
  static void Close(int fd) {
    gCalls.push_back("close");
    ::close(fd);
  }
};

bool isOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

template <typename PlatformCloser>
using Owner = android::base::unique_fd_impl<device::SeamFdCloserOver<PlatformCloser>>;

// Each case starts with no call recorded and a descriptor of its own.
class SeamFdCloser : public ::testing::Test {
 protected:
  void SetUp() override {
    gCalls.clear();
    fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
  }

  int fd = -1;
};

TEST_F(SeamFdCloser, ForwardsTheOwnerTagsOfATaggingPlatformCloser) {
  {
    Owner<TaggingCloser> first(fd);
    gFirst = &first;
    Owner<TaggingCloser> second;
    gSecond = &second;
    second = std::move(first);
  }
  // Taken by the first owner, handed to the second, closed by it with its tag.
  EXPECT_EQ((std::vector<std::string>{"tag null->other", "tag first->second", "close second"}), gCalls);
  EXPECT_FALSE(isOpen(fd));
}

TEST_F(SeamFdCloser, ClosesPlainlyOverAPlainPlatformCloser) {
  { Owner<PlainCloser> owner(fd); }
  EXPECT_EQ(std::vector<std::string>{"close"}, gCalls);
  EXPECT_FALSE(isOpen(fd));
}

TEST_F(SeamFdCloser, ReleaseHandsOnWithoutClosing) {
  {
    Owner<TaggingCloser> owner(fd);
    EXPECT_EQ(fd, owner.release());
  }
  EXPECT_TRUE(isOpen(fd));
  for (const std::string& call : gCalls) EXPECT_EQ(std::string::npos, call.find("close")) << call;
  ::close(fd);
}

}  // namespace
}  // namespace orvalex
