// SPDX-License-Identifier: Apache-2.0
// Host stand-in of the OEM information library.
//
// The area is the folder dev/oeminfo under the device root; the record of a
// type is the file named by the type in decimal ("3", "28", "-1"), its bytes
// exactly the record's bytes and its size the record's size. A write is
// staged in a file of its own (.sim/oeminfo/staged/TYPE-PID-TID:
// oeminfo_init makes it, oeminfo_program fills and syncs it) and
// oeminfo_finalize renames it over the record and syncs the folder, so
// whatever moment the writer dies at, the record is the old one or the new
// one; a staged file whose write failed is removed at once, those of dead
// writers (exactly TYPE-PID-TID, the process gone) by the next
// oeminfo_init. Readers take no lock. Every file is found inside the device
// root (host/root/host_root.h): a record, the area or .sim that leads out
// of it is no record, no area, no simulator folder.
//
// .sim/oeminfo/control makes calls fail or misreport (see
// docs/handset-formats.md):
//   fail CALL [TYPE]      CALL returns 0 (for TYPE only, when given)
//   size TYPE N           oeminfo_get_info reports N for TYPE
//   corrupt TYPE OFFSET   oeminfo_read of TYPE hands back the byte at OFFSET inverted
// A control file with a line the stand-in does not understand makes every
// call fail, so that a typo never passes for a working area.
//
// When .sim/oeminfo/calls exists, every call appends "CALL ARGS -> RESULT".
//
// A request is the library's read (oeminfo_init_device, oeminfo_get_info,
// oeminfo_read) or write (oeminfo_init, oeminfo_program,
// oeminfo_finalize). Its first call makes the one look-up of the
// simulator's files and reads the control; the calls that follow it on the
// same thread, in that order, act on what it found, and oeminfo_read
// answers from the record as oeminfo_get_info read it (a small one), so
// that the record is read once. Any other call begins afresh. The staging
// folder stays between writes, so that a write makes no folder: the
// look-up asks for the control and the journal, whatever folders .sim
// holds.

#include <android-base/macros.h>
#include <errno.h>
#include <fcntl.h>
#include <oeminfo.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/file/file_text.h"
#include "host/file/host_file.h"
#include "host/root/host_root.h"

namespace {

using android::base::unique_fd;
using orvalex::hostroot::Root;

constexpr char kAreaPath[] = "/dev/oeminfo";
constexpr char kStagedPath[] = "/.sim/oeminfo/staged";
constexpr char kControlPath[] = "/.sim/oeminfo/control";
constexpr char kJournalPath[] = "/.sim/oeminfo/calls";
// Records the stand-in accepts for writing; the handset's area is small.
constexpr int kRecordMax = 1 << 20;
// Tries at making the staged file of a write (see initRecord).
constexpr int kStagingAttempts = 8;

std::string recordPath(int type) { return std::string(kAreaPath) + "/" + std::to_string(type); }

std::string typeName(int type) { return std::to_string(type); }

// A staged file's prefix: a type in decimal, as recordPath names it.
bool isTypePrefix(std::string_view prefix) {
  const size_t digits = !prefix.empty() && prefix[0] == '-' ? 1 : 0;
  if (prefix.size() == digits || prefix.size() > digits + 10) return false;
  for (size_t i = digits; i < prefix.size(); ++i) {
    if (prefix[i] < '0' || prefix[i] > '9') return false;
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

Control readControl(Root& root) {
  Control control;
  std::string text;
  {
    const unique_fd fd(orvalex::hostroot::openRegularFile(root, kControlPath));
    if (!fd.ok() || !orvalex::hostfile::readAllFrom(fd.get(), text))
      return control;  // no control file: nothing to change
  }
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

// One request of the library, on one thread.
struct Request {
  enum class Step { kNone, kAreaReady, kInfoGiven, kWriteBegun, kProgrammed };
  Step step = Step::kNone;
  std::string root;       // the root's host path: a request works on one handset
  bool simFiles = false;  // the look-up found simulator files: look for the journal
  Control control;
  // The record as oeminfo_get_info read it, for the oeminfo_read after it.
  int type = 0;
  bool held = false;
  std::string bytes;
};

thread_local Request tRequest;

// Whether a call on `root` comes next, after `before`, in the thread's
// request.
bool continues(const Root& root, Request::Step before) {
  return before != Request::Step::kNone && tRequest.step == before && tRequest.root == root.path();
}

// The request a call belongs to: the thread's, when the call is the one
// that comes next in it; else a new one, with its look-up.
Request& requestFor(Root& root, bool continued) {
  if (continued) return tRequest;
  tRequest = Request{};
  tRequest.root.assign(root.path());
  tRequest.simFiles = root.simFiles({kControlPath, kJournalPath}) != orvalex::hostroot::SimFiles::kNone;
  if (tRequest.simFiles) tRequest.control = readControl(root);
  return tRequest;
}

// Appends "CALL ARGS -> RESULT" to .sim/oeminfo/calls when that file
// exists; `call` makes the text only then. Returns the result.
template <class Call>
int journal(Root& root, const Request& request, Call call, int result) {
  if (!request.simFiles) return result;
  const unique_fd fd(orvalex::hostroot::openInPlace(root, kJournalPath, O_WRONLY | O_APPEND));
  if (fd.ok()) {
    const std::string line = call() + " -> " + std::to_string(result) + "\n";
    const ssize_t ignored = write(fd.get(), line.data(), line.size());
    (void)ignored;
  }
  return result;
}

bool areaIsReady(Root& root) { return unique_fd(root.open(kAreaPath, O_PATH | O_DIRECTORY | O_CLOEXEC)).ok(); }

int initDevice(Root& root, Request& request) {
  return !request.control.fails("oeminfo_init_device", std::nullopt) && areaIsReady(root) ? 1 : 0;
}

// Opens the record of `type` for reading, without waiting: a FIFO in a
// record's place must not block the open.
int openRecord(Root& root, int type) {
  return root.open(recordPath(type).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

int getInfo(Root& root, Request& request, int type, int* first, int* size) {
  if (first == nullptr || size == nullptr || request.control.fails("oeminfo_get_info", type)) return 0;
  const unique_fd fd(openRecord(root, type));
  if (!fd.ok()) return 0;
  const orvalex::hostfile::FileText text = orvalex::hostfile::readStart(fd.get());
  if (!text.regular || text.error != 0 || text.length() > INT32_MAX) return 0;
  *first = 0;  // each record lies in a file of its own
  *size = static_cast<int>(text.length());
  for (const auto& [sizeType, reported] : request.control.sizes) {
    if (sizeType == type) *size = reported;
  }
  request.type = type;
  request.held = text.size == text.length();
  if (request.held) request.bytes.assign(text.view());
  return 1;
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

int readRecord(Root& root, const Request& request, bool afterInfo, int type, void* buffer, int count) {
  if (count < 0 || (buffer == nullptr && count > 0) || request.control.fails("oeminfo_read", type)) return 0;
  unsigned char* bytes = static_cast<unsigned char*>(buffer);
  const size_t wanted = static_cast<size_t>(count);
  if (afterInfo && request.held && request.type == type) {
    if (request.bytes.size() < wanted) return 0;  // the record is shorter than asked
    memcpy(bytes, request.bytes.data(), wanted);
  } else {
    const unique_fd fd(openRecord(root, type));
    struct stat status;
    if (!fd.ok() || fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        !readAll(fd.get(), bytes, wanted)) {
      return 0;
    }
  }
  for (const Control::Corruption& corruption : request.control.corruptions) {
    if (corruption.type == type && corruption.offset < count) {
      bytes[corruption.offset] = static_cast<unsigned char>(~bytes[corruption.offset]);
    }
  }
  return 1;
}

int initRecord(Root& root, const Request& request, int type, int length) {
  if (length <= 0 || length > kRecordMax || request.control.fails("oeminfo_init", type) || !root.bind() ||
      !areaIsReady(root)) {
    return 0;
  }
  const std::string staged = orvalex::hostfile::stagedName(typeName(type));
  unique_fd staging;
  unique_fd fd;
  // Whoever clears .sim (a test, a person) may remove the folders while
  // they are made, or before the staged file is created in them.
  for (int attempt = 0; attempt < kStagingAttempts && !fd.ok(); ++attempt) {
    staging.reset(root.openFolder(kStagedPath, true));
    if (!staging.ok()) {
      if (errno == ENOENT) continue;
      return 0;
    }
    orvalex::hostfile::removeStagedFilesOfDeadWriters(staging.get(), isTypePrefix);
    fd.reset(orvalex::hostfile::createStaged(staging.get(), staged.c_str(), 0644));
    if (!fd.ok() && errno != ENOENT) return 0;
  }
  if (!fd.ok()) return 0;
  // The staged file's size holds the length until oeminfo_program fills it.
  if (ftruncate(fd.get(), length) == 0) return 1;
  unlinkat(staging.get(), staged.c_str(), 0);
  return 0;
}

// A write that fails leaves no staged file behind.
int abandonStagedWrite(Root& root, int type) {
  const unique_fd staging(root.openFolder(kStagedPath));
  if (staging.ok()) unlinkat(staging.get(), orvalex::hostfile::stagedName(typeName(type)).c_str(), 0);
  return 0;
}

int programRecord(Root& root, const Request& request, int type, const void* bytes, int length) {
  if (length <= 0 || bytes == nullptr || request.control.fails("oeminfo_program", type) || !root.bind()) {
    return abandonStagedWrite(root, type);
  }
  const unique_fd staging(root.openFolder(kStagedPath));
  const unique_fd fd(staging.ok() ? openat(staging.get(), orvalex::hostfile::stagedName(typeName(type)).c_str(),
                                       O_WRONLY | O_NOFOLLOW | O_CLOEXEC)
                              : -1);
  struct stat status;
  // Written in place: a staged file that is a hard link to a file elsewhere is no write of ours.
  if (!fd.ok() || fstat(fd.get(), &status) != 0 || status.st_size != length || status.st_nlink != 1) {
    return abandonStagedWrite(root, type);
  }
  // Synced here once; finalize only renames.
  if (!orvalex::hostfile::writeAll(fd.get(), bytes, static_cast<size_t>(length)) || fsync(fd.get()) != 0) {
    return abandonStagedWrite(root, type);
  }
  return 1;
}

// Whether the record of `type` is a link that leads out of the root: such
// a record is refused, not replaced.
bool leadsOut(Root& root, int area, int type) {
  struct stat status;
  if (fstatat(area, typeName(type).c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(status.st_mode)) {
    return false;
  }
  const unique_fd target(root.open(recordPath(type).c_str(), O_PATH | O_CLOEXEC));
  return !target.ok() && errno == EXDEV;
}

int finalizeRecord(Root& root, const Request& request, int type) {
  if (request.control.fails("oeminfo_finalize", type) || !root.bind()) return abandonStagedWrite(root, type);
  const std::string staged = orvalex::hostfile::stagedName(typeName(type));
  const std::string name = typeName(type);
  bool synced = false;
  {
    const unique_fd area(root.openFolder(kAreaPath));
    const unique_fd staging(root.openFolder(kStagedPath));
    if (!area.ok() || !staging.ok() || leadsOut(root, area.get(), type) ||
        renameat(staging.get(), staged.c_str(), area.get(), name.c_str()) != 0) {
      return abandonStagedWrite(root, type);
    }
    synced = fsync(area.get()) == 0;
  }
  return synced ? 1 : 0;
}

// Each entry catches everything: no C++ exception leaves the library, and
// a failure inside it (out of memory) is a failed call and ends the
// request.

// One call: `work(root, request, continued)`, where `continued` says that
// the call came next in its request after `before`; the request goes on
// to `after` when the call succeeds.
template <class Work, class Text>
int call(Request::Step before, Request::Step after, Work work, Text text) {
  try {
    Root root;
    const bool continued = continues(root, before);
    Request& request = requestFor(root, continued);
    const int result = work(root, request, continued);
    request.step = result != 0 ? after : Request::Step::kNone;
    return journal(root, request, text, result);
  } catch (...) {
    tRequest = Request{};
    return 0;
  }
}

}  // namespace

extern "C" int oeminfo_init_device(void) {
  return call(
      Request::Step::kNone, Request::Step::kAreaReady,
      [](Root& root, Request& request, bool) { return initDevice(root, request); },
      [] { return std::string("oeminfo_init_device"); });
}

extern "C" int oeminfo_get_info(int type, int* first, int* size) {
  return call(
      Request::Step::kAreaReady, Request::Step::kInfoGiven,
      [=](Root& root, Request& request, bool) { return getInfo(root, request, type, first, size); },
      [type] { return "oeminfo_get_info " + std::to_string(type); });
}

extern "C" int oeminfo_read(int type, void* buffer, int count) {
  return call(
      Request::Step::kInfoGiven, Request::Step::kNone,
      [=](Root& root, Request& request, bool afterInfo) {
        return readRecord(root, request, afterInfo, type, buffer, count);
      },
      [type, count] { return "oeminfo_read " + std::to_string(type) + " " + std::to_string(count); });
}

extern "C" int oeminfo_init(int type, int length) {
  return call(
      Request::Step::kNone, Request::Step::kWriteBegun,
      [=](Root& root, Request& request, bool) { return initRecord(root, request, type, length); },
      [type, length] { return "oeminfo_init " + std::to_string(type) + " " + std::to_string(length); });
}

extern "C" int oeminfo_program(int type, const void* bytes, int length) {
  return call(
      Request::Step::kWriteBegun, Request::Step::kProgrammed,
      [=](Root& root, Request& request, bool) { return programRecord(root, request, type, bytes, length); },
      [type, length] { return "oeminfo_program " + std::to_string(type) + " " + std::to_string(length); });
}

extern "C" int oeminfo_finalize(int type) {
  return call(
      Request::Step::kProgrammed, Request::Step::kNone,
      [=](Root& root, Request& request, bool) { return finalizeRecord(root, request, type); },
      [type] { return "oeminfo_finalize " + std::to_string(type); });
}
