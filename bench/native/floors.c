#include "floors.h"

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
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += (size_t)got;
  }
  close(fd);
  return (long)done;
}

/* The whole image in a heap block of its size plus a NUL. */
static char* read_image(const char* path, size_t* size) {
  const int fd = open(path, O_RDWR | O_CLOEXEC);
  if (fd < 0) return NULL;
  struct stat status;
  char* text = NULL;
  if (fstat(fd, &status) == 0 && (text = malloc((size_t)status.st_size + 1)) != NULL) {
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
  close(fd);
  return text;
}

/* Every line's leading number; the count of item lines. */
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
    if (word < line_end && *word != '#') {
      char* after = NULL;
      const long value = strtol(word, &after, 10);
      if (after != word) {
        items++;
        if (value == number && *found_offset < 0) *found_offset = (long)(at - text);
      }
    }
    at = line_end + 1;
  }
  return items;
}

long floor_nv_scan(const char* image_path, int number, long* found_offset) {
  size_t size = 0;
  char* text = read_image(image_path, &size);
  if (text == NULL) return -1;
  const long items = scan_image(text, size, number, found_offset);
  free(text);
  return items;
}

static int write_all(int fd, const void* bytes, size_t size) {
  const char* at = bytes;
  while (size > 0) {
    const ssize_t put = write(fd, at, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return -1;
    at += put;
    size -= (size_t)put;
  }
  return 0;
}

static int sync_folder_of(const char* path) {
  char copy[PATH_MAX];
  snprintf(copy, sizeof copy, "%s", path);
  const int fd = open(dirname(copy), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  const int synced = fsync(fd);
  close(fd);
  return synced;
}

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
    const size_t tail = old_end == NULL ? size : (size_t)(old_end - text);
    const struct piece pieces[] = {{text, (size_t)offset}, {line, strlen(line)}, {text + tail, size - tail}};
    result = replace_with(image_path, temporary, pieces, 3);
  }
  free(text);
  return result;
}

int floor_replace_file(const char* path, const char* temporary, const void* bytes, size_t size) {
  const struct piece pieces[] = {{bytes, size}};
  return replace_with(path, temporary, pieces, 1);
}
