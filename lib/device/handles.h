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

// Closes through the seam, which forgets what it recorded of the descriptor.
struct SeamFdCloser {
  static void Close(int fd) { closePath(fd); }
};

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
