/* Where the simulated handset's "/" lies on the host.  Used by the
 * library's host device seam, by every platform stand-in and by the
 * simulated devices, so that all of them resolve device paths the same way. */
#ifndef ORVALEX_HOST_ROOT_H
#define ORVALEX_HOST_ROOT_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Name of the environment variable that holds the device root. */
#define ORVALEX_DEVICE_ROOT_ENV "ORVALEX_DEVICE_ROOT"

/* The folder under the device root that holds every file of the simulated
 * handset that no handset has: fault controls, journals, locks, temporary
 * and staged files, simulator state.  A device path, so it resolves like
 * any other. */
#define ORVALEX_SIM_FOLDER "/.sim"

/* Writes into `out` (of `out_size` bytes) the host path that stands for the
 * device path `device_path`: the path under ORVALEX_DEVICE_ROOT when it is
 * set and not empty and the path is absolute, else the path itself.  The
 * variable is read on every call, so nothing about the root is cached.
 * Returns 0, or -1 with errno ENAMETOOLONG when the result does not fit and
 * EINVAL for a null path or buffer. */
int orvalex_host_resolve(const char* device_path, char* out, size_t out_size);

/* Whether the existing host path `host_path`, once every symbolic link in
 * it is followed, lies inside the device root: 1 when it does (always, when
 * no root is set), 0 when it leads outside, -1 with errno when it cannot be
 * resolved (a missing file included). */
int orvalex_host_is_inside_root(const char* host_path);

#ifdef __cplusplus
}
#endif

#endif
