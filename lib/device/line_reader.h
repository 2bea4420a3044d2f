// SPDX-License-Identifier: Apache-2.0
// Line reads of kernel and device text files through a descriptor: a
// buffer-full per read(2), lines taken whole from the buffer, never a byte
// or a lock at a time as a stdio stream takes them.
#pragma once

#include <android-base/unique_fd.h>
#include <stddef.h>

#include <string_view>

namespace orvalex::device {

// Opens a device text file for reading through the device seam, close-on-
// exec, as openPathWithoutWaiting (device/stream_open.h) opens: the open
// never waits, and neither do the reads of a FIFO (one with nothing to read
// fails, with EAGAIN); reads of any other file wait as usual. -1 with errno
// on failure; close it with closePath (UniqueFd does).
int openForReading(const char* path);

// A file that has given this many bytes is looked at once: a regular file
// is finite and is read on to its end, so its answers are its own; anything
// else (a device such as /dev/zero in a kernel file's place, a FIFO whose
// peer never stops) may never end, and its data ends there. No kernel text
// file the library reads comes near it.
inline constexpr size_t kEndlessAfter = size_t{1} << 20;

// How one bounded line read ended.
enum class LineEnd {
  kNothing,    // nothing was read: the end of the data, or a read error
  kNewline,    // the text ends with the line's newline
  kFull,       // the buffer filled before a newline
  kEndOfData,  // the data ended before a newline: the file's last line
};

class LineReader {
 public:
  // Reads through `fd`, which the caller keeps and closes.
  explicit LineReader(android::base::borrowed_fd fd) noexcept : fd_(fd) {}
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // One bounded line read, as fgets(3) takes it: the bytes up to and
  // including the next newline, never more than size - 1 of them, zero
  // bytes included, and a NUL after them. With kNothing the buffer's bytes
  // are not to be used.
  LineEnd readLine(char* out, size_t size) noexcept;

  // The buffered bytes up to and including the next newline, at most `max`
  // of them, read from the file when none are buffered; consumed. Empty at
  // the end of the data or on a read error. A file that is no regular file
  // ends after kEndlessAfter bytes, as if its data ended there.
  std::string_view take(size_t max) noexcept;

 private:
  // Reads the next buffer-full; false when nothing came.
  bool fill() noexcept;

  static constexpr size_t kBufferSize = 4096;  // a page, as a kernel file reads
  android::base::borrowed_fd fd_;
  bool failed_ = false;   // a read failed with an error other than EAGAIN
  bool endless_ = false;  // kEndlessAfter bytes came from no regular file: its data has ended
  size_t taken_ = 0;      // bytes read from the file, counted up to kEndlessAfter (then looked at)
  size_t begin_ = 0;
  size_t end_ = 0;
  char buffer_[kBufferSize];
};

}  // namespace orvalex::device
