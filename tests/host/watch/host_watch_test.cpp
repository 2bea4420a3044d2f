// SPDX-License-Identifier: Apache-2.0
// The process's one inotify instance as its clients see it: each gets the
// events of its own watches, shares a file's watch with another without
// losing it, and a forked child has an instance of its own.
#include "host/watch/host_watch.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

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
