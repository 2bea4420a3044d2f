// SPDX-License-Identifier: Apache-2.0
// The log stand-in's work without its output, for the fuzz targets whose
// code logs: every line is still formatted, so a bad format or argument
// still shows.

#include <stdarg.h>
#include <stdio.h>

extern "C" int __android_log_print(int, const char*, const char* format, ...) {
  char line[4096];
  va_list args;
  va_start(args, format);
  const int length = vsnprintf(line, sizeof line, format, args);
  va_end(args);
  return length;
}
