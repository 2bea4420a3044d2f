/* Where the simulated handset's "/" lies on the host.  Used by the
 * library's host device seam and by every platform stand-in, so that all of
 * them resolve device paths the same way. */
#ifndef ORVALEX_HOST_ROOT_H
#define ORVALEX_HOST_ROOT_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Name of the environment variable that holds the device root. */
#define ORVALEX_DEVICE_ROOT_ENV "ORVALEX_DEVICE_ROOT"

/* Writes into `out` (of `out_size` bytes) the host path that stands for the
 * device path `device_path`: the path under ORVALEX_DEVICE_ROOT when it is
 * set and not empty and the path is absolute, else the path itself.  The
 * variable is read on every call, so nothing about the root is cached.
 * Returns 0, or -1 with errno ENAMETOOLONG when the result does not fit and
 * EINVAL for a null path or buffer. */
int orvalex_host_resolve(const char* device_path, char* out, size_t out_size);

#ifdef __cplusplus
}
#endif

#endif
