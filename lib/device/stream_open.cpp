#include "device/stream_open.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvalex::device {

namespace {

// The open(2) flags of an fopen mode; false for a mode fopen refuses.
bool openFlagsOf(const char* mode, int& flags) {
  if (mode == nullptr) return false;
  switch (mode[0]) {
    case 'r':
      flags = O_RDONLY;
      break;
    case 'w':
      flags = O_WRONLY | O_CREAT | O_TRUNC;
      break;
    case 'a':
      flags = O_WRONLY | O_CREAT | O_APPEND;
      break;
    default:
      return false;
  }
  for (const char* next = mode + 1; *next != '\0'; ++next) {
    if (*next == '+') flags = (flags & ~O_ACCMODE) | O_RDWR;
  }
  return true;
}

}  // namespace

bool finishOpenWithoutWaiting(int fd, int flags) {
  // Only the open must not wait. A FIFO stays nonblocking as well: a peer
  // that holds it and sends nothing (or reads nothing) must not hold the
  // caller either. The flags are the ones the file was opened with, so no
  // F_GETFL is needed: F_SETFL takes only the status flags among them.
  struct stat status;
  if (::fstat(fd, &status) != 0) return false;
  if (S_ISFIFO(status.st_mode) || S_ISREG(status.st_mode) || S_ISDIR(status.st_mode)) return true;
  return ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

FILE* openStreamWithoutWaiting(const char* path, const char* mode) {
  constexpr mode_t kNewFileMode = 0666;  // as fopen creates, less the umask
  int flags = 0;
  if (path == nullptr || !openFlagsOf(mode, flags)) {
    errno = path == nullptr ? EFAULT : EINVAL;
    return nullptr;
  }
  flags |= O_NONBLOCK | O_CLOEXEC;
  const int fd = ::open(path, flags, kNewFileMode);
  if (fd < 0) return nullptr;
  if (!finishOpenWithoutWaiting(fd, flags)) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return nullptr;
  }
  FILE* stream = ::fdopen(fd, mode);
  if (stream == nullptr) {
    const int error = errno;
    ::close(fd);
    errno = error;
  }
  return stream;
}

}  // namespace orvalex::device
