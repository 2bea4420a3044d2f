// SPDX-License-Identifier: Apache-2.0
#include "device/stream_open.h"

#include <android-base/unique_fd.h>
#include <errno.h>
#include <fcntl.h>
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
// (or reads nothing) must not hold the caller either. A FIFO is told by
// F_GETPIPE_SZ, which only a pipe answers: an fstat would read the file's
// times, and a write after that read must then stamp the file anew, which
// costs more than the write. `flags` are those the file was opened with, so
// no F_GETFL is needed (F_SETFL takes only the status flags among them).
// False with errno when the flags cannot be set.
bool waitUnlessFifo(android::base::borrowed_fd fd, int flags) {
  return ::fcntl(fd.get(), F_GETPIPE_SZ) >= 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) == 0;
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
  if (!waitUnlessFifo(fd, openFlags)) {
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
  flags |= O_NONBLOCK;
  const int fd = openPath(path, flags);
  if (fd < 0 || waitUnlessFifo(fd, flags)) return fd;
  const int error = errno;
  closePath(fd);
  errno = error;
  return -1;
}

}  // namespace orvalex::device
