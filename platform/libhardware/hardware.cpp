// Host stand-in of the hardware module loader.
//
// hw_get_module(ID) loads the module file ID.default.so with dlopen, from
// the first of these folders that holds one:
//   1. the device root's /system/lib/hw, as on the handset (found inside
//      the root: host/root/host_root.h);
//   2. the build's own module folder, hw/ next to this library.
// The first file found is the one loaded: a module there that does not load
// or whose record is wrong is reported as such, never passed over for the
// next folder. The record must carry HARDWARE_MODULE_TAG, the id asked for
// and an open method. A module that passed stays loaded for the life of the
// process, since its devices point into it; it is known by its real path,
// so a file replaced in place after it loaded is not loaded again.
//
// ROOT/.sim/ID/no-module, when it exists, makes the call find no module,
// for handsets without one (see docs/handset-formats.md).

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <hardware/hardware.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host_file.h"
#include "host_root.h"

namespace {

using orvalex::hostfile::Fd;
using orvalex::hostroot::Root;

constexpr size_t kHostPathMax = orvalex::hostroot::kPathMax;
constexpr size_t kDevicePathMax = 256;
constexpr size_t kModuleIdMax = 64;

constexpr const char kHandsetModuleFolder[] = "/system/lib/hw";
constexpr const char kSimFolder[] = "/.sim";       // ROOT/.sim/ID/ holds the module's controls
constexpr const char kBuildModuleFolder[] = "hw";  // beside this library
constexpr const char kModuleVariant[] = "default";
constexpr const char kNoModuleControl[] = "no-module";

// Any address inside this library, for dladdr to name the library's file.
const char kSelf = 0;

// An id is a plain file name word, so that it names nothing outside the
// module folders.
bool isPlainId(const char* id) {
  const size_t length = strnlen(id, kModuleIdMax);
  if (length == 0 || length == kModuleIdMax) return false;
  for (size_t i = 0; i < length; ++i) {
    const char c = id[i];
    const bool alphanumeric = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alphanumeric && (i == 0 || (c != '_' && c != '-' && c != '.'))) return false;
  }
  return true;
}

// Formats into `out`; false when the text does not fit.
template <size_t N>
__attribute__((format(printf, 2, 3))) bool formatInto(char (&out)[N], const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int written = vsnprintf(out, N, format, args);
  va_end(args);
  return written > 0 && static_cast<size_t>(written) < N;
}

bool isRegularFile(const char* path) {
  struct stat status;
  return stat(path, &status) == 0 && S_ISREG(status.st_mode);
}

// ID.default.so
bool moduleFileName(const char* id, char (&name)[kDevicePathMax]) {
  return formatInto(name, "%s.%s.so", id, kModuleVariant);
}

bool noModuleWanted(Root& root, const char* id) {
  char control[kDevicePathMax];
  if (root.simFiles() == orvalex::hostroot::SimFiles::kNone ||
      !formatInto(control, "%s/%s/%s", kSimFolder, id, kNoModuleControl)) {
    return false;
  }
  return Fd(root.open(control, O_PATH | O_CLOEXEC)).valid();
}

// The handset's module file, found inside the root: its real path.
bool handsetModulePath(Root& root, const char* id, char (&path)[kHostPathMax]) {
  char name[kDevicePathMax];
  char devicePath[kDevicePathMax];
  if (!moduleFileName(id, name) || !formatInto(devicePath, "%s/%s", kHandsetModuleFolder, name)) return false;
  const Fd fd(root.open(devicePath, O_PATH | O_CLOEXEC));
  struct stat status;
  if (!fd.valid() || fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  char self[32];
  snprintf(self, sizeof self, "/proc/self/fd/%d", fd.get());
  const ssize_t length = readlink(self, path, sizeof path - 1);
  if (length <= 0) return false;
  path[length] = '\0';
  return true;
}

bool buildModulePath(const char* id, char (&path)[kHostPathMax]) {
  Dl_info self;
  char name[kDevicePathMax];
  if (dladdr(&kSelf, &self) == 0 || self.dli_fname == nullptr || !moduleFileName(id, name)) return false;
  const char* slash = strrchr(self.dli_fname, '/');
  const int folderLength = slash != nullptr ? static_cast<int>(slash - self.dli_fname) : 1;
  const char* folder = slash != nullptr ? self.dli_fname : ".";
  return formatInto(path, "%.*s/%s/%s", folderLength, folder, kBuildModuleFolder, name);
}

int loadModule(const char* path, const char* id, const hw_module_t** module) {
  // Opened under its real path: the loader hands back an object already
  // loaded under the same name, and the device root may be a link that has
  // since moved to another handset.
  char real[PATH_MAX];
  if (realpath(path, real) == nullptr) return -ENOENT;
  void* library = dlopen(real, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return -EINVAL;
  const auto* record = static_cast<const hw_module_t*>(dlsym(library, HAL_MODULE_INFO_SYM_AS_STR));
  if (record == nullptr || record->tag != HARDWARE_MODULE_TAG || record->id == nullptr ||
      strcmp(record->id, id) != 0 || record->methods == nullptr || record->methods->open == nullptr) {
    dlclose(library);
    return -EINVAL;
  }
  *module = record;
  return 0;
}

}  // namespace

extern "C" int hw_get_module(const char* id, const hw_module_t** module) {
  if (id == nullptr || module == nullptr || !isPlainId(id)) return -EINVAL;
  Root root;
  if (noModuleWanted(root, id)) return -ENOENT;
  char path[kHostPathMax];
  if (handsetModulePath(root, id, path)) return loadModule(path, id, module);
  if (buildModulePath(id, path) && isRegularFile(path)) return loadModule(path, id, module);
  return -ENOENT;
}
