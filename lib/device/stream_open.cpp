#include "device/stream_open.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "device/device_seam.h"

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

// Reads and writes of files and devices wait as usual; only the open must
// not. A FIFO stays nonblocking: a peer that holds it and sends nothing
// (or reads nothing) must not hold the caller either. False with errno when
// the descriptor's flags cannot be read or set.
bool waitUnlessFifo(int fd) {
  struct stat status;
  const int statusFlags = ::fcntl(fd, F_GETFL);
  if (statusFlags < 0) return false;
  const bool fifo = ::fstat(fd, &status) == 0 && S_ISFIFO(status.st_mode);
  return fifo || ::fcntl(fd, F_SETFL, statusFlags & ~O_NONBLOCK) == 0;
}

}  // namespace

FILE* openStreamWithoutWaiting(const char* path, const char* mode, OpenFunction openDescriptor) {
  constexpr mode_t kNewFileMode = 0666;  // as fopen creates, less the umask
  int flags = 0;
  if (path == nullptr || !openFlagsOf(mode, flags)) {
    errno = path == nullptr ? EFAULT : EINVAL;
    return nullptr;
  }
  const int openFlags = flags | O_NONBLOCK | O_CLOEXEC;
  const int fd = openDescriptor != nullptr ? openDescriptor(path, openFlags, kNewFileMode)
                                           : ::open(path, openFlags, kNewFileMode);
  if (fd < 0) return nullptr;
  if (!waitUnlessFifo(fd)) {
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

int openPathWithoutWaiting(const char* path, int flags) {
  const int fd = openPath(path, flags | O_NONBLOCK);
  if (fd < 0 || waitUnlessFifo(fd)) return fd;
  const int error = errno;
  closePath(fd);
  errno = error;
  return -1;
}

}  // namespace orvalex::device
