/*
 * Turns a device path into a host path by putting the folder named in an environment variable in
 * front of it.
 */
#include "host_root.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int orvalex_host_resolve(const char* device_path, char* out, size_t out_size) {
  if (device_path == NULL || out == NULL || out_size == 0) {
    errno = EINVAL;
    return -1;
  }
  const char* root = getenv(ORVALEX_DEVICE_ROOT_ENV);
  int written;
  if (root == NULL || root[0] == '\0' || device_path[0] != '/') {
    written = snprintf(out, out_size, "%s", device_path);
  } else {
    size_t root_len = strlen(root);
    while (root_len > 0 && root[root_len - 1] == '/') {
      root_len--; /* "ROOT/" and "ROOT" name the same folder */
    }
    /* Root "/tmp/h/" and path "/dev/nve0" give "/tmp/h/dev/nve0". */
    written = snprintf(out, out_size, "%.*s%s", (int)root_len, root, device_path);
  }
  /* A length equal to out_size leaves no room for the NUL. */
  if (written < 0 || (size_t)written >= out_size) {
    out[0] = '\0';
    errno = ENAMETOOLONG;
    return -1;
  }
  return 0;
}
