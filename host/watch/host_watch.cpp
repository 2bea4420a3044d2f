// SPDX-License-Identifier: Apache-2.0
#include "host/watch/host_watch.h"

#include <errno.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <unordered_map>

namespace orvalex::hostwatch {

namespace {

// One read takes every event a few writes leave.
constexpr size_t kEventBytes = 16 * (sizeof(inotify_event) + NAME_MAX + 1);

// The thread's name, as tools that list a process's threads show it.
constexpr char kThreadName[] = "orvalex-watch";

struct Client {
  std::vector<int> watches;
  std::vector<Event> queued;
  bool lost = false;  // events were lost since the last take
  std::atomic<uint32_t>* changes = nullptr;  // a told client's word
};

void tell(const Client& client) {
  // Release, for the client's acquire: a client that sees the change sees
  // what was done before the event was read.
  client.changes->fetch_add(kChangeStep, std::memory_order_release);
}

class Instance {
 public:
  int newClient(std::atomic<uint32_t>* changes) {
    const std::lock_guard<std::mutex> lock(mutex_);
    clients_.emplace_back().changes = changes;
    return static_cast<int>(clients_.size() - 1);
  }

  int addWatch(int client, const char* path, uint32_t mask) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!known(client)) {
      errno = EINVAL;
      return -1;
    }
    if (fd_ < 0) fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) return -1;
    if (clients_[client].changes != nullptr && !startThread()) return -1;
    // Added to the mask another client may have on the same file.
    const int watch = ::inotify_add_watch(fd_, path, mask | IN_MASK_ADD);
    if (watch < 0) return -1;
    std::vector<int>& watchers = watchers_[watch];
    if (std::find(watchers.begin(), watchers.end(), client) == watchers.end()) {
      watchers.push_back(client);
      clients_[client].watches.push_back(watch);
    }
    return watch;
  }

  void removeWatches(int client) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!known(client)) return;
    Client& self = clients_[client];
    for (const int watch : self.watches) {
      const auto found = watchers_.find(watch);
      if (found == watchers_.end()) continue;
      std::erase(found->second, client);
      if (found->second.empty()) {
        watchers_.erase(found);
        ::inotify_rm_watch(fd_, watch);  // its IN_IGNORED finds no watcher
      }
    }
    self.watches.clear();
    self.queued.clear();
    self.lost = false;
  }

  bool takeEvents(int client, std::vector<Event>& events) {
    events.clear();
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!known(client)) return false;
    if (fd_ >= 0 && !readInstance()) loseAll();
    Client& self = clients_[client];
    events.swap(self.queued);
    const bool intact = !self.lost;
    self.lost = false;
    return intact;
  }

  int descriptor() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return fd_;
  }

  bool toldByThread() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return thread_ == ThreadState::kRunning;
  }

  // Around fork: the child's instance is its own, opened at its first
  // watch, and it starts no thread (startThread).
  void beforeFork() noexcept { mutex_.lock(); }
  void afterForkInParent() noexcept { mutex_.unlock(); }
  void afterForkInChild() noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    watchers_.clear();
    for (Client& client : clients_) {
      std::atomic<uint32_t>* const changes = client.changes;
      client = Client();
      client.changes = changes;
    }
    thread_ = ThreadState::kNone;  // the parent's did not come along
    forked_ = true;
    mutex_.unlock();
  }

 private:
  enum class ThreadState { kNone, kRunning, kStopped };

  bool known(int client) const { return client >= 0 && static_cast<size_t>(client) < clients_.size(); }

  // Starts the thread that tells the told clients, once per process; false
  // with errno set when it cannot run.
  // A forked child starts none: its told clients are told at the reads of
  // the instance that takes make. A thread started in a forked child of a
  // process with threads aborts the emulator the 32-bit ARM build is
  // tested under (qemu-user 7.2), and stopping the parent's thread around
  // every fork would take a wake-up the thread cannot have without a
  // descriptor or a signal of its own.
  bool startThread() {
    if (thread_ == ThreadState::kRunning || forked_) return true;
    if (thread_ == ThreadState::kStopped) {
      errno = EIO;  // the instance could not be read: it would stop again
      return false;
    }
    pthread_attr_t attributes;
    if (int error = pthread_attr_init(&attributes); error != 0) {
      errno = error;
      return false;
    }
    // Detached: nothing waits for it, and the process exits while it waits.
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    // Born with every signal blocked, so that none of the program's signals
    // is ever handled on it.
    sigset_t every;
    sigset_t previous;
    sigfillset(&every);
    pthread_sigmask(SIG_SETMASK, &every, &previous);
    pthread_t thread;
    const int error = pthread_create(
        &thread, &attributes,
        [](void* instance) -> void* {
          static_cast<Instance*>(instance)->tellClients();
          return nullptr;
        },
        this);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    pthread_attr_destroy(&attributes);
    if (error != 0) {
      errno = error;
      return false;
    }
    // Named before anyone can look; it cannot end before this lock is let go.
    pthread_setname_np(thread, kThreadName);
    thread_ = ThreadState::kRunning;
    return true;
  }

  // Every told client looks for itself from now on.
  void stopTelling() {
    loseAll();
    for (Client& client : clients_) {
      if (client.changes != nullptr) client.changes->fetch_or(kNotTold, std::memory_order_release);
    }
    thread_ = ThreadState::kStopped;
  }

  // The thread: waits for the instance to hold events without the lock,
  // then moves them under it. The descriptor stays for the life of the
  // process (only a forked child, where this thread is not, drops it).
  void tellClients() {
    int fd = -1;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      fd = fd_;
    }
    for (;;) {
      pollfd ready{.fd = fd, .events = POLLIN, .revents = 0};
      const int count = ::poll(&ready, 1, -1);
      if (count < 0 && errno == EINTR) continue;
      const std::lock_guard<std::mutex> lock(mutex_);
      if (count > 0 && (ready.revents & (POLLERR | POLLHUP | POLLNVAL)) == 0 && readInstance()) continue;
      // The instance cannot be waited on or read.
      stopTelling();
      return;
    }
  }

  void loseAll() {
    for (Client& client : clients_) {
      client.queued.clear();
      client.lost = true;
      if (client.changes != nullptr) tell(client);
    }
  }

  // Moves what the kernel queued to the clients' queues; false when the
  // instance cannot be read. Asking how much is queued is the lighter call
  // of the two, and all there is to do while nothing changed.
  bool readInstance() {
    int queued = 0;
    if (::ioctl(fd_, FIONREAD, &queued) != 0) return false;
    if (queued == 0) return true;
    alignas(inotify_event) char buffer[kEventBytes];
    for (;;) {
      const ssize_t length = ::read(fd_, buffer, sizeof buffer);
      if (length < 0 && errno == EINTR) continue;
      if (length < 0) return errno == EAGAIN;
      if (length == 0) return false;
      for (ssize_t at = 0; at < length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        deliver(*event);
      }
      // A read that left room took every event there was.
      if (static_cast<size_t>(length) + sizeof(inotify_event) + NAME_MAX + 1 <= sizeof buffer) return true;
    }
  }

  void deliver(const inotify_event& event) {
    if ((event.mask & IN_Q_OVERFLOW) != 0) {
      loseAll();
      return;
    }
    const auto found = watchers_.find(event.wd);
    if (found == watchers_.end()) return;  // a watch dropped since
    for (const int client : found->second) {
      Client& receiver = clients_[client];
      if (receiver.changes != nullptr) {
        tell(receiver);
        continue;
      }
      if (receiver.lost) continue;  // it looks again for itself anyway
      if (receiver.queued.size() >= kQueuedEventsMax) {
        receiver.queued.clear();
        receiver.lost = true;
        continue;
      }
      receiver.queued.push_back(Event{event.wd, event.mask, event.len == 0 ? std::string() : std::string(event.name)});
    }
    if ((event.mask & IN_IGNORED) != 0) {
      // The kernel dropped the watch itself (its file gone).
      for (const int client : found->second) std::erase(clients_[client].watches, event.wd);
      watchers_.erase(found);
    }
  }

  std::mutex mutex_;
  int fd_ = -1;
  ThreadState thread_ = ThreadState::kNone;
  bool forked_ = false;  // this process is a forked child
  std::vector<Client> clients_;
  std::unordered_map<int, std::vector<int>> watchers_;  // clients by watch
};

// Never destroyed: a client's thread still running at exit keeps it.
Instance& theInstance() {
  static Instance* const instance = [] {
    auto* made = new Instance;
    pthread_atfork([] { theInstance().beforeFork(); }, [] { theInstance().afterForkInParent(); },
                   [] { theInstance().afterForkInChild(); });
    return made;
  }();
  return *instance;
}

}  // namespace

int newClient() noexcept {
  try {
    return theInstance().newClient(nullptr);
  } catch (...) {
    return -1;
  }
}

int newToldClient(std::atomic<uint32_t>* changes) noexcept {
  if (changes == nullptr) return -1;
  try {
    return theInstance().newClient(changes);
  } catch (...) {
    return -1;
  }
}

int addWatch(int client, const char* path, uint32_t mask) noexcept {
  try {
    return theInstance().addWatch(client, path, mask);
  } catch (...) {
    errno = ENOMEM;
    return -1;
  }
}

void removeWatches(int client) noexcept {
  try {
    theInstance().removeWatches(client);
  } catch (...) {
  }
}

bool takeEvents(int client, std::vector<Event>& events) noexcept {
  try {
    return theInstance().takeEvents(client, events);
  } catch (...) {
    return false;
  }
}

int instanceDescriptor() noexcept { return theInstance().descriptor(); }

bool toldByThread() noexcept { return theInstance().toldByThread(); }

}  // namespace orvalex::hostwatch
