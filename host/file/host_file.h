// File helpers of the host tools (the platform stand-ins and the simulated
// devices): whole-file reads and writes, and the atomic replace that every
// stored state of the simulated handset uses. Descriptors are held by
// android::base::unique_fd.
#pragma once

#include <android-base/unique_fd.h>
#include <sys/types.h>

#include <string>

namespace orvalex::hostfile {

// Opens the regular file at `path` for reading, without waiting (a FIFO in
// its place would block the open, a link to /dev/zero would never end): a
// descriptor the caller owns, or -1 with errno when it does not open or is
// not a regular file (EISDIR, EINVAL).
int openRegularFile(const char* path);

// libbase's ReadFdToString and WriteFully do what the next two do, but live
// in libbase.so, which the arm32 build does not link (docs/design.md).

// Reads the whole regular file at `path` into `text`; false with errno when
// it does not open, is not a regular file (EISDIR, EINVAL) or a read fails.
bool readWholeFile(const std::string& path, std::string& text);

// Writes all of `size` bytes, resuming after signals; false with errno.
bool writeAll(int fd, const void* bytes, size_t size);

// Makes `path` and its missing parent folders (mode 0755); false with errno.
bool makeFolders(const std::string& path);

// Syncs the folder that holds `path`, so that a rename into it is durable.
bool syncFolderOf(const std::string& path);

// Replaces the file at `path` with `text` so that, whatever moment the
// process dies at, the file holds the old text or the new one: the text goes
// to `temporary` (on the same file system), is synced and renamed over
// `path`, and the folder is synced. The new file keeps the old one's mode,
// or gets `mode` when there was none. False with errno.
bool replaceFile(const std::string& path, const std::string& temporary, const std::string& text,
                 mode_t mode = 0644);

// The folder part of a path ("." when it has none).
std::string folderOf(const std::string& path);

}  // namespace orvalex::hostfile
