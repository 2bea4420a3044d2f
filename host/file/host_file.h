// SPDX-License-Identifier: Apache-2.0
// File helpers of the host tools (the platform stand-ins and the simulated
// devices): whole-file reads and writes, the atomic replace that every
// stored state of the simulated handset uses, and the sweep of dead
// writers' staged files. Descriptors are held by android::base::unique_fd.
#pragma once

#include <android-base/unique_fd.h>
#include <sys/types.h>

#include <string>
#include <string_view>

namespace orvalex::hostfile {

// libbase's ReadFdToString and WriteFully do what readAllFrom and writeAll
// do, but live in libbase.so, which the arm32 build does not link
// (docs/platform.md).

// Reads the whole regular file at `path` into `text`, opened without
// waiting (a FIFO in its place would block the open); false with errno
// when it does not open, is not a regular file (EISDIR, EINVAL) or a read
// fails.
bool readWholeFile(const std::string& path, std::string& text);

// Writes all of `size` bytes, resuming after signals; false with errno.
bool writeAll(int fd, const void* bytes, size_t size);

// Makes `path` and its missing parent folders (mode 0755); false with errno.
bool makeFolders(const std::string& path);

// The folder part of a path ("." when it has none).
std::string folderOf(const std::string& path);

// Reads the whole file open at `fd`, from its start, into `text`; false
// with errno when a read fails.
bool readAllFrom(int fd, std::string& text);

// Replaces the file `name` in the folder open at `folder` with `text` so
// that, whatever moment the process dies at, the file holds the old text or
// the new one: `text` goes to the file `staged` in the folder open at
// `staging` (the same file system), is synced and renamed over `name`, and
// the folder is synced. The folders are found inside the device root
// (host_root.h). Neither name is followed if it
// is a link: the rename replaces the link itself. The new file keeps the
// old one's mode, or gets `mode`. A step that fails removes the staged
// file. False with errno.
bool replaceAt(int folder, const char* name, int staging, const char* staged, std::string_view text,
               mode_t mode = 0644);

// Creates the staged file `staged` in the folder open at `staging`, for
// writing, always a new file: a file already there under that name (left
// by a writer that failed, or a hard link to a file elsewhere, which a
// write in place would change) is removed first, never opened. -1 with
// errno.
int createStaged(int staging, const char* staged, mode_t mode);

// The name of a staged file of this writer: PREFIX-PID-TID.
std::string stagedName(std::string_view prefix);

// The parts of a staged file's name, exactly PREFIX-PID-TID with PID and
// TID in decimal digits; false for any other name.
bool splitStagedName(std::string_view name, std::string_view& prefix, pid_t& pid);

// Removes, from the folder open at `folder`, the staged files of writers
// that died before they renamed theirs: the entries whose name is a
// staged name (above) with a prefix that `isPrefix` takes, and whose
// process is gone. Nothing else in the folder is touched.
void removeStagedFilesOfDeadWriters(int folder, bool (*isPrefix)(std::string_view prefix));

}  // namespace orvalex::hostfile
