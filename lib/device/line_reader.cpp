// SPDX-License-Identifier: Apache-2.0
#include "device/line_reader.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "device/stream_open.h"

namespace orvalex::device {

int openForReading(const char* path) { return openPathWithoutWaiting(path, O_RDONLY | O_CLOEXEC); }

bool LineReader::fill() noexcept {
  begin_ = end_ = 0;
  if (endless_) return false;
  for (;;) {
    const ssize_t got = ::read(fd_.get(), buffer_, sizeof buffer_);
    if (got > 0) {
      end_ = static_cast<size_t>(got);
      if (taken_ < kEndlessAfter) {
        taken_ += end_;
        if (taken_ >= kEndlessAfter) {
          struct stat status;
          endless_ = ::fstat(fd_.get(), &status) != 0 || !S_ISREG(status.st_mode);
        }
      }
      return true;
    }
    if (got < 0 && errno == EINTR) continue;
    // As fgets(3) has it: a silent FIFO (EAGAIN) keeps what was read of the
    // line so far, any other error loses it.
    if (got < 0 && errno != EAGAIN) failed_ = true;
    return false;
  }
}

// The view points into buffer_ and the next fill overwrites it, so readLine copies each piece
// before asking for another.
std::string_view LineReader::take(size_t max) noexcept {
  if (max == 0 || (begin_ == end_ && !fill())) return {};
  const char* at = buffer_ + begin_;
  size_t count = end_ - begin_ < max ? end_ - begin_ : max;
  if (const void* newline = memchr(at, '\n', count)) {
    count = static_cast<size_t>(static_cast<const char*>(newline) - at) + 1;
  }
  begin_ += count;
  return {at, count};
}

LineEnd LineReader::readLine(char* out, size_t size) noexcept {
  if (size == 0) return LineEnd::kNothing;
  size_t length = 0;
  failed_ = false;
  for (;;) {
    const std::string_view piece = take(size - 1 - length);
    if (!piece.empty()) memcpy(out + length, piece.data(), piece.size());
    length += piece.size();
    out[length] = '\0';
    if (!piece.empty() && piece.back() == '\n') return LineEnd::kNewline;
    // With size 8, "abcdefghij\n" gives "abcdefg" and kFull, then "hij\n" and kNewline on the next
    // call. Size 1 leaves no room for text, so it gives kNothing without a read.
    if (length == size - 1) return length == 0 ? LineEnd::kNothing : LineEnd::kFull;
    if (piece.empty()) return length == 0 || failed_ ? LineEnd::kNothing : LineEnd::kEndOfData;
  }
}

}  // namespace orvalex::device
