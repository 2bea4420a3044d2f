#include "host_file.h"

#include <android-base/macros.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvalex::hostfile {

using android::base::unique_fd;

namespace {

constexpr size_t kReadChunkSize = 16384;

}  // namespace

int openRegularFile(const char* path) {
  unique_fd fd(::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.ok()) return -1;
  struct stat status;
  if (::fstat(fd.get(), &status) != 0) return -1;
  if (!S_ISREG(status.st_mode)) {
    errno = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
    return -1;
  }
  return fd.release();
}

bool readWholeFile(const std::string& path, std::string& text) {
  const unique_fd fd(openRegularFile(path.c_str()));
  if (!fd.ok()) return false;
  text.clear();
  char chunk[kReadChunkSize];
  ssize_t got;
  while ((got = TEMP_FAILURE_RETRY(::read(fd.get(), chunk, sizeof chunk))) > 0) {
    text.append(chunk, static_cast<size_t>(got));
  }
  return got == 0;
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
  if (slash != std::string::npos && slash > 0 && !makeFolders(path.substr(0, slash))) return false;
  return ::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
}

std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool syncFolderOf(const std::string& path) {
  const unique_fd folder(::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return folder.ok() && ::fsync(folder.get()) == 0;
}

bool replaceFile(const std::string& path, const std::string& temporary, const std::string& text,
                 mode_t mode) {
  struct stat status;
  if (::stat(path.c_str(), &status) == 0) mode = status.st_mode & 07777;
  {
    const unique_fd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
    if (!fd.ok()) return false;
    if (!writeAll(fd.get(), text.data(), text.size()) || ::fsync(fd.get()) != 0) {
      const int error = errno;
      ::unlink(temporary.c_str());
      errno = error;
      return false;
    }
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    errno = error;
    return false;
  }
  return syncFolderOf(path);
}

}  // namespace orvalex::hostfile
