// SPDX-License-Identifier: Apache-2.0
// Owners of the handles the library opens through the device seam, so that
// "closed on every path" holds by construction.
#pragma once

#include <android-base/unique_fd.h>
#include <dirent.h>
#include <stdio.h>

#include <memory>

#include "device/device_seam.h"

namespace orvalex::device {

// Closes as the platform's own unique_fd does, after the seam has forgotten
// what it recorded of the descriptor. Where the platform closer takes part
// in fdsan (bionic: Tag, and Close with the owner's address), this one
// forwards both, so that a double close or a close of another owner's
// descriptor is caught on the handset as for the platform's unique_fd;
// elsewhere it has only Close(fd). unique_fd_impl picks whichever exists.
template <typename PlatformCloser>
struct SeamFdCloserOver {
  template <typename P = PlatformCloser>
  static auto Tag(int fd, void* old_addr, void* new_addr) -> decltype(P::Tag(fd, old_addr, new_addr)) {
    return P::Tag(fd, old_addr, new_addr);
  }
  template <typename P = PlatformCloser>
  static auto Close(int fd, void* addr) -> decltype(P::Close(fd, addr)) {
    return P::Close(releasePath(fd), addr);
  }
  template <typename P = PlatformCloser>
  static auto Close(int fd) -> decltype(P::Close(fd)) {
    return P::Close(releasePath(fd));
  }
};
using SeamFdCloser = SeamFdCloserOver<android::base::DefaultCloser>;

// A descriptor that openPath returned. To hand it on to an owner that closes
// it itself: releasePath(fd.release()).
using UniqueFd = android::base::unique_fd_impl<SeamFdCloser>;

// libbase has no owner of a FILE* or a DIR*: these are the standard
// library's, with the C library's closers.
struct FileCloser {
  void operator()(FILE* file) const noexcept { ::fclose(file); }
};
struct DirCloser {
  void operator()(DIR* dir) const noexcept { ::closedir(dir); }
};

// A stream that openStream returned.
using UniqueFile = std::unique_ptr<FILE, FileCloser>;

// A directory that openDirectory returned.
using UniqueDir = std::unique_ptr<DIR, DirCloser>;

}  // namespace orvalex::device
