// SPDX-License-Identifier: Apache-2.0
/* OEM information library: typed records of the handset's OEM information
 * area. Every call returns non-zero on success and 0 on failure. The host
 * build's liboeminfo stand-in implements it; on the handset the platform's
 * own header and library are used. */
#ifndef ORVALEX_PLATFORM_OEMINFO_H
#define ORVALEX_PLATFORM_OEMINFO_H

#ifdef __cplusplus
extern "C" {
#endif

/* Makes the area ready for oeminfo_get_info and oeminfo_read. */
int oeminfo_init_device(void);

/* Describes the record of `type`: `*size` receives its size in bytes,
 * `*first` the offset of its first byte within the area. */
int oeminfo_get_info(int type, int* first, int* size);

/* Copies the first `count` bytes of the record of `type` into `buffer`. */
int oeminfo_read(int type, void* buffer, int count);

/* Begins writing a record of `type` that is `length` bytes long. */
int oeminfo_init(int type, int length);

/* Writes the `length` bytes of the record begun with oeminfo_init. */
int oeminfo_program(int type, const void* bytes, int length);

/* Completes the write: the new record replaces the old one. */
int oeminfo_finalize(int type);

#ifdef __cplusplus
}
#endif

#endif
