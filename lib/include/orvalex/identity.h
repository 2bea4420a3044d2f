// SPDX-License-Identifier: Apache-2.0
/* Board identity that liborvalex.so exports to other native code of the
 * handset: the board-id and application-information readers and the
 * table that names each board id. */
#ifndef ORVALEX_IDENTITY_H
#define ORVALEX_IDENTITY_H

#include "orvalex/exports.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Size of the `out` buffer of both readers: a value of at most 49
 * characters and its NUL. */
#define ORVALEX_IDENTITY_VALUE_SIZE 50

/* Copies the first line of /sys/kernel/debug/boardid/id, newline included,
 * into `out` (ORVALEX_IDENTITY_VALUE_SIZE bytes) and returns 1; returns 0,
 * leaving `out` alone, when the file does not open or gives no line.
 * `tag` and `len` are accepted and not used. */
ORVALEX_EXPORT int read_board_id(const char* tag, int len, char* out);

/* Reads /proc/app_info in chunks of one bounded line read of 49
 * characters and delivers, without its newline, the chunk that follows
 * the first chunk whose first `len` bytes are those of `tag` (at most
 * `len` bytes of `tag` are read; 0 matches at once).
 *
 * Returns 1 with the value in `out` (ORVALEX_IDENTITY_VALUE_SIZE bytes);
 * 0 when the file does not open, when the data ends before a value was
 * found (also right after the tag's chunk), or when `out` is null, `len`
 * negative or `tag` null with a non-zero `len`. Zero bytes are compared as
 * any other bytes, and a value ends at its first one. The end of the data
 * ends its last line as a newline would: a file whose last line has no
 * newline reads as the same file with one. A device or FIFO in the file's
 * place ends after 1 MiB, as the end of its data. `out` is written only
 * when a value is found, so callers zero it first. */
ORVALEX_EXPORT int read_file_tag(const char* tag, int len, char* out);

/* One board: the kernel's board-id line, its newline included, and the
 * board's name. */
typedef struct {
  const char* board_id_line;
  const char* board_name;
} vl_hardwareversion_entry;

#define VL_HARDWAREVERSION_PROP_COUNT 15

/* The boards, searched in order; several ids share one name. */
ORVALEX_EXPORT extern const vl_hardwareversion_entry vl_hardwareversion_prop[VL_HARDWAREVERSION_PROP_COUNT];

#ifdef __cplusplus
}
#endif

#endif
