// SPDX-License-Identifier: Apache-2.0
#include "host/file/file_text.h"

#include <android-base/macros.h>
#include <errno.h>
#include <string.h>
#include <unistd.h>

namespace orvalex::hostfile {

namespace {

ssize_t readAt(int fd, char* into, size_t size, size_t offset) {
  return TEMP_FAILURE_RETRY(::pread(fd, into, size, static_cast<off_t>(offset)));
}

// Makes room for `capacity` bytes and the '\n' after them, keeping those read.
void reserve(FileText& text, size_t capacity) {
  std::unique_ptr<char[]> larger(new char[capacity + 1]);
  if (text.size > 0) memcpy(larger.get(), text.bytes.get(), text.size);
  text.bytes = std::move(larger);
}

// Reads on from `text.size` until the file ends, into room for `capacity`
// bytes, which grows when the file has grown.
void readRest(int fd, FileText& text, size_t capacity) {
  for (;;) {
    if (text.size == capacity) {
      capacity *= 2;
      reserve(text, capacity);
    }
    const ssize_t got = readAt(fd, text.bytes.get() + text.size, capacity - text.size, text.size);
    if (got < 0) {
      text.error = errno;
      return;
    }
    if (got == 0) return;
    text.size += static_cast<size_t>(got);
  }
}

FileText ended(FileText text) {
  if (text.bytes) text.bytes[text.size] = '\n';
  return text;
}

// The first read, and fstat when the read alone cannot tell.
FileText readFirst(int fd) {
  FileText text;
  text.bytes.reset(new char[kFirstReadSize + 1]);
  const ssize_t got = readAt(fd, text.bytes.get(), kFirstReadSize, 0);
  if (got > 0 && static_cast<size_t>(got) < kFirstReadSize) {
    text.size = static_cast<size_t>(got);
    return text;
  }
  const int readError = got < 0 ? errno : 0;
  if (::fstat(fd, &text.status) != 0) {
    text.error = errno;
    return text;
  }
  text.looked = true;
  if (!S_ISREG(text.status.st_mode)) {
    text.regular = false;
    return text;
  }
  text.error = readError;
  if (got > 0) text.size = static_cast<size_t>(got);
  return text;
}

}  // namespace

FileText readText(int fd, const struct stat& status) {
  FileText text;
  text.looked = true;
  text.status = status;
  if (!S_ISREG(status.st_mode)) {
    text.regular = false;
    return text;
  }
  const size_t capacity = static_cast<size_t>(status.st_size) + 1;  // one byte more: a read of 0 ends it
  reserve(text, capacity);
  readRest(fd, text, capacity);
  return ended(std::move(text));
}

FileText readText(int fd) {
  FileText text = readFirst(fd);
  if (!text.looked || !text.regular || text.error != 0) return ended(std::move(text));
  if (text.size == text.length() && text.size < kFirstReadSize) return ended(std::move(text));
  size_t capacity = kFirstReadSize;
  if (text.length() + 1 > capacity) {
    capacity = text.length() + 1;
    reserve(text, capacity);
  }
  readRest(fd, text, capacity);
  return ended(std::move(text));
}

FileText readStart(int fd) { return ended(readFirst(fd)); }

}  // namespace orvalex::hostfile
