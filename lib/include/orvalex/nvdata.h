// SPDX-License-Identifier: Apache-2.0
/* NV item access that liborvalex.so exports to other native code of the
 * handset. */
#ifndef ORVALEX_NVDATA_H
#define ORVALEX_NVDATA_H

#include "orvalex/exports.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Reads (operation 1) or writes (operation 0) one NV item through the NV
 * partition device /dev/nve0.
 *
 *   item_name   NUL-terminated, at most 7 characters
 *   byte_count  0..104: bytes copied from `buffer` into the request (write)
 *               or from the driver's answer into `buffer` (read)
 *
 * Returns 0 when the driver accepted the request, 1 when the device does not
 * open or the driver refuses it. A request that cannot be expressed in the
 * device's record (no name, a longer name, a byte count outside 0..104, or
 * no buffer for a non-zero count) is refused with 1 and a log line before
 * the device is opened. A failed read leaves `buffer` as it was. */
ORVALEX_EXPORT int velmOperaNVWR(int operation, int item_number, const char* item_name, int byte_count,
                                 void* buffer);

#ifdef __cplusplus
}
#endif

#endif
