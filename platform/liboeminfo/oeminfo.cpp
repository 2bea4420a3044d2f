// Host stand-in of the OEM information library.
//
// The area is the folder dev/oeminfo under the device root; the record of a
// type is the file named by the type in decimal ("3", "28", "-1"), its bytes
// exactly the record's bytes and its size the record's size. A write is
// staged in a file of its own (.sim/oeminfo/staged/TYPE-PID-TID:
// oeminfo_init makes it, oeminfo_program fills and syncs it) and
// oeminfo_finalize renames it over the record and syncs the folder, so
// whatever moment the writer dies at, the record is the old one or the new
// one; a staged file whose write failed is removed at once. Readers take no
// lock. A record that is a link leading outside the device root is refused.
//
// .sim/oeminfo/control, read on every call, makes calls fail or misreport
// (see docs/handset-formats.md):
//   fail CALL [TYPE]      CALL returns 0 (for TYPE only, when given)
//   size TYPE N           oeminfo_get_info reports N for TYPE
//   corrupt TYPE OFFSET   oeminfo_read of TYPE hands back the byte at OFFSET inverted
// A control file with a line the stand-in does not understand makes every
// call fail, so that a typo never passes for a working area.
//
// When .sim/oeminfo/calls exists, every call appends "CALL ARGS -> RESULT".
//
// Every call first looks for the folder .sim/oeminfo: a handset without it
// has neither control nor journal, and the call looks for nothing more
// than its record. A write removes the staging folder and that folder
// again when it leaves them empty.

#include <android-base/macros.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <oeminfo.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <charconv>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host_file.h"
#include "host_root.h"

namespace {

constexpr const char kAreaPath[] = "/dev/oeminfo";
constexpr const char kSimPath[] = ORVALEX_SIM_FOLDER "/oeminfo";
constexpr size_t kHostPathMax = 4096;
// Records the stand-in accepts for writing; the handset's area is small.
constexpr int kRecordMax = 1 << 20;
// Tries at making the staged file of a write (see initRecord).
constexpr int kStagingAttempts = 8;

using android::base::unique_fd;

// Host path of a device path, or the empty text when it does not fit.
std::string hostPath(const std::string& devicePath) {
  char host[kHostPathMax];
  if (orvalex_host_resolve(devicePath.c_str(), host, sizeof host) != 0) return std::string();
  return host;
}

std::string areaFolder() { return hostPath(kAreaPath); }

// The stand-in's own files: control, calls, staged/.
std::string simFile(const std::string& name) { return hostPath(std::string(kSimPath) + "/" + name); }

std::string stagedFolder() { return simFile("staged"); }

std::string recordPath(int type) { return hostPath(std::string(kAreaPath) + "/" + std::to_string(type)); }

// Whether the record at `path` may be worked on: not a link that leads
// outside the device root.
bool isInsideRoot(const std::string& path) { return orvalex_host_is_inside_root(path.c_str()) == 1; }

// The record of `type` for a write; empty when it does not fit, or when it
// exists and is a link that leads outside the device root.
std::string recordFile(int type) {
  const std::string path = recordPath(type);
  struct stat status;
  if (!path.empty() && lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode) && !isInsideRoot(path)) {
    return std::string();
  }
  return path;
}

std::string stagedFile(int type) {
  return stagedFolder() + "/" + std::to_string(type) + "-" + std::to_string(getpid()) + "-" +
         std::to_string(static_cast<long>(syscall(SYS_gettid)));
}

// Removes the staged files of writers that died before they finalized:
// "staged/TYPE-PID-TID" whose process is gone.
void removeStagedFilesOfDeadWriters() {
  const std::string folder = stagedFolder();
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), closedir);
  if (dir == nullptr) return;
  while (const dirent* entry = readdir(dir.get())) {
    int type = 0;
    long pid = 0;
    long tid = 0;
    if (sscanf(entry->d_name, "%d-%ld-%ld", &type, &pid, &tid) != 3 || pid <= 0) continue;
    if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
      unlink((folder + "/" + entry->d_name).c_str());
  }
}

bool readAll(int fd, unsigned char* bytes, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t got = TEMP_FAILURE_RETRY(pread(fd, bytes + done, size - done, static_cast<off_t>(done)));
    if (got <= 0) return false;  // a failed read, or a record shorter than asked
    done += static_cast<size_t>(got);
  }
  return true;
}

// Decimal digits after an optional sign, and nothing else. from_chars
// takes a '-' but no '+'; after either, a digit must follow.
bool parseInt(const std::string& text, long long low, long long high, long long& value) {
  const char* const end = text.data() + text.size();
  const bool minus = !text.empty() && text[0] == '-';
  const char* const digits = text.data() + ((minus || (!text.empty() && text[0] == '+')) ? 1 : 0);
  if (digits == end || *digits < '0' || *digits > '9') return false;
  long long parsed = 0;
  const std::from_chars_result result = std::from_chars(minus ? text.data() : digits, end, parsed);
  if (result.ec != std::errc{} || result.ptr != end || parsed < low || parsed > high) return false;
  value = parsed;
  return true;
}

// What .sim/oeminfo/control asks of the calls.
struct Control {
  struct Failure {
    std::string call;
    std::optional<int> type;
  };
  struct Corruption {
    int type;
    long long offset;
  };
  bool understood = true;
  std::vector<Failure> failures;
  std::vector<std::pair<int, int>> sizes;
  std::vector<Corruption> corruptions;

  bool fails(const char* call, std::optional<int> type) const {
    if (!understood) return true;
    for (const Failure& failure : failures) {
      if (failure.call == call && (!failure.type || failure.type == type)) return true;
    }
    return false;
  }
};

bool isCallName(const std::string& word) {
  static const char* const kCalls[] = {"oeminfo_init_device", "oeminfo_get_info", "oeminfo_read",
                                       "oeminfo_init",        "oeminfo_program",  "oeminfo_finalize"};
  for (const char* call : kCalls) {
    if (word == call) return true;
  }
  return false;
}

Control readControl() {
  Control control;
  std::string text;
  if (!orvalex::hostfile::readWholeFile(simFile("control"), text))
    return control;  // no control file: nothing to change
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    std::vector<std::string> words;
    size_t at = 0;
    while (at < line.size()) {
      const size_t begin = line.find_first_not_of(" \t\r", at);
      if (begin == std::string::npos) break;
      const size_t stop = line.find_first_of(" \t\r", begin);
      words.push_back(line.substr(begin, stop == std::string::npos ? std::string::npos : stop - begin));
      at = stop == std::string::npos ? line.size() : stop;
    }
    if (words.empty()) continue;
    long long a = 0;
    long long b = 0;
    if (words[0] == "fail" && (words.size() == 2 || words.size() == 3) && isCallName(words[1])) {
      Control::Failure failure{words[1], std::nullopt};
      if (words.size() == 3) {
        if (!parseInt(words[2], INT32_MIN, INT32_MAX, a)) control.understood = false;
        failure.type = static_cast<int>(a);
      }
      control.failures.push_back(failure);
    } else if (words[0] == "size" && words.size() == 3 && parseInt(words[1], INT32_MIN, INT32_MAX, a) &&
               parseInt(words[2], INT32_MIN, INT32_MAX, b)) {
      control.sizes.emplace_back(static_cast<int>(a), static_cast<int>(b));
    } else if (words[0] == "corrupt" && words.size() == 3 && parseInt(words[1], INT32_MIN, INT32_MAX, a) &&
               parseInt(words[2], 0, INT32_MAX, b)) {
      control.corruptions.push_back({static_cast<int>(a), b});
    } else {
      control.understood = false;
    }
  }
  return control;
}

// What the handset's simulator files ask of one call: its control, and
// whether the call goes to the journal. One look-up finds that a handset
// has none of them.
struct CallFiles {
  Control control;
  bool simFolder = false;

  // Appends "CALL ARGS -> RESULT" to .sim/oeminfo/calls when that file
  // exists; `call` makes the text only then. Returns the result.
  template <class Call>
  int journal(Call call, int result) const {
    if (!simFolder) return result;
    const std::string path = simFile("calls");
    if (path.empty()) return result;
    unique_fd fd(open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
    if (fd.ok()) {
      const std::string line = call() + " -> " + std::to_string(result) + "\n";
      const ssize_t ignored = write(fd.get(), line.data(), line.size());
      (void)ignored;
    }
    return result;
  }
};

CallFiles callFiles() {
  CallFiles files;
  struct stat status;
  const std::string folder = hostPath(kSimPath);
  files.simFolder = !folder.empty() && stat(folder.c_str(), &status) == 0;
  if (files.simFolder) files.control = readControl();
  return files;
}

bool areaIsReady() {
  struct stat status;
  const std::string path = areaFolder();
  return !path.empty() && stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Size of the record of `type`, or -1 when there is none: one look-up for
// a record that is no link.
long long recordSize(int type) {
  const std::string path = recordPath(type);
  struct stat status;
  if (path.empty() || lstat(path.c_str(), &status) != 0) return -1;
  if (S_ISLNK(status.st_mode) && (!isInsideRoot(path) || stat(path.c_str(), &status) != 0)) return -1;
  return S_ISREG(status.st_mode) ? static_cast<long long>(status.st_size) : -1;
}

int initDevice(const Control& control) {
  return !control.fails("oeminfo_init_device", std::nullopt) && areaIsReady() ? 1 : 0;
}

int getInfo(const Control& control, int type, int* first, int* size) {
  if (first == nullptr || size == nullptr || control.fails("oeminfo_get_info", type)) return 0;
  const long long bytes = recordSize(type);
  if (bytes < 0 || bytes > INT32_MAX) return 0;
  *first = 0;  // each record lies in a file of its own
  *size = static_cast<int>(bytes);
  for (const auto& [sizeType, reported] : control.sizes) {
    if (sizeType == type) *size = reported;
  }
  return 1;
}

// Opens the record of `type` for reading: a record that is no link in one
// look-up. Without waiting: a FIFO in a record's place must not block the
// open.
int openRecord(int type) {
  const std::string path = recordPath(type);
  if (path.empty()) return -1;
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0 || errno != ELOOP) return fd;
  return isInsideRoot(path) ? open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
}

int readRecord(const Control& control, int type, void* buffer, int count) {
  if (count < 0 || (buffer == nullptr && count > 0) || control.fails("oeminfo_read", type)) return 0;
  unique_fd fd(openRecord(type));
  if (!fd.ok()) return 0;
  unsigned char* bytes = static_cast<unsigned char*>(buffer);
  if (!readAll(fd.get(), bytes, static_cast<size_t>(count))) return 0;
  for (const Control::Corruption& corruption : control.corruptions) {
    if (corruption.type == type && corruption.offset < count) {
      bytes[corruption.offset] = static_cast<unsigned char>(~bytes[corruption.offset]);
    }
  }
  return 1;
}

// Removes the staging folder and the stand-in's folder when nothing is
// left in them, so that a handset that was written to keeps the one
// look-up per call of a handset without control or journal.
void removeEmptySimFolders() {
  rmdir(stagedFolder().c_str());
  rmdir(hostPath(kSimPath).c_str());
}

int initRecord(const Control& control, int type, int length) {
  if (length <= 0 || length > kRecordMax || control.fails("oeminfo_init", type) || !areaIsReady()) return 0;
  const std::string staged = stagedFile(type);
  unique_fd fd;
  // Another writer that has just finished may remove the empty folders
  // while they are made, or before the staged file is created in them.
  for (int attempt = 0; attempt < kStagingAttempts && !fd.ok(); ++attempt) {
    if (!orvalex::hostfile::makeFolders(stagedFolder())) {
      if (errno == ENOENT) continue;
      return 0;
    }
    removeStagedFilesOfDeadWriters();
    fd.reset(open(staged.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!fd.ok() && errno != ENOENT) return 0;
  }
  if (!fd.ok()) return 0;
  // The staged file's size holds the length until oeminfo_program fills it.
  if (ftruncate(fd.get(), length) == 0) return 1;
  unlink(staged.c_str());
  return 0;
}

// A write that fails leaves no staged file behind.
int abandonStagedWrite(const std::string& staged) {
  unlink(staged.c_str());
  removeEmptySimFolders();
  return 0;
}

int programRecord(const Control& control, int type, const void* bytes, int length) {
  const std::string staged = stagedFile(type);
  if (length <= 0 || bytes == nullptr || control.fails("oeminfo_program", type))
    return abandonStagedWrite(staged);
  unique_fd fd(open(staged.c_str(), O_WRONLY | O_CLOEXEC));
  struct stat status;
  if (!fd.ok() || fstat(fd.get(), &status) != 0 || status.st_size != length)
    return abandonStagedWrite(staged);
  // Synced here once; finalize only renames.
  if (!orvalex::hostfile::writeAll(fd.get(), bytes, static_cast<size_t>(length)) || fsync(fd.get()) != 0) {
    return abandonStagedWrite(staged);
  }
  return 1;
}

int finalizeRecord(const Control& control, int type) {
  const std::string staged = stagedFile(type);
  const std::string record = recordFile(type);
  if (control.fails("oeminfo_finalize", type) || record.empty()) return abandonStagedWrite(staged);
  if (rename(staged.c_str(), record.c_str()) != 0) return abandonStagedWrite(staged);
  removeEmptySimFolders();
  return orvalex::hostfile::syncFolderOf(record) ? 1 : 0;
}

}  // namespace

// Each entry catches everything: no C++ exception leaves the library, and
// a failure inside it (out of memory) is a failed call.

extern "C" int oeminfo_init_device(void) {
  try {
    const CallFiles files = callFiles();
    return files.journal([] { return std::string("oeminfo_init_device"); }, initDevice(files.control));
  } catch (...) {
    return 0;
  }
}

extern "C" int oeminfo_get_info(int type, int* first, int* size) {
  try {
    const CallFiles files = callFiles();
    return files.journal([type] { return "oeminfo_get_info " + std::to_string(type); },
                         getInfo(files.control, type, first, size));
  } catch (...) {
    return 0;
  }
}

extern "C" int oeminfo_read(int type, void* buffer, int count) {
  try {
    const CallFiles files = callFiles();
    return files.journal(
        [type, count] { return "oeminfo_read " + std::to_string(type) + " " + std::to_string(count); },
        readRecord(files.control, type, buffer, count));
  } catch (...) {
    return 0;
  }
}

extern "C" int oeminfo_init(int type, int length) {
  try {
    const CallFiles files = callFiles();
    return files.journal(
        [type, length] { return "oeminfo_init " + std::to_string(type) + " " + std::to_string(length); },
        initRecord(files.control, type, length));
  } catch (...) {
    return 0;
  }
}

extern "C" int oeminfo_program(int type, const void* bytes, int length) {
  try {
    const CallFiles files = callFiles();
    return files.journal(
        [type, length] { return "oeminfo_program " + std::to_string(type) + " " + std::to_string(length); },
        programRecord(files.control, type, bytes, length));
  } catch (...) {
    return 0;
  }
}

extern "C" int oeminfo_finalize(int type) {
  try {
    const CallFiles files = callFiles();
    return files.journal([type] { return "oeminfo_finalize " + std::to_string(type); },
                         finalizeRecord(files.control, type));
  } catch (...) {
    return 0;
  }
}
