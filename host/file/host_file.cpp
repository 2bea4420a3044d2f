// SPDX-License-Identifier: Apache-2.0
#include "host/file/host_file.h"

#include <android-base/macros.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdint.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <memory>

namespace orvalex::hostfile {

using android::base::unique_fd;

namespace {

// One chunk of this size sits on the stack of readAllFrom; a longer file takes several reads.
constexpr size_t kReadChunkSize = 16384;

}  // namespace

bool readWholeFile(const std::string& path, std::string& text) {
  const unique_fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  struct stat status;
  if (!fd.ok() || ::fstat(fd.get(), &status) != 0) return false;
  if (!S_ISREG(status.st_mode)) {
    errno = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
    return false;
  }
  return readAllFrom(fd.get(), text);
}

bool writeAll(int fd, const void* bytes, size_t size) {
  const char* at = static_cast<const char*>(bytes);
  while (size > 0) {
    const ssize_t put = TEMP_FAILURE_RETRY(::write(fd, at, size));
    if (put < 0) return false;
    at += put;
    size -= static_cast<size_t>(put);
  }
  return true;
}

bool makeFolders(const std::string& path) {
  if (path.empty()) return true;
  struct stat status;
  if (::stat(path.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) return true;
    errno = ENOTDIR;
    return false;
  }
  const size_t slash = path.find_last_of('/');
  // With only "/a" there, "/a/b/c" first recurses for "/a/b", which finds "/a" and is made, and
  // then "c" is made in it. A slash at index 0 ends the recursion, as the root needs no making.
  if (slash != std::string::npos && slash > 0 && !makeFolders(path.substr(0, slash))) return false;
  // Another process may make the folder between the stat and this call, so EEXIST counts as
  // success.
  return ::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
}

std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool readAllFrom(int fd, std::string& text) {
  text.clear();
  char chunk[kReadChunkSize];
  for (off_t offset = 0;;) {
    // The explicit offset reads from the start wherever the descriptor's own position is, and
    // leaves that position alone.
    const ssize_t got = TEMP_FAILURE_RETRY(::pread(fd, chunk, sizeof chunk, offset));
    // Only a read of 0 bytes ends the file; a short one just moves the offset on. After a failure
    // `text` keeps what was read before it.
    if (got <= 0) return got == 0;
    text.append(chunk, static_cast<size_t>(got));
    offset += got;
  }
}

bool replaceAt(int folder, const char* name, int staging, const char* staged, std::string_view text,
               mode_t mode) {
  struct stat status;
  if (::fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISLNK(status.st_mode)) {
    mode = status.st_mode & 07777;
  }
  const auto abandon = [&] {
    // The unlink may set errno itself, and the caller needs that of the step that failed.
    const int error = errno;
    ::unlinkat(staging, staged, 0);
    errno = error;
    return false;
  };
  {
    const unique_fd fd(createStaged(staging, staged, mode));
    if (!fd.ok()) return false;
    // Synced before the rename: otherwise a power loss could leave `name` leading to a file whose
    // bytes never reached the disk.
    if (!writeAll(fd.get(), text.data(), text.size()) || ::fsync(fd.get()) != 0) return abandon();
  }
  if (::renameat(staging, staged, folder, name) != 0) return abandon();
  // False here comes after the rename: `name` already holds the new text, though the change of
  // name may not survive a power loss.
  return ::fsync(folder) == 0;
}

int createStaged(int staging, const char* staged, mode_t mode) {
  constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  const int fd = ::openat(staging, staged, kFlags, mode);
  if (fd >= 0 || errno != EEXIST) return fd;
  // ENOENT means that the old file went meanwhile, which serves as well. Creation is tried once
  // more only, so a second EEXIST goes to the caller.
  if (::unlinkat(staging, staged, 0) != 0 && errno != ENOENT) return -1;
  return ::openat(staging, staged, kFlags, mode);
}

std::string stagedName(std::string_view prefix) {
  return std::string(prefix) + "-" + std::to_string(getpid()) + "-" +
         std::to_string(static_cast<long>(::syscall(SYS_gettid)));
}

namespace {

// The decimal number that ends `text` (digits only, at least one), and
// what is before it.
bool splitTrailingNumber(std::string_view& text, long long& number) {
  size_t start = text.size();
  while (start > 0 && text[start - 1] >= '0' && text[start - 1] <= '9') --start;
  const size_t digits = text.size() - start;
  // 18 digits always fit a long long; 19 might overflow it.
  if (digits == 0 || digits > 18) return false;
  number = 0;
  for (size_t i = start; i < text.size(); ++i) number = number * 10 + (text[i] - '0');
  text = text.substr(0, start);
  return true;
}

}  // namespace

// Parsed from the back, since a prefix may itself hold '-' or digits: "a-1-120-123" gives thread
// 123, process 120 and prefix "a-1".
bool splitStagedName(std::string_view name, std::string_view& prefix, pid_t& pid) {
  long long thread = 0;
  long long process = 0;
  if (!splitTrailingNumber(name, thread) || name.empty() || name.back() != '-') return false;
  name.remove_suffix(1);
  if (!splitTrailingNumber(name, process) || name.size() < 2 || name.back() != '-') return false;
  name.remove_suffix(1);
  // kill takes 0 or a negative number for a process group, so neither may pass as a writer.
  if (process <= 0 || process > static_cast<long long>(INT32_MAX)) return false;
  prefix = name;
  pid = static_cast<pid_t>(process);
  return true;
}

void removeStagedFilesOfDeadWriters(int folder, bool (*isPrefix)(std::string_view prefix)) {
  // A listing of its own: fdopendir takes the descriptor it is given.
  const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return;
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(listing), ::closedir);
  if (dir == nullptr) {
    ::close(listing);
    return;
  }
  while (const dirent* entry = ::readdir(dir.get())) {
    std::string_view prefix;
    pid_t writer = 0;
    if (!splitStagedName(entry->d_name, prefix, writer) || !isPrefix(prefix)) continue;
    // Signal 0 only asks whether the process exists. EPERM means a live process of another user,
    // so its file stays.
    if (::kill(writer, 0) != 0 && errno == ESRCH) ::unlinkat(folder, entry->d_name, 0);
  }
}

}  // namespace orvalex::hostfile
