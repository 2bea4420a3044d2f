// SPDX-License-Identifier: Apache-2.0
#include "bench/native/floors.h"

#include <errno.h>
#include <fcntl.h>
#include <libgen.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

long floor_read_file(const char* path, int flags, unsigned char* buffer, size_t size) {
  const int fd = open(path, flags | O_CLOEXEC);
  if (fd < 0) return -1;
  size_t done = 0;
  while (done < size) {
    const ssize_t got = read(fd, buffer + done, size - done);
    /* A signal can interrupt the read before any byte arrives; the same request is then made
       again, since `done` has not moved. */
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += (size_t)got;
  }
  close(fd);
  return (long)done;
}

/* One buffer for the floors' whole-file reads, grown when a file needs
 * more and kept: no allocation per call. Not for use by two threads. */
static char* file_buffer;
/* The capacity, not the length of the text held. Both loaders share it, and it only changes
   together with `file_buffer`, after a realloc has succeeded. */
static size_t file_buffer_size;

/* Reads the file whole, after an fstat for its size, into the floors'
 * buffer with a NUL after it; NULL when it cannot be read. */
static char* read_whole(const char* path, int flags, size_t* size) {
  const int fd = open(path, flags | O_CLOEXEC);
  if (fd < 0) return NULL;
  struct stat status;
  char* text = NULL;
  if (fstat(fd, &status) == 0) {
    /* One byte more than the file, for the NUL. It also keeps `line_end + 1` in the scan a valid
       pointer when the last line has no newline. */
    const size_t wanted = (size_t)status.st_size + 1;
    if (wanted > file_buffer_size) {
      char* grown = realloc(file_buffer, wanted);
      if (grown != NULL) {
        file_buffer = grown;
        file_buffer_size = wanted;
      }
    }
    /* Still too small here means that realloc failed: the old buffer is kept for later calls and
       this one returns NULL, with `*size` unset. */
    if (wanted <= file_buffer_size) {
      text = file_buffer;
      size_t done = 0;
      while (done < (size_t)status.st_size) {
        const ssize_t got = read(fd, text + done, (size_t)status.st_size - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += (size_t)got;
      }
      text[done] = '\0';
      *size = done;
    }
  }
  close(fd);
  return text;
}

/* The whole image, opened as the library opens the node. */
static char* read_image(const char* path, size_t* size) { return read_whole(path, O_RDWR, size); }

/* Every line's leading number, read digit by digit; the count of item lines. */
static long scan_image(const char* text, size_t size, int number, long* found_offset) {
  long items = 0;
  *found_offset = -1;
  const char* at = text;
  const char* end = text + size;
  while (at < end) {
    const char* line_end = memchr(at, '\n', (size_t)(end - at));
    if (line_end == NULL) line_end = end;
    const char* word = at;
    while (word < line_end && (*word == ' ' || *word == '\t')) word++;
    /* Lines that do not start with a digit after their blanks are not items and are not counted. */
    if (word < line_end && *word >= '0' && *word <= '9') {
      long value = 0;
      for (; word < line_end && *word >= '0' && *word <= '9'; word++) value = value * 10 + (*word - '0');
      items++;
      /* The first of duplicate items wins, and the offset is that of the line, not of its digits:
         for 7 in "12 A\n 7 B\n" it is 5, where the blank stands. The scan still runs to the end,
         because the count covers every item line. */
      if (value == number && *found_offset < 0) *found_offset = (long)(at - text);
    }
    at = line_end + 1;
  }
  return items;
}

long floor_nv_scan(const char* image_path, int number, long* found_offset) {
  size_t size = 0;
  char* text = read_image(image_path, &size);
  if (text == NULL) return -1;
  return scan_image(text, size, number, found_offset);
}

static int write_all(int fd, const void* bytes, size_t size) {
  const char* at = bytes;
  while (size > 0) {
    const ssize_t put = write(fd, at, size);
    if (put < 0 && errno == EINTR) continue;
    /* A write that accepts nothing counts as a failure, or the loop could spin forever. A piece of
       size 0 never gets here and succeeds. */
    if (put <= 0) return -1;
    at += put;
    size -= (size_t)put;
  }
  return 0;
}

static int sync_folder_of(const char* path) {
  /* dirname may modify the string it is given, so it gets a copy. */
  char copy[PATH_MAX];
  snprintf(copy, sizeof copy, "%s", path);
  const int fd = open(dirname(copy), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  const int synced = fsync(fd);
  close(fd);
  return synced;
}

/* Borrowed bytes: a piece may point into the shared buffer, so nothing may load another file until
   it is written. */
struct piece {
  const void* bytes;
  size_t size;
};

/* Writes the pieces to `temporary`, syncs it, renames it over `path` and
 * syncs the folder. */
static int replace_with(const char* path, const char* temporary, const struct piece* pieces, int count) {
  const int fd = open(temporary, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  int failed = 0;
  for (int i = 0; i < count && !failed; i++) failed = write_all(fd, pieces[i].bytes, pieces[i].size);
  /* The data must be on disk before the rename; otherwise a crash could leave the final name on an
     incomplete file. The folder is synced afterwards to make the rename itself last. */
  if (!failed) failed = fsync(fd);
  close(fd);
  if (failed || rename(temporary, path) != 0) return -1;
  return sync_folder_of(path);
}

int floor_nv_replace(const char* image_path, const char* temporary, int number, const char* line) {
  size_t size = 0;
  char* text = read_image(image_path, &size);
  if (text == NULL) return -1;
  long offset = -1;
  int result = -1;
  if (scan_image(text, size, number, &offset) >= 0 && offset >= 0) {
    const char* old_end = memchr(text + offset, '\n', size - (size_t)offset);
    /* The tail starts at the old line's newline, so `line` must carry none. Replacing 2 in "1 A\n2
       B\n3 C\n" by "2 X" gives offset 4 and tail 7: "1 A\n", "2 X", "\n3 C\n". A last line without
       a newline leaves an empty tail. */
    const size_t tail = old_end == NULL ? size : (size_t)(old_end - text);
    const struct piece pieces[] = {{text, (size_t)offset}, {line, strlen(line)}, {text + tail, size - tail}};
    result = replace_with(image_path, temporary, pieces, 3);
  }
  return result;
}

int floor_replace_file(const char* path, const char* temporary, const void* bytes, size_t size) {
  const struct piece pieces[] = {{bytes, size}};
  return replace_with(path, temporary, pieces, 1);
}

/* Reads the file to its end into the floors' buffer, with a NUL after it;
 * NULL when it does not open. */
static char* read_to_end(const char* path, size_t* size) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return NULL;
  size_t done = 0;
  for (;;) {
    /* Grows by need instead of by fstat, as files under /proc commonly report size 0. One byte
       stays free for the NUL: the first 4096 bytes take 4095 of text, then the buffer doubles to
       8192. */
    if (done + 1 >= file_buffer_size) {
      const size_t wanted = file_buffer_size > 0 ? 2 * file_buffer_size : 4096;
      char* grown = realloc(file_buffer, wanted);
      if (grown == NULL) break;
      file_buffer = grown;
      file_buffer_size = wanted;
    }
    const ssize_t got = read(fd, file_buffer + done, file_buffer_size - 1 - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += (size_t)got;
  }
  close(fd);
  if (file_buffer == NULL) return NULL;
  file_buffer[done] = '\0';
  *size = done;
  return file_buffer;
}

long floor_read_whole(const char* path) {
  size_t size = 0;
  return read_to_end(path, &size) != NULL ? (long)size : -1;
}

int floor_write_file(const char* path, const void* bytes, size_t size) {
  /* Neither O_CREAT nor O_TRUNC: the file must already exist, as a device's control file does. A
     short write is a failure and is not continued. */
  const int fd = open(path, O_RDWR | O_CLOEXEC);
  if (fd < 0) return -1;
  const int failed = write(fd, bytes, size) != (ssize_t)size;
  close(fd);
  return failed ? -1 : 0;
}

static int is_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

long floor_mount_table(const char* path, const char* prefix, int log_fd, const char* log_line, size_t log_size) {
  size_t size = 0;
  const char* text = read_to_end(path, &size);
  if (text == NULL) return -1;
  const size_t prefix_length = strlen(prefix);
  long compared = 0;
  const char* end = text + size;
  for (const char* at = text; at < end;) {
    const char* line_end = memchr(at, '\n', (size_t)(end - at));
    if (line_end == NULL) line_end = end;
    const char* word = at;
    while (word < line_end && is_blank(*word)) word++;
    while (word < line_end && !is_blank(*word)) word++;
    while (word < line_end && is_blank(*word)) word++;
    const char* mount_end = word;
    while (mount_end < line_end && !is_blank(*mount_end)) mount_end++;
    /* A line without a second word is neither counted nor logged. The matching line is both,
       before the loop stops, so ten mounts without a match give 10 and eleven log writes. */
    if (mount_end > word) {
      compared++;
      if (write(log_fd, log_line, log_size) < 0) return -1;
      if ((size_t)(mount_end - word) >= prefix_length && memcmp(word, prefix, prefix_length) == 0) break;
    }
    at = line_end + 1;
  }
  return write(log_fd, log_line, log_size) < 0 ? -1 : compared;
}

long floor_tag_value(const char* path, const char* tag) {
  size_t size = 0;
  const char* text = read_to_end(path, &size);
  if (text == NULL) return -1;
  const size_t tag_length = strlen(tag);
  const char* end = text + size;
  for (const char* at = text; at < end;) {
    const char* line_end = memchr(at, '\n', (size_t)(end - at));
    /* A last line without a newline has no line after it, so it cannot give a value even if it
       begins with the tag. */
    if (line_end == NULL) return -1;
    if ((size_t)(line_end - at) >= tag_length && memcmp(at, tag, tag_length) == 0) {
      const char* value = line_end + 1;
      const char* value_end = memchr(value, '\n', (size_t)(end - value));
      /* The length leaves out the newline: "hw_version\nB2\n" gives 2 for the tag "hw_version". An
         empty value, or a tag line that ends the file, gives 0 rather than -1. */
      return (long)((value_end != NULL ? value_end : end) - value);
    }
    at = line_end + 1;
  }
  return -1;
}
