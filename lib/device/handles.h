// Owners of the handles the library opens through the device seam. Each
// closes what it holds when it goes out of scope, so that "closed on every
// path" holds by construction; release() hands a descriptor on to a new
// owner.
#pragma once

#include <dirent.h>
#include <stdio.h>

#include "device/device_seam.h"

namespace orvalex::device {

// A descriptor that openPath returned.
class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) noexcept : fd_(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const noexcept { return fd_; }
  bool valid() const noexcept { return fd_ >= 0; }

  // Gives the descriptor up without closing it.
  int release() noexcept {
    const int fd = fd_;
    fd_ = -1;
    return releasePath(fd);
  }

  void reset(int fd = -1) noexcept {
    if (fd_ >= 0) closePath(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// A stream that openStream returned.
class UniqueFile {
 public:
  explicit UniqueFile(FILE* file = nullptr) noexcept : file_(file) {}
  ~UniqueFile() {
    if (file_ != nullptr) ::fclose(file_);
  }
  UniqueFile(const UniqueFile&) = delete;
  UniqueFile& operator=(const UniqueFile&) = delete;

  FILE* get() const noexcept { return file_; }
  bool valid() const noexcept { return file_ != nullptr; }

 private:
  FILE* file_;
};

// A directory that openDirectory returned.
class UniqueDir {
 public:
  explicit UniqueDir(DIR* dir = nullptr) noexcept : dir_(dir) {}
  ~UniqueDir() {
    if (dir_ != nullptr) ::closedir(dir_);
  }
  UniqueDir(const UniqueDir&) = delete;
  UniqueDir& operator=(const UniqueDir&) = delete;

  DIR* get() const noexcept { return dir_; }
  bool valid() const noexcept { return dir_ != nullptr; }

 private:
  DIR* dir_;
};

}  // namespace orvalex::device
