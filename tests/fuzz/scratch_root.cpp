// SPDX-License-Identifier: Apache-2.0
#include "tests/fuzz/scratch_root.h"

#include <errno.h>
#include <fcntl.h>
#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/file/host_file.h"

namespace orvalex::fuzz {

namespace {

// An empty TMPDIR counts as unset; otherwise it wins even where /dev/shm is usable.
std::string scratchSpace() {
  const char* tmp = getenv("TMPDIR");
  if (tmp != nullptr && tmp[0] != '\0') return tmp;
  struct stat status;
  // A memory file system: the stand-ins sync every write, and syncs there
  // cost nothing.
  if (stat("/dev/shm", &status) == 0 && S_ISDIR(status.st_mode) && access("/dev/shm", W_OK) == 0) {
    return "/dev/shm";
  }
  return "/tmp";
}

// A nonzero result from here ends the nftw walk, leaving the remaining entries in place.
int removeEntry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

}  // namespace

ScratchRoot::ScratchRoot() {
  std::string pattern = scratchSpace() + "/orvalex-fuzz-XXXXXX";
  // mkdtemp writes the unique name over the X's in place, so path_ is copied from pattern only
  // afterwards.
  if (mkdtemp(pattern.data()) == nullptr) fail("cannot make the scratch root", strerror(errno));
  path_ = pattern;
  // The variable is process-wide and overwritten, so a second ScratchRoot would redirect lookups
  // to itself.
  setenv("ORVALEX_DEVICE_ROOT", path_.c_str(), 1);
}

// FTW_DEPTH visits a folder after its contents, since remove fails on a non-empty one; FTW_PHYS
// removes links without following them.
ScratchRoot::~ScratchRoot() { nftw(path_.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS); }

// Plain joining: devicePath needs its leading slash, or the result lands beside the root.
std::string ScratchRoot::host(std::string_view devicePath) const { return path_ + std::string(devicePath); }

void ScratchRoot::write(std::string_view devicePath, std::string_view bytes) const {
  const std::string path = host(devicePath);
  if (!hostfile::makeFolders(hostfile::folderOf(path))) fail("cannot make the folders of", path);
  // O_TRUNC keeps a longer file from an earlier input from leaving its tail behind.
  const android::base::unique_fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!fd.ok() || !hostfile::writeAll(fd.get(), bytes.data(), bytes.size())) fail("cannot write", path);
}

bool ScratchRoot::read(std::string_view devicePath, std::string& bytes) const {
  return hostfile::readWholeFile(host(devicePath), bytes);
}

// The result is ignored, so removing an absent file is fine.
void ScratchRoot::remove(std::string_view devicePath) const { ::unlink(host(devicePath).c_str()); }

}  // namespace orvalex::fuzz
