// SPDX-License-Identifier: Apache-2.0
#include "host/root/host_root.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/major.h>
#include <linux/openat2.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "host/file/host_file.h"
#include "host/root/sim_watch.h"

namespace orvalex::hostroot {

namespace {

using android::base::unique_fd;

// As many links as the kernel follows in one path.
constexpr int kMaxLinks = 40;
constexpr uint64_t kFollowingNoLink = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
constexpr uint64_t kBeneath = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
// Tries of openat2 that the machine's renames may make give up.
constexpr int kBusyTries = 8;
// openByName's answer for a path it does not open by its name.
constexpr int kResolveBeneath = -2;

// The memory devices' minors (drivers/char/mem.c) that a handset's files
// may be linked to: /dev/null, /dev/zero, /dev/full, /dev/urandom.
constexpr unsigned kNullMinor = 3;
constexpr unsigned kZeroMinor = 5;
constexpr unsigned kFullMinor = 7;
constexpr unsigned kUrandomMinor = 9;
// The input event devices' minors (drivers/input/evdev.c and input.c): 32
// fixed ones from 64, then the dynamic ones.
constexpr unsigned kEventMinorFirst = 64;
constexpr unsigned kEventMinorsFixed = 32;
constexpr unsigned kInputDynamicMinorFirst = 256;

// Set by the first call that finds the kernel without openat2 (an emulator
// such as qemu-user 7, a kernel before 5.6): a fact about the machine, not
// about any handset.
std::atomic<bool> gWithoutOpenat2{false};

int openat2(int folder, const char* path, int flags, mode_t mode, uint64_t resolve) {
  if (gWithoutOpenat2.load(std::memory_order_relaxed)) {
    errno = ENOSYS;
    return -1;
  }
  struct open_how how;
  memset(&how, 0, sizeof how);
  // open(2) adds O_LARGEFILE itself where it is not 0 (32-bit targets).
  how.flags = static_cast<uint64_t>(static_cast<unsigned>(flags | O_LARGEFILE));
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) how.mode = mode;
  how.resolve = resolve;
  const long fd = ::syscall(SYS_openat2, folder, path, &how, sizeof how);
  if (fd < 0 && errno == ENOSYS) gWithoutOpenat2.store(true, std::memory_order_relaxed);
  return static_cast<int>(fd);
}

// Whether a ".." component could lead the path out of where it names.
bool climbs(const char* path) {
  for (const char* at = strstr(path, ".."); at != nullptr; at = strstr(at + 2, "..")) {
    if ((at == path || at[-1] == '/') && (at[2] == '\0' || at[2] == '/')) return true;
  }
  return false;
}

const char* relativeOf(const char* devicePath) {
  while (*devicePath == '/') ++devicePath;
  return *devicePath == '\0' ? "." : devicePath;
}

bool readLink(int folder, const char* name, std::string& target) {
  char text[kPathMax];
  const ssize_t length = ::readlinkat(folder, name, text, sizeof text);
  if (length < 0) return false;
  if (static_cast<size_t>(length) == sizeof text) {
    errno = ENAMETOOLONG;
    return false;
  }
  target.assign(text, static_cast<size_t>(length));
  return true;
}

// Adds the components of `path` to those still to walk, the last one
// walked first: `ahead` is walked from its back.
void pushComponents(std::vector<std::string>& ahead, std::string_view path) {
  std::vector<std::string> components;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) components.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  ahead.insert(ahead.end(), components.rbegin(), components.rend());
}

// The folders a walk has entered, the root's own first (not owned).
class FolderWalk {
 public:
  explicit FolderWalk(int root) : root_(root) {}
  ~FolderWalk() {
    for (int fd : entered_) ::close(fd);
  }
  FolderWalk(const FolderWalk&) = delete;
  FolderWalk& operator=(const FolderWalk&) = delete;

  int current() const { return entered_.empty() ? root_ : entered_.back(); }
  void enter(int fd) { entered_.push_back(fd); }
  // Back to the folder before; false at the root.
  bool up() {
    if (entered_.empty()) return false;
    ::close(entered_.back());
    entered_.pop_back();
    return true;
  }

 private:
  int root_;
  std::vector<int> entered_;
};

// RESOLVE_BENEATH by hand, for a kernel without openat2: the path is walked
// one component at a time, each opened in the folder before it without
// following a link; a link's target is walked in its place, from the
// folder that holds it; ".." goes back to the folder walked before, so no
// walk leaves the root. A link to an absolute path leads out (EXDEV).
int openBeneathByHand(int root, const char* relative, int flags, mode_t mode) {
  std::vector<std::string> ahead;
  pushComponents(ahead, relative);
  if (ahead.empty()) ahead.emplace_back(".");
  FolderWalk walk(root);
  int links = 0;
  while (!ahead.empty()) {
    const std::string name = std::move(ahead.back());
    ahead.pop_back();
    const bool last = ahead.empty();
    if (name == "." || name == "..") {
      if (name == ".." && !walk.up()) {
        errno = EXDEV;
        return -1;
      }
      if (last) return ::openat(walk.current(), ".", flags, mode);
      continue;
    }
    std::string target;
    if (!last) {
      unique_fd step(::openat(walk.current(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
      struct stat status;
      if (!step.ok() || ::fstat(step.get(), &status) != 0) return -1;
      if (S_ISDIR(status.st_mode)) {
        walk.enter(step.release());
        continue;
      }
      if (!S_ISLNK(status.st_mode)) {
        errno = ENOTDIR;
        return -1;
      }
      if (!readLink(step.get(), "", target)) return -1;
    } else {
      unique_fd end(::openat(walk.current(), name.c_str(), flags | O_NOFOLLOW, mode));
      if (end.ok()) {
        // O_PATH with O_NOFOLLOW opens a link itself; the caller asked to
        // follow it.
        struct stat status;
        if ((flags & (O_PATH | O_NOFOLLOW)) != O_PATH || ::fstat(end.get(), &status) != 0 ||
            !S_ISLNK(status.st_mode)) {
          return end.release();
        }
        if (!readLink(end.get(), "", target)) return -1;
      } else {
        // A link there: ELOOP, or ENOTDIR where a folder was asked for.
        const int error = errno;
        if ((error != ELOOP && error != ENOTDIR) || (flags & O_NOFOLLOW) != 0) return -1;
        if (!readLink(walk.current(), name.c_str(), target)) {
          errno = error;
          return -1;
        }
      }
    }
    if (++links > kMaxLinks) {
      errno = ELOOP;
      return -1;
    }
    if (target.empty()) {
      errno = ENOENT;
      return -1;
    }
    if (target[0] == '/') {
      errno = EXDEV;
      return -1;
    }
    pushComponents(ahead, target);
  }
  errno = ENOENT;
  return -1;
}

int openBeneath(int root, const char* relative, int flags, mode_t mode) {
  // A ".." on the way makes openat2 give up (EAGAIN) when a rename or a
  // mount anywhere on the machine happened meanwhile; tried again, and
  // then walked by hand, which needs no such guarantee.
  for (int tries = 0; tries < kBusyTries; ++tries) {
    const int fd = openat2(root, relative, flags, mode, kBeneath);
    if (fd >= 0 || (errno != ENOSYS && errno != EAGAIN)) return fd;
    if (errno == ENOSYS) break;
  }
  return openBeneathByHand(root, relative, flags, mode);
}

}  // namespace

Root::Root() noexcept {
  path_[0] = '\0';
  const char* root = getenv(kRootVariable);
  if (root == nullptr || root[0] == '\0') return;
  size_t length = strlen(root);
  while (length > 0 && root[length - 1] == '/') --length;  // "ROOT/" and "ROOT" name the same folder
  if (length >= sizeof path_) {
    tooLong_ = true;
    return;
  }
  memcpy(path_, root, length);
  path_[length] = '\0';
  length_ = length;
}

Root::Root(std::string_view hostPath, int borrowedDescriptor, bool resolvedByName) noexcept {
  path_[0] = '\0';
  if (hostPath.size() >= sizeof path_) {
    tooLong_ = true;
    return;
  }
  memcpy(path_, hostPath.data(), hostPath.size());
  path_[hostPath.size()] = '\0';
  length_ = hostPath.size();
  fd_ = borrowedDescriptor;
  resolvedByName_ = resolvedByName;
}

Root::~Root() {
  if (ownsFd_) ::close(fd_);
}

Root::Root(Root&& other) noexcept
    : length_(other.length_),
      fd_(other.fd_),
      ownsFd_(other.ownsFd_),
      resolvedByName_(other.resolvedByName_),
      tooLong_(other.tooLong_) {
  memcpy(path_, other.path_, other.length_ + 1);
  other.fd_ = -1;
  other.ownsFd_ = false;
}

Root& Root::operator=(Root&& other) noexcept {
  if (this != &other) {
    if (ownsFd_) ::close(fd_);
    memcpy(path_, other.path_, other.length_ + 1);
    length_ = other.length_;
    fd_ = other.fd_;
    ownsFd_ = other.ownsFd_;
    resolvedByName_ = other.resolvedByName_;
    tooLong_ = other.tooLong_;
    other.fd_ = -1;
    other.ownsFd_ = false;
  }
  return *this;
}

bool Root::bind() noexcept {
  if (fd_ >= 0) return true;
  if (tooLong_) {
    errno = ENAMETOOLONG;
    return false;
  }
  const char* path = length_ > 0 ? path_ : "/";
  constexpr int kFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
  int fd = -1;
  if (resolvedByName_) {
    // An earlier step took the root's path to be free of links: a link
    // there now is another handset.
    fd = openat2(AT_FDCWD, path, kFlags, 0, kFollowingNoLink);
    if (fd < 0 && errno == ELOOP) errno = EXDEV;
  } else {
    fd = ::open(path, kFlags);
  }
  if (fd < 0) return false;
  fd_ = fd;
  ownsFd_ = true;
  return true;
}

int Root::openByName(const char* devicePath, int flags, mode_t mode) noexcept {
  if (climbs(devicePath)) return kResolveBeneath;
  char host[kPathMax];
  const size_t length = strlen(devicePath);
  if (length_ + length >= sizeof host) return kResolveBeneath;
  memcpy(host, path_, length_);
  memcpy(host + length_, devicePath, length + 1);
  const int fd = openat2(AT_FDCWD, host, flags, mode, kFollowingNoLink);
  if (fd >= 0) {
    resolvedByName_ = true;
    return fd;
  }
  return errno == ELOOP || errno == ENOSYS ? kResolveBeneath : -1;
}

int Root::open(const char* devicePath, int flags, mode_t mode) noexcept {
  if (devicePath == nullptr) {
    errno = EFAULT;
    return -1;
  }
  if (devicePath[0] != '/') {
    errno = EINVAL;
    return -1;
  }
  if (tooLong_) {
    errno = ENAMETOOLONG;
    return -1;
  }
  if (fd_ < 0) {
    const int fd = openByName(devicePath, flags, mode);
    if (fd != kResolveBeneath) return fd;
  }
  if (!bind()) return -1;
  return openBeneath(fd_, relativeOf(devicePath), flags, mode);
}

OutsideNode outsideNodeOf(const struct stat& status) noexcept {
  if (!S_ISCHR(status.st_mode)) return OutsideNode::kRefused;
  const unsigned number = major(status.st_rdev);
  const unsigned minorNumber = minor(status.st_rdev);
  if (number == MEM_MAJOR) {
    const bool allowed = minorNumber == kNullMinor || minorNumber == kZeroMinor || minorNumber == kFullMinor ||
                         minorNumber == kUrandomMinor;
    return allowed ? OutsideNode::kDevice : OutsideNode::kRefused;
  }
  if (number == INPUT_MAJOR) {
    const bool event = (minorNumber >= kEventMinorFirst && minorNumber < kEventMinorFirst + kEventMinorsFixed) ||
                       minorNumber >= kInputDynamicMinorFirst;
    return event ? OutsideNode::kDevice : OutsideNode::kRefused;
  }
  if (number >= UNIX98_PTY_SLAVE_MAJOR && number < UNIX98_PTY_SLAVE_MAJOR + UNIX98_PTY_MAJOR_COUNT) {
    return OutsideNode::kTerminal;
  }
  return OutsideNode::kRefused;
}

int Root::openNode(const char* devicePath, int flags, mode_t mode, bool& realDevice,
                   ServedTerminal served) noexcept {
  realDevice = false;
  const int fd = open(devicePath, flags, mode);
  if (fd >= 0 || errno != EXDEV || fd_ < 0) return fd;
  // Found once and looked at without opening it (an outside FIFO would
  // block, an outside file would be truncated, a terminal's open could
  // make it the caller's): only an allowed device is opened, and through
  // the descriptor looked at, so that it is the node judged.
  const unique_fd probe(::openat(fd_, relativeOf(devicePath), O_PATH | O_CLOEXEC));
  struct stat status;
  if (!probe.ok() || ::fstat(probe.get(), &status) != 0) {
    errno = EXDEV;
    return -1;
  }
  switch (outsideNodeOf(status)) {
    case OutsideNode::kDevice:
      break;
    case OutsideNode::kTerminal:
      if (served == nullptr || !served(*this, status.st_rdev)) {
        errno = ENXIO;
        return -1;
      }
      break;
    case OutsideNode::kRefused:
      errno = EXDEV;
      return -1;
  }
  OwnDescriptorName reopen;
  snprintf(reopen, sizeof reopen, "%s%d", kOwnDescriptors, probe.get());
  // Never made the caller's controlling terminal.
  const int device = ::open(reopen, (flags & ~(O_CREAT | O_EXCL | O_NOFOLLOW)) | O_NOCTTY);
  realDevice = device >= 0;
  return device;
}

int Root::openFolder(const char* devicePath, bool create) noexcept {
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  const int fd = open(devicePath, kFlags);
  if (fd >= 0 || !create || errno != ENOENT) return fd;
  char folder[kPathMax];
  const char* name = nullptr;
  if (!splitLast(devicePath, folder, name)) return -1;
  const unique_fd parent(openFolder(folder, true));
  if (!parent.ok()) return -1;
  if (::mkdirat(parent.get(), name, 0755) != 0 && errno != EEXIST) return -1;
  return open(devicePath, kFlags);
}

SimFiles Root::simFiles(std::initializer_list<std::string_view> simPaths) noexcept {
  if (tooLong_) return SimFiles::kNone;
  if (fd_ < 0) {
    if (const std::optional<bool> found = simFilesExist(path(), simPaths)) {
      return *found ? SimFiles::kMaybe : SimFiles::kNone;
    }
  }
  struct stat status;
  int result = -1;
  if (fd_ >= 0) {
    result = ::fstatat(fd_, relativeOf(kSimFolder), &status, AT_SYMLINK_NOFOLLOW);
  } else {
    char host[kPathMax];
    if (snprintf(host, sizeof host, "%s%s", path_, kSimFolder) >= static_cast<int>(sizeof host)) {
      return SimFiles::kNone;
    }
    result = ::lstat(host, &status);
  }
  if (result != 0) return errno == ENOENT || errno == ENOTDIR ? SimFiles::kNone : SimFiles::kMaybe;
  if (S_ISLNK(status.st_mode)) return SimFiles::kMaybe;  // each look-up then resolves it inside the root
  if (!S_ISDIR(status.st_mode)) return SimFiles::kNone;
  // "." and ".." of its own, and one ".." for each folder in it; a file
  // system that does not count them (btrfs gives 1) is looked at file by
  // file.
  return status.st_nlink == 2 ? SimFiles::kNone : SimFiles::kMaybe;
}

int openRegularFile(Root& root, const char* devicePath) noexcept {
  unique_fd fd(root.open(devicePath, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  struct stat status;
  if (!fd.ok() || ::fstat(fd.get(), &status) != 0) return -1;
  if (!S_ISREG(status.st_mode)) {
    errno = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
    return -1;
  }
  return fd.release();
}

bool isUnsharedRegular(int fd) noexcept {
  struct stat status;
  if (::fstat(fd, &status) != 0) return false;
  if (!S_ISREG(status.st_mode)) {
    errno = EINVAL;
    return false;
  }
  if (status.st_nlink > 1) {
    errno = EMLINK;
    return false;
  }
  return true;
}

int openInPlace(Root& root, const char* devicePath, int flags) noexcept {
  unique_fd fd(root.open(devicePath, flags | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.ok() || !isUnsharedRegular(fd.get())) return -1;
  return fd.release();
}

bool splitLast(const char* devicePath, char (&folder)[kPathMax], const char*& name) noexcept {
  const char* slash = devicePath != nullptr ? strrchr(devicePath, '/') : nullptr;
  const size_t length = slash != nullptr ? static_cast<size_t>(slash - devicePath) : 0;
  if (slash == nullptr || slash[1] == '\0' || length >= sizeof folder) {
    errno = EINVAL;
    return false;
  }
  if (length == 0) {
    folder[0] = '/';
    folder[1] = '\0';
  } else {
    memcpy(folder, devicePath, length);
    folder[length] = '\0';
  }
  name = slash + 1;
  return true;
}

}  // namespace orvalex::hostroot
