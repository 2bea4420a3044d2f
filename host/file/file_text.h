// SPDX-License-Identifier: Apache-2.0
// The text of a file of the simulated handset (an emulated node, a stored
// record), read through a descriptor already open: one read for a small
// file, with no look at the file itself.
//
// A first read of one page at the file's start that gives more than
// nothing and less than the page is a regular file read whole: whatever
// else a descriptor may lead to refuses a read at an offset (a FIFO, a
// terminal, an input device, a folder) or gives nothing or all it was
// asked (/dev/null, /dev/zero). Any other answer is judged by fstat. A
// read within one page is whole because the writers of the simulated
// handset never change a file in part: they rename a new file over it
// (and the NV image's writer empties the one it replaced, whole, in one
// call). One page, too, so that the buffer is a small allocation, which
// costs no system call.
#pragma once

#include <stddef.h>
#include <sys/stat.h>

#include <memory>
#include <string_view>

namespace orvalex::hostfile {

// The bytes the first read asks for: one page.
inline constexpr size_t kFirstReadSize = 4096;

// What a file held when it was read.
struct FileText {
  // False when the descriptor leads to no regular file (a device, a FIFO,
  // a folder): nothing was read.
  bool regular = true;
  // The errno of a read of a regular file that failed, else 0.
  int error = 0;
  // Whether `status` holds what fstat said of the file; it does whenever
  // the read alone could not tell that it was a regular file read whole.
  bool looked = false;
  struct stat status = {};
  // The bytes read, followed by a '\n' that is not theirs, so that a
  // parser walking lines needs no other bound.
  std::unique_ptr<char[]> bytes;
  size_t size = 0;

  std::string_view view() const { return std::string_view(bytes.get(), size); }
  // The file's length: what was read, or what fstat said.
  size_t length() const { return looked ? static_cast<size_t>(status.st_size) : size; }
  // A regular file that no name links any more: replaced since it was
  // opened (as far as the read had to look).
  bool replaced() const { return looked && status.st_nlink == 0; }
};

// Reads the whole file open at `fd`, from its start.
FileText readText(int fd);

// The same after fstat has been asked already: `status` is what it said.
FileText readText(int fd, const struct stat& status);

// Reads at most the first kFirstReadSize bytes: `length()` tells whether
// that was the whole file.
FileText readStart(int fd);

}  // namespace orvalex::hostfile
