#include "host_root.h"

#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>

/* The root named by the environment, without trailing slashes; null when
 * none is set, so that device paths are host paths. */
static const char* device_root(size_t* length) {
  const char* root = getenv(ORVALEX_DEVICE_ROOT_ENV);
  if (root == NULL || root[0] == '\0') return NULL;
  size_t root_len = strlen(root);
  while (root_len > 0 && root[root_len - 1] == '/') {
    root_len--; /* "ROOT/" and "ROOT" name the same folder */
  }
  *length = root_len;
  return root;
}

int orvalex_host_resolve(const char* device_path, char* out, size_t out_size) {
  if (device_path == NULL || out == NULL || out_size == 0) {
    errno = EINVAL;
    return -1;
  }
  size_t root_len = 0;
  const char* root = device_root(&root_len);
  if (root == NULL || device_path[0] != '/') root_len = 0;
  /* Copied, not formatted: every open of the library and its stand-ins
   * resolves a path. */
  const size_t path_len = strlen(device_path);
  if (root_len + path_len >= out_size) {
    out[0] = '\0';
    errno = ENAMETOOLONG;
    return -1;
  }
  if (root_len > 0) memcpy(out, root, root_len);
  memcpy(out + root_len, device_path, path_len + 1);
  return 0;
}

int orvalex_host_is_inside_root(const char* host_path) {
  if (host_path == NULL) {
    errno = EINVAL;
    return -1;
  }
  size_t root_len = 0;
  const char* root = device_root(&root_len);
  if (root == NULL || root_len == 0) return 1; /* the root is "/": nothing lies outside it */
  char root_copy[PATH_MAX];
  if (root_len >= sizeof root_copy) {
    errno = ENAMETOOLONG;
    return -1;
  }
  memcpy(root_copy, root, root_len);
  root_copy[root_len] = '\0';
  char real_root[PATH_MAX];
  char real_path[PATH_MAX];
  if (realpath(root_copy, real_root) == NULL || realpath(host_path, real_path) == NULL) return -1;
  const size_t real_root_len = strlen(real_root);
  if (strcmp(real_root, "/") == 0) return 1;
  return strncmp(real_path, real_root, real_root_len) == 0 &&
                 (real_path[real_root_len] == '\0' || real_path[real_root_len] == '/')
             ? 1
             : 0;
}
