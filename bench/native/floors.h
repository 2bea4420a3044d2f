// SPDX-License-Identifier: Apache-2.0
/* The floors the benchmarks measure the library against: what a plain C
 * program does for the same work on the same files, with nothing between
 * it and the kernel.  Paths are host paths, resolved once by the caller. */
#ifndef ORVALEX_BENCH_FLOORS_H
#define ORVALEX_BENCH_FLOORS_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Opens the file with `flags` (O_RDWR for a device node, as the library
 * opens one), reads up to `size` bytes of it and closes it: the count
 * read, or -1. */
long floor_read_file(const char* path, int flags, unsigned char* buffer, size_t size);

/* Opens an NV image, reads all of it into a buffer kept between calls,
 * scans every line for the number it starts with (digit by digit) and
 * closes it: the least any emulation of the NV driver does for one
 * request.  Returns the number of item lines, and sets
 * `*found_offset` to the offset of the line of item `number` (-1 when there
 * is none); -1 when the image cannot be read. */
long floor_nv_scan(const char* image_path, int number, long* found_offset);

/* The same read and scan, then the image with the line of item `number`
 * replaced by `line` written to `temporary`, synced, renamed over the image
 * and the image's folder synced: the least a crash-safe NV write does.
 * 0, or -1 when any step fails. */
int floor_nv_replace(const char* image_path, const char* temporary, int number, const char* line);

/* Writes `bytes` to a new file at `temporary`, syncs it, renames it over
 * `path` and syncs the folder: a crash-safe replace of a small record.  0,
 * or -1. */
int floor_replace_file(const char* path, const char* temporary, const void* bytes, size_t size);

/* Opens the file read-only, reads it to its end into a buffer kept
 * between calls, closes it: its size, or -1. */
long floor_read_whole(const char* path);

/* Opens the file read-write, writes the bytes with one write, closes it:
 * 0, or -1. */
int floor_write_file(const char* path, const void* bytes, size_t size);

/* Reads the file whole and finds the first line that begins with `tag`:
 * the length of the line after it, or -1 when there is none. */
long floor_tag_value(const char* path, const char* tag);

/* Reads a mount table whole and compares the second word of each line
 * with `prefix`, up to the first that begins with it, writing `log_line`
 * to `log_fd` once for each line compared and once at the end: the lines
 * compared, or -1. */
long floor_mount_table(const char* path, const char* prefix, int log_fd, const char* log_line, size_t log_size);

#ifdef __cplusplus
}
#endif

#endif
