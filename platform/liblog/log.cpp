// Host stand-in of the Android log library.
//
// With ORVALEX_LOG_FILE set, every entry is appended to that file as one
// line, "PRIO<TAB>TAG<TAB>MESSAGE<LF>", written with a single write(2) so
// that entries of several threads or processes never interleave. The
// message is escaped so that one entry is always one line, and cut as the
// platform's logger cuts it (kEntryPayloadMax). Without the variable,
// and when the file it names cannot be opened (said once, on standard
// error), entries go to standard error in logcat's tag form, the form in
// which every host tool shows a log line to a person: "P/TAG: MESSAGE",
// the priority's letter, the message escaped without its one final newline.
//
// The capture file is opened at its first entry and held: an open and a
// close per entry would cost more than the write. It is opened anew when
// the variable names another file, and when the file held was removed or
// replaced (its link count is 0), so that a test that removes the capture
// sees the next entry in a new file. An entry without the variable closes
// it.

#include <android/log.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <string_view>

#include "escaped_text.h"

namespace {

constexpr const char* kLogFileEnv = "ORVALEX_LOG_FILE";

// The platform's logger keeps at most this many bytes of one entry: the
// priority byte, the tag and the message, each text with its NUL. A longer
// message is cut to fit, as on the handset.
constexpr size_t kEntryPayloadMax = 4068;

// Formats the message into `text` (of kEntryPayloadMax bytes), cut to what
// an entry with `tag` can hold; its length.
size_t formatMessage(char (&text)[kEntryPayloadMax], const char* tag, const char* fmt, va_list args) {
  if (fmt == nullptr) return 0;
  const size_t tagLength = tag != nullptr ? strlen(tag) : 0;
  const size_t messageMax = tagLength + 3 < kEntryPayloadMax ? kEntryPayloadMax - tagLength - 3 : 0;
  const int length = vsnprintf(text, messageMax + 1, fmt, args);
  if (length <= 0) return 0;
  return std::min(static_cast<size_t>(length), messageMax);
}

char priorityLetter(int prio) {
  static const char kLetters[] = "??VDIWEFS";
  return (prio >= 0 && prio <= ANDROID_LOG_SILENT) ? kLetters[prio] : '?';
}

void writeEntry(int fd, const std::string& entry) {
  // One write carries the whole entry; a short write (a full disk) is not
  // retried, since a second write could interleave with another writer.
  ssize_t ignored = write(fd, entry.data(), entry.size());
  (void)ignored;
}

// The capture file held between entries.
class CaptureFile {
 public:
  // Appends `entry` to the file at `path`; false when it does not open,
  // with `warning` set the first time that path fails (it is not tried
  // again until the variable names another file).
  bool append(const char* path, const std::string& entry, std::string& warning) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!holds(path)) {
      closeHeld();
      if (failedPath_ == path) return false;
      fd_ = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
      if (fd_ < 0) {
        failedPath_ = path;
        warning = std::string("liblog: cannot write ") + kLogFileEnv + "=" + path + " (" + strerror(errno) +
                  "): log entries go to standard error\n";
        return false;
      }
      failedPath_.clear();
      path_ = path;
    }
    // Written under the lock: the descriptor cannot be swapped meanwhile.
    writeEntry(fd_, entry);
    return true;
  }

  // Closes the file held, if any.
  void release() {
    const std::lock_guard<std::mutex> lock(mutex_);
    closeHeld();
  }

 private:
  bool holds(const char* path) const {
    if (fd_ < 0 || path_ != path) return false;
    // Only the link count is asked for: a full fstat of a file being
    // appended to costs more than the write itself.
    struct statx status;
    if (statx(fd_, "", AT_EMPTY_PATH, STATX_NLINK, &status) == 0) return status.stx_nlink > 0;
    struct stat fallback;
    return fstat(fd_, &fallback) == 0 && fallback.st_nlink > 0;
  }
  void closeHeld() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    path_.clear();
  }

  std::mutex mutex_;
  int fd_ = -1;
  std::string path_;
  std::string failedPath_;  // the file that did not open last
};

// An entry as a person reads it: "P/TAG: MESSAGE".
std::string shownEntry(int prio, const char* tag, std::string_view message) {
  std::string entry;
  entry.reserve(message.size() + 16);
  entry += priorityLetter(prio);
  entry += '/';
  if (tag != nullptr) orvalex::hosttext::escapeAppend(tag, entry);
  entry += ": ";
  if (!message.empty() && message.back() == '\n') message.remove_suffix(1);
  orvalex::hosttext::escapeAppend(message, entry);
  entry += '\n';
  return entry;
}

// Never destroyed: threads may log while the process exits.
CaptureFile& captureFile() {
  static CaptureFile* const file = new CaptureFile;
  return *file;
}

}  // namespace

extern "C" int __android_log_print(int prio, const char* tag, const char* fmt, ...) {
  try {
    char text[kEntryPayloadMax];
    va_list args;
    va_start(args, fmt);
    const std::string_view message(text, formatMessage(text, tag, fmt, args));
    va_end(args);

    const char* logFile = getenv(kLogFileEnv);
    std::string entry;
    if (logFile != nullptr && logFile[0] != '\0') {
      entry.reserve(message.size() + 16);
      entry += std::to_string(prio);
      entry += '\t';
      if (tag != nullptr) orvalex::hosttext::escapeAppend(tag, entry);
      entry += '\t';
      orvalex::hosttext::escapeAppend(message, entry);
      entry += '\n';
      std::string warning;
      if (!captureFile().append(logFile, entry, warning)) {
        if (!warning.empty()) writeEntry(STDERR_FILENO, warning);
        writeEntry(STDERR_FILENO, shownEntry(prio, tag, message));
      }
    } else {
      captureFile().release();
      writeEntry(STDERR_FILENO, shownEntry(prio, tag, message));
    }
    return static_cast<int>(message.size());
  } catch (...) {
    return -1;  // out of memory: the entry is lost, the caller goes on
  }
}
