// Host stand-in of the Android log library.
//
// With ORVALEX_LOG_FILE set, every entry is appended to that file as one
// line, "PRIO<TAB>TAG<TAB>MESSAGE<LF>", written with a single write(2) so
// that entries of several threads or processes never interleave. The
// message is escaped so that one entry is always one line, and cut as the
// platform's logger cuts it (kEntryPayloadMax). Without the variable,
// entries go to standard error in logcat's brief form.

#include <android/log.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "escaped_text.h"

namespace {

constexpr const char* kLogFileEnv = "ORVALEX_LOG_FILE";

// The platform's logger keeps at most this many bytes of one entry: the
// priority byte, the tag and the message, each text with its NUL. A longer
// message is cut to fit, as on the handset.
constexpr size_t kEntryPayloadMax = 4068;

std::string formatMessage(const char* tag, const char* fmt, va_list args) {
  if (fmt == nullptr) return std::string();
  const size_t tagLength = tag != nullptr ? strlen(tag) : 0;
  const size_t messageMax = tagLength + 3 < kEntryPayloadMax ? kEntryPayloadMax - tagLength - 3 : 0;
  char text[kEntryPayloadMax];
  const int length = vsnprintf(text, messageMax + 1, fmt, args);
  if (length <= 0) return std::string();
  return std::string(text, std::min(static_cast<size_t>(length), messageMax));
}

char priorityLetter(int prio) {
  static const char kLetters[] = "??VDIWEFS";
  return (prio >= 0 && prio <= ANDROID_LOG_SILENT) ? kLetters[prio] : '?';
}

void writeAll(int fd, const std::string& entry) {
  // One write carries the whole entry; a short write (a full disk) is not
  // retried, since a second write could interleave with another writer.
  ssize_t ignored = write(fd, entry.data(), entry.size());
  (void)ignored;
}

}  // namespace

extern "C" int __android_log_print(int prio, const char* tag, const char* fmt, ...) {
  try {
    va_list args;
    va_start(args, fmt);
    const std::string message = formatMessage(tag, fmt, args);
    va_end(args);

    const char* logFile = getenv(kLogFileEnv);
    std::string entry;
    if (logFile != nullptr && logFile[0] != '\0') {
      entry = std::to_string(prio);
      entry += '\t';
      if (tag != nullptr) entry += orvalex::hosttext::escape(tag);
      entry += '\t';
      entry += orvalex::hosttext::escape(message);
      entry += '\n';
      // Opened and closed around every entry: the log holds no descriptor
      // between calls, and a file removed by a test is simply made anew.
      const int fd = open(logFile, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
      if (fd < 0) return -1;
      writeAll(fd, entry);
      close(fd);
    } else {
      entry += priorityLetter(prio);
      entry += '/';
      entry += (tag != nullptr) ? tag : "";
      entry += "(" + std::to_string(getpid()) + "): ";
      entry += message;
      if (entry.empty() || entry.back() != '\n') entry += '\n';
      writeAll(STDERR_FILENO, entry);
    }
    return static_cast<int>(message.size());
  } catch (...) {
    return -1;  // out of memory: the entry is lost, the caller goes on
  }
}
