// SPDX-License-Identifier: Apache-2.0
// Host stand-in of the hardware module loader.
//
// hw_get_module(ID) loads the module file ID.default.so with dlopen, from
// the first of these folders that holds one:
//   1. the device root's /system/lib/hw, as on the handset (found inside
//      the root: host/root/host_root.h);
//   2. the build's own module folder, hw/ next to this library.
// The first file found is the one used, whatever it is: a file there that
// is no regular file, is larger than any module, no shared object of this
// machine whose segments lie inside it, exports no record, or whose record
// is wrong is reported (-EINVAL), never passed over for the next folder.
// The module is loaded from a private copy: the file found is copied,
// through the descriptor it was opened on, into a memory file that is then
// sealed against any change of size or bytes, and that copy is checked and
// loaded (dlopen of /proc/self/fd/N). So the module loaded is the module
// checked, whatever is renamed into the file's place meanwhile, and the
// file cut short or rewritten in place, before the load or after it, can
// no longer shrink a mapping under the loader or the module's callers
// (which faults them). A copy that cannot be made or sealed fails the call
// with one log line: the file itself is never loaded. The copy is checked
// before it is loaded, so that a cut or damaged file cannot fault the
// loader, and the record after it, before anything is read through it:
// it lies whole in the loaded object, carries HARDWARE_MODULE_TAG and the
// id asked for (a text that ends inside the object), and its methods lie
// in the object with an open method in the object's code. A module that
// passed stays loaded for the life of the process, since its devices
// point into it; the loader knows it by the file it was copied from, so
// the same file found again unchanged is not loaded again.
//
// ROOT/.sim/ID/no-module, when it exists, makes the call find no module,
// for handsets without one (see docs/handset-formats.md).

#define LOG_TAG "HAL"

#include <dlfcn.h>
#include <elf.h>
#include <errno.h>
#include <fcntl.h>
#include <hardware/hardware.h>
#include <limits.h>
#include <link.h>
#include <log/log.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "host/file/host_file.h"
#include "host/root/host_root.h"

namespace {

using android::base::unique_fd;
using orvalex::hostroot::kOwnDescriptors;
using orvalex::hostroot::OwnDescriptorName;
using orvalex::hostroot::kSimFolder;
using orvalex::hostroot::Root;

constexpr size_t kDevicePathMax = 256;
constexpr size_t kModuleIdMax = 64;
// More program headers than any module has: a header that claims more is
// not read.
constexpr size_t kProgramHeadersMax = 64;

constexpr const char kHandsetModuleFolder[] = "/system/lib/hw";
constexpr const char kBuildModuleFolder[] = "hw";  // beside this library
constexpr const char kModuleVariant[] = "default";
constexpr const char kNoModuleControl[] = "no-module";
// Larger than any module file: a larger one is not copied.
constexpr off_t kModuleSizeMax = 64 << 20;
// The kernel names a memory file "memfd:NAME", within a file name's length.
constexpr size_t kCopyNameMax = NAME_MAX - (sizeof "memfd:" - 1);
// Every change of the copy's size or bytes, and any later unsealing.
constexpr int kCopySeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL;
// Descriptor numbers tried for a name that no loaded object carries.
constexpr int kDescriptorNameTries = 64;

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

// ID.default.so
bool moduleFileName(const char* id, char (&name)[kDevicePathMax]) {
  return formatInto(name, "%s.%s.so", id, kModuleVariant);
}

bool noModuleWanted(Root& root, const char* id) {
  char control[kDevicePathMax];
  if (!formatInto(control, "%s/%s/%s", kSimFolder, id, kNoModuleControl) ||
      root.simFiles({control}) == orvalex::hostroot::SimFiles::kNone) {
    return false;
  }
  return unique_fd(root.open(control, O_PATH | O_CLOEXEC)).ok();
}

// What a look for a module file found in one folder.
enum class Found { kNothing, kFile, kUnusable };

// A module file found: its descriptor, and its path, by which the log and
// the copy's name know it.
struct ModuleFile {
  unique_fd fd;
  char path[orvalex::hostroot::kPathMax] = "";
};

// The handset's module file, opened: nothing when the folder has no entry
// of that name; unusable when it has one that does not open as a file
// inside the root (a link that leads out, a dangling link).
Found handsetModule(Root& root, const char* id, ModuleFile& file) {
  char name[kDevicePathMax];
  char devicePath[kDevicePathMax];
  if (!moduleFileName(id, name) || !formatInto(devicePath, "%s/%s", kHandsetModuleFolder, name)) {
    return Found::kNothing;
  }
  // Without waiting: a FIFO in the module's place must not block the open.
  file.fd.reset(root.open(devicePath, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (file.fd.ok()) {
    formatInto(file.path, "%s", devicePath);
    return Found::kFile;
  }
  if (errno != ENOENT) return Found::kUnusable;
  const unique_fd folder(root.openFolder(kHandsetModuleFolder));
  struct stat entry;
  return folder.ok() && fstatat(folder.get(), name, &entry, AT_SYMLINK_NOFOLLOW) == 0 ? Found::kUnusable
                                                                                         : Found::kNothing;
}

Found buildModule(const char* id, ModuleFile& file) {
  Dl_info self;
  char name[kDevicePathMax];
  if (dladdr(&kSelf, &self) == 0 || self.dli_fname == nullptr || !moduleFileName(id, name)) {
    return Found::kNothing;
  }
  const char* slash = strrchr(self.dli_fname, '/');
  const int folderLength = slash != nullptr ? static_cast<int>(slash - self.dli_fname) : 1;
  const char* folder = slash != nullptr ? self.dli_fname : ".";
  if (!formatInto(file.path, "%.*s/%s/%s", folderLength, folder, kBuildModuleFolder, name)) {
    return Found::kNothing;
  }
  file.fd.reset(open(file.path, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (file.fd.ok()) return Found::kFile;
  return errno == ENOENT ? Found::kNothing : Found::kUnusable;
}

// Names the file by the path the kernel knows for what was opened (the
// real file, wherever links led), when it can tell.
void nameByWhatWasOpened(ModuleFile& file) {
  OwnDescriptorName descriptor;
  char path[sizeof file.path];
  if (!formatInto(descriptor, "%s%d", kOwnDescriptors, file.fd.get())) return;
  const ssize_t length = readlink(descriptor, path, sizeof path - 1);
  if (length <= 0 || path[0] != '/') return;
  path[length] = '\0';
  memcpy(file.path, path, static_cast<size_t>(length) + 1);
}

// What became of a module file's copy.
enum class Copy { kSealed, kUnusable, kRefused };

bool sameTime(const timespec& one, const timespec& other) {
  return one.tv_sec == other.tv_sec && one.tv_nsec == other.tv_nsec;
}

// Whether nothing wrote to or cut the file between the two looks at it:
// a copy read while the file changed may hold parts of neither version.
// (Its change time moves with its links too, which leave its bytes.)
bool unwritten(const struct stat& before, const struct stat& after) {
  return before.st_size == after.st_size && sameTime(before.st_mtim, after.st_mtim);
}

// Whether `now` is the very file `then` was, untouched since: a file made
// under a freed inode's number, or one written or cut since, is not.
bool sameFile(const struct stat& then, const struct stat& now) {
  return then.st_dev == now.st_dev && then.st_ino == now.st_ino && unwritten(then, now) &&
         sameTime(then.st_ctim, now.st_ctim);
}

// Copies the regular file `file` (of at most kModuleSizeMax bytes) through
// its descriptor into a new memory file, held in `copy`, and seals it;
// `version` is the file's status that the copy holds.
// Unusable: no regular file, too large, unreadable, or changed while it
// was read. Refused: this machine makes or seals no memory file, told in
// one log line.
Copy sealedCopy(const ModuleFile& file, unique_fd& copy, struct stat& version) {
  if (fstat(file.fd.get(), &version) != 0 || !S_ISREG(version.st_mode) || version.st_size > kModuleSizeMax) {
    return Copy::kUnusable;
  }
  // The copy is named after the file, as far as the name fits.
  const char* slash = strrchr(file.path, '/');
  const char* name = strlen(file.path) <= kCopyNameMax || slash == nullptr ? file.path : slash + 1;
  copy.reset(memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (!copy.ok()) {
    ALOGE("cannot copy the module %s into a memory file: %s; the module is not loaded", file.path,
          strerror(errno));
    return Copy::kRefused;
  }
  // Read to its end, whatever its size said, but never past the bound.
  off_t copied = 0;
  for (;;) {
    const ssize_t sent =
        sendfile(copy.get(), file.fd.get(), &copied, static_cast<size_t>(kModuleSizeMax + 1 - copied));
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 || copied > kModuleSizeMax) return Copy::kUnusable;
    if (sent == 0) break;
  }
  struct stat after;
  if (fstat(file.fd.get(), &after) != 0 || copied != version.st_size || !unwritten(version, after)) {
    return Copy::kUnusable;
  }
  if (fcntl(copy.get(), F_ADD_SEALS, kCopySeals) != 0) {
    ALOGE("cannot seal the copy of the module %s: %s; the module is not loaded", file.path, strerror(errno));
    return Copy::kRefused;
  }
  return Copy::kSealed;
}

bool readAt(int fd, void* into, size_t size, off_t offset) {
  return pread(fd, into, size, offset) == static_cast<ssize_t>(size);
}

// Whether the file open at `fd` is a shared object of this machine whose
// program headers and loaded segments lie inside it: a segment past the
// file's end would be mapped over nothing, and reading it would fault.
bool isWholeSharedObject(int fd) {
  struct stat status;
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return false;
  const uint64_t fileSize = static_cast<uint64_t>(status.st_size);
  Dl_info self;
  if (dladdr(&kSelf, &self) == 0 || self.dli_fbase == nullptr) return false;
  const auto* ours = static_cast<const ElfW(Ehdr)*>(self.dli_fbase);
  ElfW(Ehdr) header;
  if (!readAt(fd, &header, sizeof header, 0) || memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
      header.e_ident[EI_CLASS] != ours->e_ident[EI_CLASS] ||
      header.e_ident[EI_DATA] != ours->e_ident[EI_DATA] || header.e_type != ET_DYN ||
      header.e_machine != ours->e_machine || header.e_phentsize != sizeof(ElfW(Phdr)) ||
      header.e_phnum == 0 || header.e_phnum > kProgramHeadersMax) {
    return false;
  }
  const uint64_t headersSize = static_cast<uint64_t>(header.e_phnum) * sizeof(ElfW(Phdr));
  if (header.e_phoff > fileSize || headersSize > fileSize - header.e_phoff) return false;
  std::vector<ElfW(Phdr)> segments(header.e_phnum);
  if (!readAt(fd, segments.data(), static_cast<size_t>(headersSize), static_cast<off_t>(header.e_phoff))) {
    return false;
  }
  bool loads = false;
  for (const ElfW(Phdr) & segment : segments) {
    if (segment.p_type != PT_LOAD && segment.p_type != PT_DYNAMIC) continue;
    if (segment.p_offset > fileSize || segment.p_filesz > fileSize - segment.p_offset ||
        segment.p_filesz > segment.p_memsz) {
      return false;
    }
    loads = loads || segment.p_type == PT_LOAD;
  }
  return loads;
}

// The loaded segments of one object, as the loader mapped them.
struct Segment {
  uintptr_t begin;
  uintptr_t end;
  bool readable;
  bool executable;
};

struct ObjectSegments {
  const link_map* object;
  std::vector<Segment> segments;
};

int collectSegments(dl_phdr_info* info, size_t, void* data) {
  auto* found = static_cast<ObjectSegments*>(data);
  if (info->dlpi_addr != found->object->l_addr || info->dlpi_name == nullptr ||
      strcmp(info->dlpi_name, found->object->l_name) != 0) {
    return 0;
  }
  for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_LOAD) continue;
    const uintptr_t begin = info->dlpi_addr + segment.p_vaddr;
    found->segments.push_back(
        {begin, begin + segment.p_memsz, (segment.p_flags & PF_R) != 0, (segment.p_flags & PF_X) != 0});
  }
  return 1;
}

// Whether [address, address + size) lies in one readable segment (or, for
// code, one executable segment) of the object.
bool liesIn(const ObjectSegments& object, const void* address, size_t size, bool code = false) {
  const uintptr_t begin = reinterpret_cast<uintptr_t>(address);
  for (const Segment& segment : object.segments) {
    if ((code ? segment.executable : segment.readable) && begin >= segment.begin && begin < segment.end &&
        size <= segment.end - begin) {
      return true;
    }
  }
  return false;
}

// Whether a text at `text` ends inside a readable segment of the object.
bool endsIn(const ObjectSegments& object, const char* text) {
  const uintptr_t begin = reinterpret_cast<uintptr_t>(text);
  for (const Segment& segment : object.segments) {
    if (segment.readable && begin >= segment.begin && begin < segment.end) {
      return memchr(text, '\0', segment.end - begin) != nullptr;
    }
  }
  return false;
}

// Whether the record is one that the caller may follow: checked field by
// field, each before it is read through.
bool isSoundRecord(void* library, const hw_module_t* record, const char* id) {
  const link_map* object = nullptr;
  if (record == nullptr || dlinfo(library, RTLD_DI_LINKMAP, &object) != 0 || object == nullptr) return false;
  ObjectSegments segments{object, {}};
  dl_iterate_phdr(collectSegments, &segments);
  // The symbol's own size says how long the record is.
  Dl_info info;
  void* entry = nullptr;
  if (dladdr1(record, &info, &entry, RTLD_DL_SYMENT) == 0 || entry == nullptr) return false;
  const auto* symbol = static_cast<const ElfW(Sym)*>(entry);
  if (symbol->st_size < sizeof(hw_module_t) || !liesIn(segments, record, sizeof(hw_module_t))) return false;
  if (record->tag != HARDWARE_MODULE_TAG || record->id == nullptr || !endsIn(segments, record->id) ||
      strcmp(record->id, id) != 0) {
    return false;
  }
  const hw_module_methods_t* methods = record->methods;
  return methods != nullptr && liesIn(segments, methods, sizeof *methods) && methods->open != nullptr &&
         liesIn(segments, reinterpret_cast<const void*>(methods->open), 1, true);
}

// A module loaded, known by the file it was copied from as it was then:
// the same file found again unchanged is the module already loaded. A file
// changed since (written, cut, or a new file under a freed inode's number)
// is copied and judged anew; the earlier copy stays loaded.
struct LoadedFile {
  struct stat version;
  void* library;
};

std::mutex gLoadMutex;
// Guarded by gLoadMutex.
std::vector<LoadedFile> gLoadedFiles;
// The descriptor numbers whose names were handed to dlopen: the loader
// keeps each name with its object (and as another name of an object it
// found already loaded), so no name is handed to it twice.
std::vector<int> gNumbersNamed;

bool numberNamed(int number) {
  return std::find(gNumbersNamed.begin(), gNumbersNamed.end(), number) != gNumbersNamed.end();
}

int nameTaken(struct dl_phdr_info* info, size_t, void* name) {
  return info->dlpi_name != nullptr && strcmp(info->dlpi_name, static_cast<const char*>(name)) == 0 ? 1 : 0;
}

// The name by which dlopen opens the file at `fd` itself: /proc/self/fd/N
// for a number N never named to the loader and that no loaded object is
// known by, since the loader hands back an object already loaded under the
// name asked for. When `fd`'s own number will not do, the descriptor is
// duplicated to one that does, held in `duplicate`. False when none is
// found.
bool descriptorName(int fd, unique_fd& duplicate, OwnDescriptorName& name) {
  int number = fd;
  for (int tries = 0; tries < kDescriptorNameTries; ++tries) {
    snprintf(name, sizeof name, "%s%d", kOwnDescriptors, number);
    if (!numberNamed(number) && dl_iterate_phdr(nameTaken, name) == 0) {
      gNumbersNamed.push_back(number);
      return true;
    }
    int next = number + 1;
    while (numberNamed(next)) ++next;
    duplicate.reset(fcntl(fd, F_DUPFD_CLOEXEC, next));
    if (!duplicate.ok()) return false;
    number = duplicate.get();
  }
  return false;
}

int loadModule(const ModuleFile& file, const char* id, const hw_module_t** module) {
  struct stat status;
  if (fstat(file.fd.get(), &status) != 0) return -EINVAL;
  const std::lock_guard<std::mutex> lock(gLoadMutex);
  for (const LoadedFile& loaded : gLoadedFiles) {
    if (!sameFile(loaded.version, status)) continue;
    const auto* record = static_cast<const hw_module_t*>(dlsym(loaded.library, HAL_MODULE_INFO_SYM_AS_STR));
    if (!isSoundRecord(loaded.library, record, id)) return -EINVAL;
    *module = record;
    return 0;
  }
  unique_fd copy;
  struct stat version;
  if (sealedCopy(file, copy, version) != Copy::kSealed || !isWholeSharedObject(copy.get())) return -EINVAL;
  // Loaded through the descriptor checked: a path would be looked up
  // again. The loader's mappings keep the copy once its descriptor is
  // closed.
  unique_fd duplicate;
  OwnDescriptorName name;
  if (!descriptorName(copy.get(), duplicate, name)) return -EINVAL;
  void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return -EINVAL;
  const auto* record = static_cast<const hw_module_t*>(dlsym(library, HAL_MODULE_INFO_SYM_AS_STR));
  if (!isSoundRecord(library, record, id)) {
    dlclose(library);
    return -EINVAL;
  }
  try {
    gLoadedFiles.push_back({version, library});
  } catch (...) {
    // Not kept: a later call loads it again under another name.
  }
  *module = record;
  return 0;
}

}  // namespace

extern "C" int hw_get_module(const char* id, const hw_module_t** module) {
  if (id == nullptr || module == nullptr || !isPlainId(id)) return -EINVAL;
  Root root;
  if (noModuleWanted(root, id)) return -ENOENT;
  ModuleFile file;
  Found found = handsetModule(root, id, file);
  if (found == Found::kNothing) found = buildModule(id, file);
  switch (found) {
    case Found::kFile:
      nameByWhatWasOpened(file);
      return loadModule(file, id, module);
    case Found::kUnusable:
      return -EINVAL;
    case Found::kNothing:
      break;
  }
  return -ENOENT;
}
