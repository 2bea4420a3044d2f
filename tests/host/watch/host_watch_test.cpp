// SPDX-License-Identifier: Apache-2.0
// The process's one inotify instance as its clients see it: each gets the
// events of its own watches, shares a file's watch with another without
// losing it, a told client's word changes while the others take every
// event themselves, and a forked child has an instance of its own.
#include "host/watch/host_watch.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace orvalex::hostwatch {
namespace {

using orvalex::testing::TempDeviceRoot;

constexpr uint32_t kFolderEvents = IN_CREATE | IN_DELETE | IN_ONLYDIR;

// The names the events taken for `client` carry, after a successful take.
std::vector<std::string> namesTaken(int client) {
  std::vector<Event> events;
  EXPECT_TRUE(takeEvents(client, events));
  std::vector<std::string> names;
  for (const Event& event : events) {
    if ((event.mask & IN_IGNORED) == 0) names.push_back(event.name);
  }
  return names;
}

TEST(HostWatch, ClientsGetTheEventsOfTheirOwnWatches) {
  TempDeviceRoot scratch;
  scratch.write("/a/.keep", "");
  scratch.write("/b/.keep", "");
  const int first = newClient();
  const int second = newClient();
  ASSERT_GE(addWatch(first, scratch.hostPath("/a").c_str(), kFolderEvents), 0);
  ASSERT_GE(addWatch(second, scratch.hostPath("/b").c_str(), kFolderEvents), 0);
  const int instance = instanceDescriptor();
  EXPECT_GE(instance, 0);
  scratch.write("/a/one", "");
  scratch.write("/b/two", "");
  EXPECT_EQ(std::vector<std::string>{"one"}, namesTaken(first));
  EXPECT_EQ(std::vector<std::string>{"two"}, namesTaken(second));
  EXPECT_EQ(std::vector<std::string>{}, namesTaken(first)) << "taken once";
  EXPECT_EQ(instance, instanceDescriptor()) << "one instance for both";

  // Dropped watches report nothing more, and drop what was queued.
  scratch.write("/a/three", "");
  removeWatches(first);
  scratch.write("/a/four", "");
  EXPECT_EQ(std::vector<std::string>{}, namesTaken(first));
  removeWatches(second);
}

TEST(HostWatch, AFolderWatchedByTwoClientsStaysWatchedWhileEitherHoldsIt) {
  TempDeviceRoot scratch;
  scratch.write("/shared/.keep", "");
  const std::string folder = scratch.hostPath("/shared");
  const int first = newClient();
  const int second = newClient();
  const int watch = addWatch(first, folder.c_str(), IN_CREATE | IN_ONLYDIR);
  ASSERT_GE(watch, 0);
  EXPECT_EQ(watch, addWatch(second, folder.c_str(), IN_DELETE | IN_ONLYDIR)) << "the kernel's one watch";
  scratch.write("/shared/one", "");
  EXPECT_EQ(std::vector<std::string>{"one"}, namesTaken(first));
  EXPECT_EQ(std::vector<std::string>{"one"}, namesTaken(second)) << "both masks, both clients";
  removeWatches(first);
  scratch.remove("/shared/one");
  EXPECT_EQ(std::vector<std::string>{}, namesTaken(first));
  EXPECT_EQ(std::vector<std::string>{"one"}, namesTaken(second)) << "still watched for the other";
  removeWatches(second);
}

// A client that stops taking its events does not hold them without bound:
// past what its queue keeps it is told they were lost, while another
// client's events flow on.
TEST(HostWatch, AClientThatTakesNothingIsToldOfLostEvents) {
  TempDeviceRoot scratch;
  scratch.write("/busy/.keep", "");
  const std::string folder = scratch.hostPath("/busy");
  const int idle = newClient();
  const int taker = newClient();
  ASSERT_GE(addWatch(idle, folder.c_str(), kFolderEvents), 0);
  ASSERT_GE(addWatch(taker, folder.c_str(), kFolderEvents), 0);
  std::vector<Event> events;
  size_t taken = 0;
  for (size_t file = 0; file <= kQueuedEventsMax; ++file) {
    scratch.write("/busy/" + std::to_string(file), "");
    ASSERT_TRUE(takeEvents(taker, events));
    taken += events.size();
  }
  EXPECT_EQ(kQueuedEventsMax + 1, taken);
  EXPECT_FALSE(takeEvents(idle, events)) << "more than its queue keeps";
  EXPECT_EQ(std::vector<std::string>{}, namesTaken(idle)) << "told once";
  removeWatches(idle);
  removeWatches(taker);
}

// Waits a bounded while (at most ten seconds) for `changes` to leave `from`.
bool changesFrom(const std::atomic<uint32_t>& changes, uint32_t from) {
  for (int tries = 0; tries < 10000; ++tries) {
    if (changes.load() != from) return true;
    usleep(1000);
  }
  return false;
}

// The threads of this process that tell the told clients, and whether each
// has `signal` blocked.
struct WatchThreads {
  int count = 0;
  int blocking = 0;
};

WatchThreads watchThreads(int signal) {
  WatchThreads found;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::string name;
    std::getline(std::ifstream(task.path() / "comm"), name);
    if (name != "orvalex-watch") continue;
    ++found.count;
    std::ifstream status(task.path() / "status");
    for (std::string line; std::getline(status, line);) {
      if (line.starts_with("SigBlk:") && ((std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1) != 0) {
        ++found.blocking;
      }
    }
  }
  return found;
}

// Events of a told client change its word; a client that takes its events
// finds each one in its take right after the change made it, whether it
// or the thread read the instance first, and a folder both watch tells
// both.
TEST(HostWatch, AToldClientsWordChangesWhileTheOthersTakeEveryEventThemselves) {
  TempDeviceRoot scratch;
  for (const char* folder : {"/told/.keep", "/taken/.keep", "/shared/.keep"}) scratch.write(folder, "");
  static std::atomic<uint32_t> changes{0};  // a told client's word lives as long as the process
  const int told = newToldClient(&changes);
  const int taker = newClient();
  ASSERT_GE(addWatch(told, scratch.hostPath("/told").c_str(), kFolderEvents), 0);
  ASSERT_GE(addWatch(taker, scratch.hostPath("/taken").c_str(), kFolderEvents), 0);
  const uint32_t start = changes.load();
  for (int file = 0; file < 200; ++file) {
    // The told client's event wakes the thread, which may read the taker's too.
    scratch.write("/told/" + std::to_string(file), "");
    scratch.write("/taken/" + std::to_string(file), "");
    ASSERT_EQ(std::vector<std::string>{std::to_string(file)}, namesTaken(taker));
  }
  EXPECT_TRUE(changesFrom(changes, start));
  EXPECT_EQ(0u, changes.load() & kNotTold);
  EXPECT_EQ(std::vector<std::string>{}, namesTaken(told)) << "a told client is queued nothing";

  ASSERT_GE(addWatch(told, scratch.hostPath("/shared").c_str(), kFolderEvents), 0);
  ASSERT_GE(addWatch(taker, scratch.hostPath("/shared").c_str(), kFolderEvents), 0);
  const uint32_t beforeShared = changes.load();
  scratch.write("/shared/both", "");
  EXPECT_EQ(std::vector<std::string>{"both"}, namesTaken(taker));
  EXPECT_TRUE(changesFrom(changes, beforeShared));
  removeWatches(told);
  removeWatches(taker);
  EXPECT_EQ(-1, newToldClient(nullptr));
}

// One thread tells every told client of the process, and takes none of
// the program's signals; a forked child has none and starts none: its
// told client's word changes at its own take.
TEST(HostWatch, OneThreadTellsAndAForkedChildIsToldAtItsTakes) {
  TempDeviceRoot scratch;
  for (const char* folder : {"/one/.keep", "/two/.keep", "/child/.keep"}) scratch.write(folder, "");
  static std::atomic<uint32_t> first{0};
  static std::atomic<uint32_t> second{0};
  const int one = newToldClient(&first);
  const int two = newToldClient(&second);
  ASSERT_GE(addWatch(one, scratch.hostPath("/one").c_str(), kFolderEvents), 0);
  ASSERT_GE(addWatch(two, scratch.hostPath("/two").c_str(), kFolderEvents), 0);
  const WatchThreads parent = watchThreads(SIGURG);
  EXPECT_EQ(1, parent.count);
  EXPECT_EQ(1, parent.blocking) << "SIGURG blocked in it";
  const uint32_t secondAt = second.load();
  scratch.write("/two/file", "");
  EXPECT_TRUE(changesFrom(second, secondAt));

  fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    bool fine = watchThreads(SIGURG).count == 0;
    fine = fine && addWatch(one, scratch.hostPath("/child").c_str(), kFolderEvents) >= 0;
    fine = fine && watchThreads(SIGURG).count == 0 && !toldByThread();
    const uint32_t at = first.load();
    scratch.write("/child/file", "");
    std::vector<Event> events;
    fine = fine && takeEvents(one, events) && events.empty() && first.load() != at;
    _exit(fine ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child told at its take";
  EXPECT_EQ(1, watchThreads(SIGURG).count);
  EXPECT_TRUE(toldByThread());
  removeWatches(one);
  removeWatches(two);
}

TEST(HostWatch, BadClientsAndPathsFailCleanly) {
  TempDeviceRoot scratch;
  std::vector<Event> events;
  EXPECT_EQ(-1, addWatch(-1, scratch.path().c_str(), kFolderEvents));
  EXPECT_FALSE(takeEvents(1 << 30, events));
  removeWatches(-7);
  const int client = newClient();
  EXPECT_EQ(-1, addWatch(client, scratch.hostPath("/missing").c_str(), kFolderEvents));
  EXPECT_EQ(ENOENT, errno);
  EXPECT_EQ(std::vector<std::string>{}, namesTaken(client));
}

// A forked child starts with no instance and opens its own; its events
// and its parent's stay apart.
TEST(HostWatch, AForkedChildHasAnInstanceOfItsOwn) {
  TempDeviceRoot scratch;
  scratch.write("/parent/.keep", "");
  scratch.write("/child/.keep", "");
  const int client = newClient();
  ASSERT_GE(addWatch(client, scratch.hostPath("/parent").c_str(), kFolderEvents), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    bool fine = instanceDescriptor() == -1;
    std::vector<Event> events;
    fine = fine && takeEvents(client, events) && events.empty();
    fine = fine && addWatch(client, scratch.hostPath("/child").c_str(), kFolderEvents) >= 0;
    scratch.write("/parent/by-child", "");  // the parent's watch, not the child's
    scratch.write("/child/one", "");
    fine = fine && takeEvents(client, events) && events.size() == 1 && events[0].name == "one";
    _exit(fine ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's instance";
  EXPECT_EQ(std::vector<std::string>{"by-child"}, namesTaken(client)) << "the parent's event stays its own";
  removeWatches(client);
}

}  // namespace
}  // namespace orvalex::hostwatch
