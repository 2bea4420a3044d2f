// SPDX-License-Identifier: Apache-2.0
#include "host/root/sim_watch.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/root/host_root.h"
#include "host/watch/host_watch.h"

namespace orvalex::hostroot {

namespace {

// What every watched folder reports: its names coming and going, and its
// own end. Links are never followed, and only folders are watched.
constexpr uint32_t kFolderEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                                   IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW;
// Events after which the names known no longer follow from the events.
constexpr uint32_t kRescanEvents = IN_Q_OVERFLOW | IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT;
// More names than a handset's .sim holds; a larger one is not watched.
constexpr size_t kWatchedNamesMax = 4096;

struct DirCloser {
  void operator()(DIR* dir) const noexcept { ::closedir(dir); }
};
using UniqueDir = std::unique_ptr<DIR, DirCloser>;

struct NameHash {
  using is_transparent = void;
  size_t operator()(std::string_view name) const noexcept { return std::hash<std::string_view>()(name); }
};

class SimWatch {
 public:
  std::optional<bool> anyOf(std::string_view rootPath, std::initializer_list<std::string_view> simPaths) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!following_ || root_ != rootPath) {
      follow(rootPath);
    } else if (watching_ && !readEvents()) {
      scan();
    }
    // With no watch on the root (inotify refused) this root is not asked again: the
    // caller looks for each file itself.
    if (!known_) return std::nullopt;
    // A request asks the same as the one before it, mostly: its answer
    // stands while the names stay.
    if (answeredAt_ == generation_ && sameAsLastAsked(simPaths)) return lastAnswer_;
    bool found = false;
    for (const std::string_view path : simPaths) {
      if (mayExist(path)) {
        found = true;
        break;
      }
    }
    lastAsked_.assign(simPaths.begin(), simPaths.end());
    lastAnswer_ = found;
    answeredAt_ = generation_;
    return found;
  }

  // Around fork: the child's watch is its own, made at its first request.
  void beforeFork() noexcept { mutex_.lock(); }
  void afterForkInParent() noexcept { mutex_.unlock(); }
  void afterForkInChild() noexcept {
    watching_ = false;
    following_ = false;
    known_ = false;
    mutex_.unlock();
  }

 private:
  bool sameAsLastAsked(std::initializer_list<std::string_view> simPaths) const {
    if (simPaths.size() != lastAsked_.size()) return false;
    auto asked = lastAsked_.begin();
    for (const std::string_view path : simPaths) {
      if (*asked++ != path) return false;
    }
    return true;
  }

  void follow(std::string_view rootPath) {
    root_.assign(rootPath);
    following_ = true;
    scan();
  }

  // Watches the root and the folders of its .sim afresh and lists their names.
  void scan() {
    ++generation_;
    known_ = false;
    folders_.clear();
    names_.clear();
    hostwatch::removeWatches(client_);
    watching_ = false;
    const std::string rootHost = root_.empty() ? std::string("/") : root_;
    const int rootWatch = hostwatch::addWatch(client_, rootHost.c_str(), kFolderEvents);
    if (rootWatch < 0) return;
    watching_ = true;
    folders_[rootWatch] = std::string();
    const std::string simHost = root_ + kSimFolder;
    struct stat status;
    if (::lstat(simHost.c_str(), &status) != 0) {
      known_ = errno == ENOENT || errno == ENOTDIR;
      return;
    }
    if (S_ISLNK(status.st_mode)) return;  // resolved inside the root at each look-up
    if (!S_ISDIR(status.st_mode)) {
      known_ = true;  // a .sim that is a file holds nothing
      return;
    }
    known_ = scanFolder(kSimFolder);
  }

  bool scanFolder(const std::string& devicePath) {
    const std::string host = root_ + devicePath;
    const int watch = hostwatch::addWatch(client_, host.c_str(), kFolderEvents);
    if (watch < 0) return false;
    folders_[watch] = devicePath;
    const UniqueDir dir(::opendir(host.c_str()));
    if (!dir) return false;
    while (const dirent* entry = ::readdir(dir.get())) {
      if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
      if (names_.size() >= kWatchedNamesMax) return false;
      const std::string path = devicePath + "/" + entry->d_name;
      if (path.size() >= kPathMax) return false;
      bool folder = entry->d_type == DT_DIR;
      if (entry->d_type == DT_UNKNOWN) {
        struct stat status;
        folder = ::lstat((root_ + path).c_str(), &status) == 0 && S_ISDIR(status.st_mode);
      }
      names_.emplace(path, folder);
      if (folder && !scanFolder(path)) return false;
    }
    return true;
  }

  // Takes in the events queued since the last look: false when the names
  // are to be listed again.
  bool readEvents() {
    if (!hostwatch::takeEvents(client_, events_)) return false;
    for (const hostwatch::Event& event : events_) {
      if (!takeEvent(event)) return false;
    }
    return true;
  }

  bool takeEvent(const hostwatch::Event& event) {
    if ((event.mask & kRescanEvents) != 0) return false;
    const auto folder = folders_.find(event.watch);
    if (folder == folders_.end() || event.name.empty()) return true;
    if (folder->second.empty()) {
      // The root: only its .sim counts.
      return event.name != kSimFolder + 1;
    }
    if ((event.mask & IN_ISDIR) != 0) return false;  // a folder came or went: watch anew
    std::string path = folder->second + "/" + event.name;
    if ((event.mask & (IN_CREATE | IN_MOVED_TO)) != 0) {
      if (names_.size() >= kWatchedNamesMax) return false;
      names_.emplace(std::move(path), false);
      ++generation_;
    } else if ((event.mask & (IN_DELETE | IN_MOVED_FROM)) != 0) {
      names_.erase(path);
      ++generation_;
    }
    return true;
  }

  // Whether a look-up of `path` could find something: it is listed, or a
  // name on its way is listed as no folder (a link, which the look-up
  // resolves inside the root).
  bool mayExist(std::string_view path) const {
    if (path.empty() || names_.empty()) return false;  // no file asked for, or none there
    if (path.size() <= sizeof kSimFolder || path.substr(0, sizeof kSimFolder) != std::string_view("/.sim/")) {
      return true;
    }
    for (size_t slash = path.find('/', sizeof kSimFolder); slash != std::string_view::npos;
         slash = path.find('/', slash + 1)) {
      const auto found = names_.find(path.substr(0, slash));
      if (found == names_.end()) return false;  // its folder is not there
      if (!found->second) return true;
    }
    return names_.find(path) != names_.end();
  }

  std::mutex mutex_;
  // This copy's client of the process's one inotify instance.
  const int client_ = hostwatch::newClient();
  bool watching_ = false;   // the root is watched
  bool following_ = false;  // root_ is the root followed
  bool known_ = false;      // names_ is what its .sim holds
  std::string root_;
  uint64_t generation_ = 0;           // counts the changes of names_
  uint64_t answeredAt_ = UINT64_MAX;  // the generation lastAnswer_ holds for
  std::vector<std::string> lastAsked_;
  bool lastAnswer_ = false;
  std::vector<hostwatch::Event> events_;          // kept for their room
  std::unordered_map<int, std::string> folders_;  // by watch: "" for the root, else a device path
  // Every device path under .sim: whether a folder. Looked up by views,
  // so that a look-up makes no string.
  std::unordered_map<std::string, bool, NameHash, std::equal_to<>> names_;
};

// Never destroyed: a request of a thread still running at exit keeps it.
SimWatch& theWatch() {
  static SimWatch* const watch = [] {
    // Made first, the instance's fork handlers run inside this copy's.
    auto* made = new SimWatch;
    pthread_atfork([] { theWatch().beforeFork(); }, [] { theWatch().afterForkInParent(); },
                   [] { theWatch().afterForkInChild(); });
    return made;
  }();
  return *watch;
}

}  // namespace

std::optional<bool> simFilesExist(std::string_view rootPath,
                                  std::initializer_list<std::string_view> simPaths) noexcept {
  try {
    return theWatch().anyOf(rootPath, simPaths);
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace orvalex::hostroot
