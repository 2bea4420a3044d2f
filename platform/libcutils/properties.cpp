// SPDX-License-Identifier: Apache-2.0
// Host stand-in of libcutils' property_get.
//
// Properties come from system/build.prop under the device root: lines
// "name=value", a line whose first non-blank character is '#' is a comment,
// blanks around the name and the value are dropped, and a later line wins.
// As on the device a value holds at most PROPERTY_VALUE_MAX - 1 bytes; a
// line with a longer value is ignored, as the device's property service
// refuses to set it. The file is read on every call, found inside the
// device root (host/root/host_root.h).

#include <cutils/properties.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/root/host_root.h"

namespace {

constexpr const char* kBuildPropPath = "/system/build.prop";
constexpr size_t kLineMax = 1024;  // longer lines are skipped whole

struct FileCloser {
  FILE* file;
  ~FileCloser() {
    if (file != nullptr) fclose(file);
  }
};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Trims blanks at both ends of [begin, end) in place.
void trim(const char*& begin, const char*& end) {
  while (begin < end && isBlank(*begin)) ++begin;
  while (end > begin && isBlank(end[-1])) --end;
}

// Finds `key` in the build.prop file; returns true with its last value in
// `value` (PROPERTY_VALUE_MAX bytes, NUL-terminated).
bool lookUp(const char* key, char* value) {
  orvalex::hostroot::Root root;
  const int fd = orvalex::hostroot::openRegularFile(root, kBuildPropPath);
  if (fd < 0) return false;
  FileCloser props{fdopen(fd, "r")};
  if (props.file == nullptr) {
    close(fd);
    return false;
  }

  const size_t keyLength = strlen(key);
  bool found = false;
  char* line = nullptr;
  size_t capacity = 0;
  ssize_t length;
  // getline measures each line whole, so a line holding a zero byte (which
  // no property can) is skipped alone and never hides the line after it.
  while ((length = getline(&line, &capacity, props.file)) >= 0) {
    const size_t size = static_cast<size_t>(length);
    if (size > kLineMax || memchr(line, '\0', size) != nullptr) continue;
    const char* begin = line;
    const char* end = line + size;
    trim(begin, end);
    if (begin == end || *begin == '#') continue;
    const char* equals = static_cast<const char*>(memchr(begin, '=', static_cast<size_t>(end - begin)));
    if (equals == nullptr) continue;
    const char* nameBegin = begin;
    const char* nameEnd = equals;
    trim(nameBegin, nameEnd);
    if (static_cast<size_t>(nameEnd - nameBegin) != keyLength || memcmp(nameBegin, key, keyLength) != 0) {
      continue;
    }
    const char* valueBegin = equals + 1;
    const char* valueEnd = end;
    trim(valueBegin, valueEnd);
    const size_t valueLength = static_cast<size_t>(valueEnd - valueBegin);
    if (valueLength >= PROPERTY_VALUE_MAX) continue;
    memcpy(value, valueBegin, valueLength);
    value[valueLength] = '\0';
    found = true;
  }
  free(line);
  return found;
}

}  // namespace

extern "C" int property_get(const char* key, char* value, const char* default_value) {
  if (value == nullptr) return 0;
  value[0] = '\0';
  if (key != nullptr && lookUp(key, value) && value[0] != '\0') {
    return static_cast<int>(strlen(value));
  }
  if (default_value == nullptr) {
    value[0] = '\0';
    return 0;
  }
  const size_t length = strnlen(default_value, PROPERTY_VALUE_MAX - 1);
  memcpy(value, default_value, length);
  value[length] = '\0';
  return static_cast<int>(length);
}
