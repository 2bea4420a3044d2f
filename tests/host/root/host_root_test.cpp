// SPDX-License-Identifier: Apache-2.0
// The host side's one rule: every device path resolves inside the root that
// the environment names, once per operation, and no link or ".." leads out
// of it; a link out to a real device node opens that device; an operation
// bound to its root stays with it when the root's link moves.

#include "host/root/host_root.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using orvalex::hostroot::Root;
using orvalex::hostroot::SimFiles;
using orvalex::testing::TempDeviceRoot;

// What a file opened through a Root holds; "!" and the errno when it does
// not open.
std::string readThrough(Root& root, const char* devicePath) {
  const int fd = root.open(devicePath, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "!" + std::string(strerror(errno));
  char bytes[64] = {};
  const ssize_t got = read(fd, bytes, sizeof bytes - 1);
  close(fd);
  return got >= 0 ? std::string(bytes, static_cast<size_t>(got)) : "!read";
}

std::string readThrough(const char* devicePath) {
  Root root;
  return readThrough(root, devicePath);
}

const std::string kExdev = "!" + std::string(strerror(EXDEV));

// Links of every kind: inside the root they are followed, out of it never.
TEST(HostRoot, ALinkIsFollowedInsideTheRootAndNeverOut) {
  TempDeviceRoot outside;
  outside.write("/secret", "outside");
  fs::create_directories(outside.hostPath("/folder"));
  outside.write("/folder/state", "outside");
  TempDeviceRoot root;
  root.write("/data/real/state", "inside");
  fs::create_directories(root.hostPath("/links"));
  fs::create_symlink("../data/real/state", root.hostPath("/links/relative"));
  fs::create_symlink("../data/real", root.hostPath("/links/folder"));
  fs::create_symlink(outside.hostPath("/secret"), root.hostPath("/links/absolute"));
  fs::create_symlink(outside.hostPath("/folder"), root.hostPath("/links/outfolder"));
  fs::create_symlink("../../" + fs::path(outside.path()).filename().string() + "/secret",
                     root.hostPath("/links/climbing"));

  EXPECT_EQ("inside", readThrough("/data/real/state"));
  EXPECT_EQ("inside", readThrough("/links/relative"));
  EXPECT_EQ("inside", readThrough("/links/folder/state")) << "a linked folder inside the root";
  EXPECT_EQ("inside", readThrough("/links/../data/real/state")) << "\"..\" that stays inside";
  EXPECT_EQ(kExdev, readThrough("/links/absolute"));
  EXPECT_EQ(kExdev, readThrough("/links/outfolder/state")) << "a linked folder outside the root";
  EXPECT_EQ(kExdev, readThrough("/links/climbing"));
  EXPECT_EQ(kExdev, readThrough("/../x/secret"));
  EXPECT_EQ("!" + std::string(strerror(EINVAL)), readThrough("data/real/state")) << "not a device path";

  // Created through a link that leads out: nothing is made outside.
  Root creating;
  EXPECT_EQ(-1, creating.open("/links/outfolder/new", O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
  EXPECT_EQ(EXDEV, errno);
  EXPECT_EQ(-1, creating.openFolder("/links/outfolder/made", true));
  EXPECT_FALSE(fs::exists(outside.hostPath("/folder/new")));
  EXPECT_FALSE(fs::exists(outside.hostPath("/folder/made")));
}

TEST(HostRoot, TheRootItselfMayBeALinkOrEndInSlashes) {
  TempDeviceRoot root;
  root.write("/dev/node", "node");
  const std::string link = root.path() + "-link";
  fs::create_directory_symlink(root.path(), link);
  setenv(orvalex::hostroot::kRootVariable, (link + "//").c_str(), 1);
  EXPECT_EQ("node", readThrough("/dev/node"));
  fs::remove(link);
  setenv(orvalex::hostroot::kRootVariable, root.path().c_str(), 1);
}

// The one exception: a link out of the root to a device node opens it;
// anything else outside is refused before it is opened.
TEST(HostRoot, OnlyADeviceNodeOutsideOpensThroughALink) {
  TempDeviceRoot outside;
  outside.write("/file", "outside");
  ASSERT_EQ(0, mkfifo(outside.hostPath("/fifo").c_str(), 0600));
  TempDeviceRoot root;
  fs::create_directories(root.hostPath("/dev"));
  fs::create_symlink("/dev/null", root.hostPath("/dev/null-link"));
  fs::create_symlink(outside.hostPath("/file"), root.hostPath("/dev/file-link"));
  fs::create_symlink(outside.hostPath("/fifo"), root.hostPath("/dev/fifo-link"));
  fs::create_symlink(outside.path(), root.hostPath("/dev/folder-link"));
  const int before = orvalex::testing::openDescriptorCount();
  {
    Root node;
    bool realDevice = false;
    const int fd = node.openNode("/dev/null-link", O_RDWR | O_CLOEXEC, 0, realDevice);
    ASSERT_GE(fd, 0) << strerror(errno);
    EXPECT_TRUE(realDevice);
    struct stat status;
    ASSERT_EQ(0, fstat(fd, &status));
    EXPECT_TRUE(S_ISCHR(status.st_mode));
    close(fd);
  }
  for (const char* path : {"/dev/file-link", "/dev/fifo-link", "/dev/folder-link"}) {
    SCOPED_TRACE(path);
    Root node;
    bool realDevice = true;
    EXPECT_EQ(-1, node.openNode(path, O_RDWR | O_TRUNC | O_CLOEXEC, 0, realDevice));
    EXPECT_EQ(EXDEV, errno);
    EXPECT_FALSE(realDevice);
  }
  EXPECT_EQ("outside", outside.read("/file")) << "not truncated";
  EXPECT_EQ(before, orvalex::testing::openDescriptorCount());
}

// An operation bound to its root works on that handset to its end, even
// when the root's link has moved to another one meanwhile.
TEST(HostRoot, ABoundRootStaysWithItsHandsetWhenTheLinkMoves) {
  TempDeviceRoot handsetB;
  handsetB.write("/data/name", "B");
  TempDeviceRoot handsetA;
  handsetA.write("/data/name", "A");
  const std::string link = handsetA.path() + "-root";
  fs::create_directory_symlink(handsetA.path(), link);
  setenv(orvalex::hostroot::kRootVariable, link.c_str(), 1);

  Root bound;
  ASSERT_TRUE(bound.bind());
  Root unbound;
  fs::remove(link);
  fs::create_directory_symlink(handsetB.path(), link);
  EXPECT_EQ("A", readThrough(bound, "/data/name"));
  const int folder = bound.openFolder("/.sim/made", true);
  ASSERT_GE(folder, 0);
  close(folder);
  EXPECT_TRUE(fs::is_directory(handsetA.hostPath("/.sim/made")));
  EXPECT_FALSE(fs::exists(handsetB.hostPath("/.sim")));
  EXPECT_EQ("B", readThrough(unbound, "/data/name")) << "a root is resolved at its first step";
  EXPECT_EQ("B", readThrough("/data/name"));
  fs::remove(link);
}

// A root that a step has used is the same root to the end of the
// operation: when its folder is moved away and a link to another handset
// put in its place, the operation goes on in the first handset (its
// descriptor was bound) or is refused (it went by the root's name, which
// now holds a link), never in the other.
TEST(HostRoot, ARootUsedByAStepNeverBecomesAnotherHandset) {
  TempDeviceRoot handsetA;
  handsetA.write("/data/name", "A");
  TempDeviceRoot handsetB;
  handsetB.write("/data/name", "B");
  const std::string moved = handsetA.path() + "-moved";
  setenv(orvalex::hostroot::kRootVariable, handsetA.path().c_str(), 1);
  Root root;
  EXPECT_EQ("A", readThrough(root, "/data/name"));
  fs::rename(handsetA.path(), moved);
  fs::create_directory_symlink(handsetB.path(), handsetA.path());
  const bool bound = root.bind();
  if (bound) {
    EXPECT_EQ("A", readThrough(root, "/data/name"));
  } else {
    EXPECT_EQ(EXDEV, errno);
  }
  EXPECT_NE("B", readThrough(root, "/data/name"));
  fs::remove(handsetA.path());
  fs::rename(moved, handsetA.path());
}

// The look-up names the files it may consult: it finds them on every state
// of .sim, each change seen at the next look-up.
TEST(HostRoot, TheLookUpFindsExactlyTheSimulatorFilesItAsksFor) {
  TempDeviceRoot outside;
  TempDeviceRoot root;
  constexpr char kJournal[] = "/.sim/nve0/requests";
  constexpr char kControl[] = "/.sim/open-fail/dev/nve0";
  const auto lookUp = [](std::initializer_list<std::string_view> paths) { return Root().simFiles(paths); };
  EXPECT_EQ(SimFiles::kNone, lookUp({kJournal, kControl})) << "no .sim";
  root.write("/.sim/modem.state", "echo = 1\n");
  root.write("/.sim/modem/serving", "");
  root.write("/.sim/oeminfo/control", "fail all\n");
  root.write("/.sim/open-fail/dev/input/event0", "always");
  fs::create_directories(root.hostPath("/.sim/nve0"));
  EXPECT_EQ(SimFiles::kNone, lookUp({kJournal, kControl})) << "folders holding nothing for this path";
  EXPECT_EQ(SimFiles::kMaybe, lookUp({kJournal, "/.sim/oeminfo/control"}));
  EXPECT_EQ(SimFiles::kNone, lookUp({})) << "nothing asked for";
  root.write(kJournal, "");
  EXPECT_EQ(SimFiles::kMaybe, lookUp({kJournal, kControl})) << "a journal made since";
  EXPECT_EQ(SimFiles::kNone, lookUp({kControl}));
  fs::rename(root.hostPath(kJournal), root.hostPath("/.sim/nve0/requests.old"));
  EXPECT_EQ(SimFiles::kNone, lookUp({kJournal})) << "moved away";
  fs::rename(root.hostPath("/.sim/nve0/requests.old"), root.hostPath(kJournal));
  EXPECT_EQ(SimFiles::kMaybe, lookUp({kJournal})) << "moved back";
  root.remove(kJournal);
  EXPECT_EQ(SimFiles::kNone, lookUp({kJournal})) << "removed";
  root.write("/.sim/elsewhere/nve0", "once");
  fs::remove_all(root.hostPath("/.sim/open-fail/dev"));
  fs::create_directory_symlink("../elsewhere", root.hostPath("/.sim/open-fail/dev"));
  EXPECT_EQ(SimFiles::kMaybe, lookUp({kControl})) << "a link on the way is looked at file by file";
  fs::remove_all(root.hostPath("/.sim"));
  EXPECT_EQ(SimFiles::kNone, lookUp({kJournal, kControl})) << ".sim removed";
  root.write("/.sim", "");
  EXPECT_EQ(SimFiles::kNone, lookUp({kJournal, kControl})) << ".sim a file";
  fs::remove(root.hostPath("/.sim"));
  fs::create_directory_symlink(outside.path(), root.hostPath("/.sim"));
  EXPECT_EQ(SimFiles::kMaybe, lookUp({kJournal})) << "a link is looked at file by file";
}

// Another process's change is seen, and a forked child's look-ups leave
// its parent's knowledge whole.
TEST(HostRoot, TheLookUpSeesOtherProcessesAndSurvivesAFork) {
  TempDeviceRoot root;
  constexpr char kJournal[] = "/.sim/nve0/requests";
  root.write("/.sim/nve0/image.tmp", "");
  ASSERT_EQ(SimFiles::kNone, Root().simFiles({kJournal}));
  int ready[2];
  ASSERT_EQ(0, pipe(ready));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    char go = 0;
    const bool woken = read(ready[0], &go, 1) == 1;
    _exit(woken && Root().simFiles({kJournal}) == SimFiles::kMaybe ? 0 : 1);
  }
  root.write(kJournal, "");
  ASSERT_EQ(1, write(ready[1], "!", 1));
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  close(ready[0]);
  close(ready[1]);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's look-up";
  EXPECT_EQ(SimFiles::kMaybe, Root().simFiles({kJournal})) << "the parent's, after the child's";
  const pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) _exit(unlink(root.hostPath(kJournal).c_str()) == 0 ? 0 : 1);
  ASSERT_EQ(writer, waitpid(writer, &status, 0));
  EXPECT_EQ(SimFiles::kNone, Root().simFiles({kJournal})) << "removed by another process";
}

// A .sim too large to watch is looked at as before: any folder in it may
// hold the control.
TEST(HostRoot, ASimFolderTooLargeToWatchIsLookedAtFileByFile) {
  TempDeviceRoot root;
  constexpr int kNames = 4100;  // beyond what the watch follows
  fs::create_directories(root.hostPath("/.sim/bulk"));
  for (int i = 0; i < kNames; ++i) {
    const int fd = open(root.hostPath("/.sim/bulk/" + std::to_string(i)).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    close(fd);
  }
  EXPECT_EQ(SimFiles::kMaybe, Root().simFiles({"/.sim/nve0/requests"}));
}

TEST(HostRoot, RefusesAVariableThatDoesNotFit) {
  const std::string longRoot = "/" + std::string(orvalex::hostroot::kPathMax, 'r');
  setenv(orvalex::hostroot::kRootVariable, longRoot.c_str(), 1);
  Root root;
  EXPECT_EQ(-1, root.open("/dev/x", O_RDONLY));
  EXPECT_EQ(ENAMETOOLONG, errno);
  unsetenv(orvalex::hostroot::kRootVariable);
}

}  // namespace
