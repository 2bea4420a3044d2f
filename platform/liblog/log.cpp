// SPDX-License-Identifier: Apache-2.0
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
// close per entry would cost more than the write. It is taken only when it
// can be written without waiting: opened with O_NONBLOCK (a FIFO without a
// reader refuses, and one with a reader is no file) and kept only when it
// is a regular file; anything else is said once and the entries go to
// standard error. The file is opened anew when the variable names another
// file, after __android_log_close(), and when the file held is no longer
// the one at its path (removed, renamed away, or another renamed over it).
//
// An entry makes no system call but its write: a program that moves its
// own capture (a test that removes it, a rotation) calls
// __android_log_close() after the move, and its next entry is in the new
// file. A move by anyone else is told by an inotify watch on the file held,
// in the process's one instance: its thread (host/watch) reads the event
// and changes this file's word, which every entry reads before it writes;
// only after a change is the path looked at. So lines written between the
// move and the thread's read (microseconds) still reach the file as it
// was, and none after. A forked child has no such thread: each of its
// entries reads the watch first (one ioctl), so its next entry after any
// move is in the new file. No signal plays a part, so nothing a program does
// with its signals changes this. Where no watch can be had, the path is
// looked at before every entry instead. An entry without the variable
// closes the file.

#include <android/log.h>
#include <errno.h>
#include <fcntl.h>
#include <log/log.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "host/text/escaped_text.h"
#include "host/watch/host_watch.h"

namespace {

constexpr const char* kLogFileEnv = "ORVALEX_LOG_FILE";

// The platform's logger keeps at most this many bytes of one entry: the
// priority byte, the tag and the message, each text with its NUL. A longer
// message is cut to fit, as on the handset.
constexpr size_t kEntryPayloadMax = 4068;

// A captured line: the priority's digits, two tabs, the escaped tag and
// message (together at most one entry's payload) and the newline.
constexpr size_t kPriorityTextMax = 12;
constexpr size_t kCaptureLineMax = kPriorityTextMax + 2 + orvalex::hosttext::kEscapedBytesMax * kEntryPayloadMax + 1;
// A line of standard error: the letter, "/", the escaped tag, ": ", the
// escaped message and the newline.
constexpr size_t kShownLineMax = 4 + orvalex::hosttext::kEscapedBytesMax * kEntryPayloadMax + 1;

// What moves the file held away from its path or changes its link count:
// attributes (the link count among them), and the file moved away or gone.
constexpr uint32_t kWatchEvents = IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF;
// Tries at opening a file that is still the one at its path once watched.
constexpr int kOpenTries = 3;

// The message, cut to what an entry with a tag of `tagLength` can hold:
// formatted into `text` (of kEntryPayloadMax bytes), or for a format of
// just "%s" (the library's lines of fixed text) the argument itself, as
// vsnprintf would copy it.
std::string_view formatMessage(char (&text)[kEntryPayloadMax], size_t tagLength, const char* fmt, va_list args) {
  if (fmt == nullptr) return {};
  const size_t messageMax = tagLength + 3 < kEntryPayloadMax ? kEntryPayloadMax - tagLength - 3 : 0;
  if (strcmp(fmt, "%s") == 0) {
    const char* argument = va_arg(args, const char*);
    if (argument == nullptr) argument = "(null)";
    return {argument, strnlen(argument, messageMax)};
  }
  const int length = vsnprintf(text, messageMax + 1, fmt, args);
  if (length <= 0) return {};
  return {text, std::min(static_cast<size_t>(length), messageMax)};
}

char priorityLetter(int prio) {
  static const char kLetters[] = "??VDIWEFS";
  return (prio >= 0 && prio <= ANDROID_LOG_SILENT) ? kLetters[prio] : '?';
}

// Writes the priority in decimal at `out`, as "%d" would; the end.
char* priorityDigits(int prio, char* out) {
  char digits[kPriorityTextMax];
  char* first = digits + sizeof digits;
  unsigned magnitude = prio < 0 ? 0u - static_cast<unsigned>(prio) : static_cast<unsigned>(prio);
  do {
    *--first = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (prio < 0) *--first = '-';
  return std::copy(first, digits + sizeof digits, out);
}

void writeEntry(int fd, const char* entry, size_t size) {
  // One write carries the whole entry; a short write (a full disk) is not
  // retried, since a second write could interleave with another writer.
  ssize_t ignored = write(fd, entry, size);
  (void)ignored;
}

// The capture file held between entries.
class CaptureFile {
 public:
  CaptureFile() {
    pthread_atfork([] { file().mutex_.lock(); }, [] { file().mutex_.unlock(); },
                   [] {
                     // The watch reports to the parent: the child opens and
                     // watches its own from its next entry on.
                     CaptureFile& child = file();
                     child.forgetInChild();
                     child.mutex_.unlock();
                   });
  }

  // Never destroyed: threads may log while the process exits.
  static CaptureFile& file() {
    static CaptureFile* const held = new CaptureFile;
    return *held;
  }

  // Appends the line to the file at `path`; false when it does not open,
  // with `warning` set the first time that path fails (it is not tried
  // again until the variable names another file).
  bool append(const char* path, const char* line, size_t size, std::string& warning) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!holds(path)) {
      closeHeld();
      if (failedPath_ == path) return false;
      if (!openAt(path)) {
        failedPath_ = path;
        warning = std::string("liblog: cannot write ") + kLogFileEnv + "=" + path + " (" + strerror(errno) +
                  "): log entries go to standard error\n";
        return false;
      }
      failedPath_.clear();
    }
    // Written under the lock: the descriptor cannot be swapped meanwhile.
    writeEntry(fd_, line, size);
    return true;
  }

  // Closes the file held, if any.
  void release() {
    const std::lock_guard<std::mutex> lock(mutex_);
    closeHeld();
  }

  // __android_log_close(): the file held closed, and the next entry opens
  // the one at the path, tried again even when it did not open before.
  void reopenAtNextEntry() {
    const std::lock_guard<std::mutex> lock(mutex_);
    closeHeld();
    failedPath_.clear();
  }

 private:
  // Whether the file held is still the capture at `path`.
  bool holds(const char* path) {
    if (fd_ < 0 || path_ != path) return false;
    if (!watched_) return stillAt(path);
    // Without the thread (a forked child) the word changes in this read.
    if (!toldByThread_) orvalex::hostwatch::takeEvents(client_, noEvents_);
    const uint32_t now = changes_.load(std::memory_order_acquire);
    if (now == heldAt_) return true;  // nothing told since it was last at its path
    if ((now & orvalex::hostwatch::kNotTold) != 0) {
      unwatch();
      return stillAt(path);
    }
    if (!stillAt(path)) return false;
    heldAt_ = now;
    return true;
  }

  // Whether the file held is linked at `path` still.
  bool stillAt(const char* path) const {
    struct stat held;
    struct stat named;
    return fstat(fd_, &held) == 0 && held.st_nlink > 0 && stat(path, &named) == 0 && named.st_dev == held.st_dev &&
           named.st_ino == held.st_ino;
  }

  bool openAt(const char* path) {
    for (int tries = 0; tries < kOpenTries; ++tries) {
      // Never waiting: a FIFO in its place refuses (no reader) or is no file.
      fd_ = open(path, O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
      if (fd_ < 0) return false;
      struct stat status;
      if (fstat(fd_, &status) != 0 || !S_ISREG(status.st_mode)) {
        closeHeld();
        errno = EINVAL;
        return false;
      }
      path_ = path;
      // Watched after the open, and the word read after the watch: when
      // the file is still the one at its path then, the watch is on the
      // file held, and any later change moves the word past what was read.
      if (!watch(path)) return true;  // unwatched: the path looked at before every entry
      const uint32_t at = changes_.load(std::memory_order_acquire);
      if ((at & orvalex::hostwatch::kNotTold) != 0) {
        unwatch();
        return true;
      }
      if (stillAt(path)) {
        heldAt_ = at;
        return true;
      }
      closeHeld();  // replaced between the open and the watch
    }
    return fd_ >= 0;
  }

  // Watches the file at `path`; false when it cannot be watched.
  bool watch(const char* path) {
    orvalex::hostwatch::removeWatches(client_);  // and what an earlier file's watch left
    watched_ = orvalex::hostwatch::addWatch(client_, path, kWatchEvents) >= 0;
    toldByThread_ = watched_ && orvalex::hostwatch::toldByThread();
    return watched_;
  }

  // No longer told of changes: the path looked at before every entry.
  void unwatch() {
    if (watched_) orvalex::hostwatch::removeWatches(client_);
    watched_ = false;
  }

  void closeHeld() {
    unwatch();
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    path_.clear();
  }

  void forgetInChild() {
    watched_ = false;  // the instance forgot the watch, and the thread is the parent's
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    path_.clear();
  }

  std::mutex mutex_;
  int fd_ = -1;
  std::string path_;
  std::string failedPath_;  // the file that did not open last
  // Changed by the instance's thread whenever the file held may have moved.
  std::atomic<uint32_t> changes_{0};
  // The told client of the process's one inotify instance, made before the
  // fork handlers above so that the instance's run inside them.
  const int client_ = orvalex::hostwatch::newToldClient(&changes_);
  bool watched_ = false;       // the file held is watched
  bool toldByThread_ = false;  // and the instance's thread changes the word
  uint32_t heldAt_ = 0;        // changes_ when the file held was last at its path
  std::vector<orvalex::hostwatch::Event> noEvents_;  // what a told client's take gives
};

// Writes an entry as a person reads it, "P/TAG: MESSAGE", to standard error.
void showEntry(int prio, std::string_view tag, std::string_view message) {
  if (!message.empty() && message.back() == '\n') message.remove_suffix(1);
  // A tag of more than an entry's payload: the line is made on the heap.
  std::string longLine;
  char lineBuffer[kShownLineMax];
  char* line = lineBuffer;
  if (tag.size() + message.size() > kEntryPayloadMax) {
    longLine.resize(4 + orvalex::hosttext::kEscapedBytesMax * (tag.size() + message.size()) + 1);
    line = longLine.data();
  }
  char* end = line;
  *end++ = priorityLetter(prio);
  *end++ = '/';
  end = orvalex::hosttext::escapeInto(tag, end);
  *end++ = ':';
  *end++ = ' ';
  end = orvalex::hosttext::escapeInto(message, end);
  *end++ = '\n';
  writeEntry(STDERR_FILENO, line, static_cast<size_t>(end - line));
}

}  // namespace

extern "C" int __android_log_print(int prio, const char* tag, const char* fmt, ...) {
  try {
    const size_t tagLength = tag != nullptr ? strlen(tag) : 0;
    const std::string_view tagText(tag != nullptr ? tag : "", tagLength);
    char text[kEntryPayloadMax];
    va_list args;
    va_start(args, fmt);
    const std::string_view message = formatMessage(text, tagLength, fmt, args);
    va_end(args);

    const char* logFile = getenv(kLogFileEnv);
    if (logFile != nullptr && logFile[0] != '\0') {
      // A tag of more than an entry's payload leaves no room for a message;
      // its line is made on the heap.
      std::string longLine;
      char lineBuffer[kCaptureLineMax];
      char* line = lineBuffer;
      if (tagLength + message.size() > kEntryPayloadMax) {
        longLine.resize(kPriorityTextMax + 3 + orvalex::hosttext::kEscapedBytesMax * (tagLength + message.size()));
        line = longLine.data();
      }
      char* end = priorityDigits(prio, line);
      *end++ = '\t';
      end = orvalex::hosttext::escapeInto(tagText, end);
      *end++ = '\t';
      end = orvalex::hosttext::escapeInto(message, end);
      *end++ = '\n';
      std::string warning;
      if (!CaptureFile::file().append(logFile, line, static_cast<size_t>(end - line), warning)) {
        if (!warning.empty()) writeEntry(STDERR_FILENO, warning.data(), warning.size());
        showEntry(prio, tagText, message);
      }
    } else {
      CaptureFile::file().release();
      showEntry(prio, tagText, message);
    }
    return static_cast<int>(message.size());
  } catch (...) {
    return -1;  // out of memory: the entry is lost, the caller goes on
  }
}

extern "C" void __android_log_close() { CaptureFile::file().reopenAtNextEntry(); }
