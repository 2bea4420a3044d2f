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
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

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

// Which of `folders` (device paths) a path opens as a folder; "!" and the
// errno when it opens none.
std::string folderOpened(const char* devicePath, const TempDeviceRoot& root,
                         const std::vector<std::string>& folders) {
  Root resolving;
  const int fd = resolving.openFolder(devicePath);
  if (fd < 0) return "!" + std::string(strerror(errno));
  struct stat opened;
  const bool statted = fstat(fd, &opened) == 0;
  close(fd);
  for (const std::string& folder : folders) {
    struct stat known;
    if (statted && stat(root.hostPath(folder).c_str(), &known) == 0 && known.st_dev == opened.st_dev &&
        known.st_ino == opened.st_ino) {
      return folder;
    }
  }
  return "!another folder";
}

// A ".." at the end of a path is a step like any other: back to the folder
// before, and never above the root.
TEST(HostRoot, APathEndingInDotDotStaysInsideTheRoot) {
  TempDeviceRoot root;
  root.write("/data/real/state", "inside");
  fs::create_directories(root.hostPath("/links"));
  fs::create_symlink("../data/real", root.hostPath("/links/folder"));
  const std::vector<std::string> folders = {"/", "/data", "/data/real", "/links"};
  const struct {
    const char* path;
    std::string opens;
  } kCases[] = {
      {"/data/..", "/"},
      {"/data/real/..", "/data"},
      {"/data/real/../..", "/"},
      {"/links/folder/..", "/data"},  // the link's folder, as the kernel walks it
      {"/links/folder/../..", "/"},
      {"/..", kExdev},
      {"/data/../..", kExdev},
      {"/data/real/../../..", kExdev},
      {"/links/folder/../../..", kExdev},
      {"/data/./..", "/"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.opens, folderOpened(c.path, root, folders)) << c.path;
  }
}

// A rename anywhere on the machine while a ".." is resolved leaves the
// kernel unable to prove that the ".." stayed beneath the root (openat2
// answers EAGAIN): the open is still made, never failed for it.
TEST(HostRoot, ADotDotIsResolvedWhileThingsAreRenamed) {
  TempDeviceRoot elsewhere;
  elsewhere.write("/a", "");
  TempDeviceRoot root;
  root.write("/data/real/state", "inside");
  std::atomic<bool> done{false};
  std::thread renaming([&] {
    const std::string a = elsewhere.hostPath("/a");
    const std::string b = elsewhere.hostPath("/b");
    while (!done) {
      ::rename(a.c_str(), b.c_str());
      ::rename(b.c_str(), a.c_str());
    }
  });
  int failed = 0;
  std::string error;
  for (int i = 0; i < 20000; ++i) {
    const std::string read = readThrough("/data/real/../real/state");
    if (read != "inside") {
      ++failed;
      error = read;
    }
  }
  done = true;
  renaming.join();
  EXPECT_EQ(0, failed) << error;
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

// A link out of the root leads only to the few devices a simulated handset
// needs, judged by the node it found: any other device, made here with the
// numbers of a disk, the memory, the caller's own terminal and another
// console, is refused before it is opened, and a pseudo-terminal opens only
// when the root's simulator serves it.
TEST(HostRoot, ALinkOutLeadsOnlyToTheDevicesAHandsetNeeds) {
  // What a handset's files may be linked to, by the nodes' numbers.
  struct stat status = {};
  status.st_mode = S_IFCHR | 0600;
  for (const auto& [number, minorNumber] : {std::pair{1u, 3u}, {1u, 5u}, {1u, 7u}, {1u, 9u}, {13u, 64u}, {13u, 95u},
                                            {13u, 300u}}) {
    status.st_rdev = makedev(number, minorNumber);
    EXPECT_EQ(orvalex::hostroot::OutsideNode::kDevice, orvalex::hostroot::outsideNodeOf(status))
        << number << ":" << minorNumber;
  }
  status.st_rdev = makedev(136, 4);
  EXPECT_EQ(orvalex::hostroot::OutsideNode::kTerminal, orvalex::hostroot::outsideNodeOf(status));
  status.st_mode = S_IFBLK | 0600;
  status.st_rdev = makedev(1, 3);
  EXPECT_EQ(orvalex::hostroot::OutsideNode::kRefused, orvalex::hostroot::outsideNodeOf(status));
  TempDeviceRoot outside;
  TempDeviceRoot root;
  fs::create_directories(root.hostPath("/dev"));
  // The machine's own /dev/tty, the caller's terminal, whatever the test may make.
  fs::create_symlink("/dev/tty", root.hostPath("/dev/own-tty"));
  {
    Root handset;
    bool realDevice = true;
    EXPECT_EQ(-1, handset.openNode("/dev/own-tty", O_RDWR | O_CLOEXEC, 0, realDevice));
    EXPECT_EQ(EXDEV, errno);
  }
  struct Case {
    const char* name;
    mode_t type;
    unsigned major;
    unsigned minor;
  };
  // The refused ones: a block device (the first disk), /dev/mem, /dev/random,
  // /dev/tty, /dev/console, a serial port, a mouse of the input subsystem.
  const Case refused[] = {{"disk", S_IFBLK, 8, 0},   {"mem", S_IFCHR, 1, 1},     {"random", S_IFCHR, 1, 8},
                          {"tty", S_IFCHR, 5, 0},    {"console", S_IFCHR, 5, 1}, {"serial", S_IFCHR, 4, 64},
                          {"mouse", S_IFCHR, 13, 32}};
  bool made = false;
  for (const Case& node : refused) {
    SCOPED_TRACE(node.name);
    const std::string path = outside.hostPath(std::string("/") + node.name);
    if (mknod(path.c_str(), node.type | 0600, makedev(node.major, node.minor)) != 0) continue;  // not root
    made = true;
    fs::create_symlink(path, root.hostPath(std::string("/dev/") + node.name));
    Root handset;
    bool realDevice = true;
    EXPECT_EQ(-1, handset.openNode((std::string("/dev/") + node.name).c_str(), O_RDWR | O_CLOEXEC, 0, realDevice));
    EXPECT_EQ(EXDEV, errno);
    EXPECT_FALSE(realDevice);
  }
  if (!made) GTEST_SKIP() << "device nodes cannot be made here";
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
