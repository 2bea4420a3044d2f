// SPDX-License-Identifier: Apache-2.0
// Host stand-in of the AT-lock library.
//
// The lock lives in two files of the handset, under the device root:
//   data/atlock/state      the lock state, a decimal integer ("1\n");
//                          missing or unreadable, the state is -1
//   data/atlock/password   the stored password: the file's bytes, one
//                          trailing newline dropped, at most 64 bytes
// and in the simulator's own folder .sim/atlock/:
//   control    read on every call, makes calls fail (see below)
//   calls      when it exists, every call appends one line to it
//   state.tmp  the new state, synced, then renamed over data/atlock/state
// A check that writes the state holds an flock on the folder data/atlock
// meanwhile. Every file is found inside the device root, once per call
// (host/root/host_root.h).
//
// control holds one directive per line ('#' comments, blank lines):
//   state N      states_at_lock returns N without reading the state file
//   fail check   atlock_password_check returns 0 without comparing
// A control file with a line the stand-in does not understand makes every
// call fail (-1 and 0), so that a typo never passes for a working lock.
//
// The journal lines are "states_at_lock -> N" and
// "atlock_password_check length=L op=OP -> R": the password's length,
// never its bytes. Nothing else is written anywhere, and the password
// buffers are wiped before each call returns.

#include <android-base/macros.h>
#include <atpswdck.h>
#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <string>

#include "host/file/host_file.h"
#include "host/root/host_root.h"

namespace {

constexpr const char kStateFolderPath[] = "/data/atlock";
constexpr const char kStateName[] = "state";
constexpr const char kStatePath[] = "/data/atlock/state";
constexpr const char kPasswordPath[] = "/data/atlock/password";
constexpr const char kSimLockFolderPath[] = "/.sim/atlock";
constexpr const char kControlPath[] = "/.sim/atlock/control";
constexpr const char kJournalPath[] = "/.sim/atlock/calls";
constexpr const char kStagedStateName[] = "state.tmp";

constexpr size_t kPasswordMax = 64;
constexpr size_t kStateTextMax = 32;
constexpr size_t kControlTextMax = 4096;
constexpr size_t kJournalLineMax = 128;
constexpr int kUnreadableState = -1;

using android::base::unique_fd;
using orvalex::hostroot::Root;

// Stores that the compiler may not drop although the bytes are never read
// again: a password must not outlive the call in memory it leaves behind.
void wipe(void* bytes, size_t size) {
  volatile unsigned char* cursor = static_cast<volatile unsigned char*>(bytes);
  while (size-- > 0) *cursor++ = 0;
}

// Reads at most `capacity` bytes of a device file into `buffer`: the count
// read, or -1 when the file does not open, is not a regular file or a read
// fails.
ssize_t readFile(Root& root, const char* devicePath, char* buffer, size_t capacity) {
  const unique_fd fd(orvalex::hostroot::openRegularFile(root, devicePath));
  if (!fd.ok()) return -1;
  size_t done = 0;
  while (done < capacity) {
    const ssize_t got = TEMP_FAILURE_RETRY(read(fd.get(), buffer + done, capacity - done));
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return static_cast<ssize_t>(done);
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A decimal int with white space before it and blanks after it, all of
// `text`. from_chars takes a '-' but no '+'; after either, a digit must
// follow.
bool parseInt(const char* text, int& value) {
  while (isspace(static_cast<unsigned char>(*text))) ++text;
  const bool minus = *text == '-';
  const char* const digits = (minus || *text == '+') ? text + 1 : text;
  if (*digits < '0' || *digits > '9') return false;
  int parsed = 0;
  const std::from_chars_result result = std::from_chars(minus ? text : digits, text + strlen(text), parsed);
  if (result.ec != std::errc{}) return false;
  const char* rest = result.ptr;
  while (isBlank(*rest)) ++rest;
  if (*rest != '\0') return false;
  value = parsed;
  return true;
}

// What .sim/atlock/control asks of the calls.
struct Control {
  bool understood = true;
  bool hasState = false;
  int state = 0;
  bool failCheck = false;
};

// Splits `line` in place into at most `max` blank-separated words.
size_t splitWords(char* line, char** words, size_t max) {
  size_t count = 0;
  char* cursor = line;
  while (*cursor != '\0') {
    while (isBlank(*cursor)) ++cursor;
    if (*cursor == '\0') break;
    if (count == max) return max + 1;  // more words than any directive has
    words[count++] = cursor;
    while (*cursor != '\0' && !isBlank(*cursor)) ++cursor;
    if (*cursor != '\0') *cursor++ = '\0';
  }
  return count;
}

// What the one look-up of the call found: whether .sim may hold the
// control and the journal.
struct SimFiles {
  Root& root;
  bool maybe;
  explicit SimFiles(Root& handset)
      : root(handset), maybe(handset.simFiles({kControlPath, kJournalPath}) != orvalex::hostroot::SimFiles::kNone) {}
};

Control readControl(const SimFiles& sim) {
  Control control;
  if (!sim.maybe) return control;
  char text[kControlTextMax + 1] = {};
  const ssize_t size = readFile(sim.root, kControlPath, text, kControlTextMax + 1);
  if (size < 0) return control;  // no control file: nothing to change
  if (static_cast<size_t>(size) > kControlTextMax) {
    control.understood = false;
    return control;
  }
  char* line = text;
  while (line != nullptr && *line != '\0') {
    char* next = strchr(line, '\n');
    if (next != nullptr) *next++ = '\0';
    char* hash = strchr(line, '#');
    if (hash != nullptr) *hash = '\0';
    constexpr size_t kWordsMax = 2;
    char* words[kWordsMax] = {};
    const size_t count = splitWords(line, words, kWordsMax);
    if (count == 0) {
      // a blank or comment line
    } else if (count == 2 && strcmp(words[0], "state") == 0 && parseInt(words[1], control.state)) {
      control.hasState = true;
    } else if (count == 2 && strcmp(words[0], "fail") == 0 && strcmp(words[1], "check") == 0) {
      control.failCheck = true;
    } else {
      control.understood = false;
    }
    line = next;
  }
  return control;
}

// Appends one line to .sim/atlock/calls when that file exists.
void journal(const SimFiles& sim, const char* line) {
  if (!sim.maybe) return;
  const unique_fd fd(orvalex::hostroot::openInPlace(sim.root, kJournalPath, O_WRONLY | O_APPEND));
  if (!fd.ok()) return;
  const ssize_t ignored = write(fd.get(), line, strlen(line));
  (void)ignored;
}

int readState(Root& root) {
  char text[kStateTextMax + 2] = {};  // one byte to see a longer file, and the NUL
  const ssize_t size = readFile(root, kStatePath, text, kStateTextMax + 1);
  int state = kUnreadableState;
  if (size <= 0 || static_cast<size_t>(size) > kStateTextMax || !parseInt(text, state))
    return kUnreadableState;
  return state;
}

// Replaces the state file through the staged file beside the journal
// (hostfile::replaceAt: written, synced, renamed, folder synced), so a
// writer killed at any moment leaves the old state or the new one. Writers
// take turns on the state's folder, as they share the staged file; every
// step works beneath one descriptor of the root. Without the folder
// data/atlock there is no lock to change.
bool writeState(Root& root, int state) {
  if (!root.bind()) return false;
  const unique_fd stateFolder(root.openFolder(kStateFolderPath));
  if (!stateFolder.ok()) return false;
  if (TEMP_FAILURE_RETRY(flock(stateFolder.get(), LOCK_EX)) != 0) return false;
  char text[kStateTextMax];
  const int length = snprintf(text, sizeof text, "%d\n", state);
  bool written = false;
  {
    const unique_fd staging(root.openFolder(kSimLockFolderPath, true));
    written = staging.ok() &&
              orvalex::hostfile::replaceAt(stateFolder.get(), kStateName, staging.get(), kStagedStateName,
                                           std::string_view(text, static_cast<size_t>(length)));
  }
  // The staging folder stays: the look-up of the simulator's files asks
  // for the files a call may consult, not for folders.
  return written;
}

// The stored password, zero-filled after its bytes; false when there is
// none or it is longer than the stand-in keeps.
bool readStoredPassword(Root& root, char (&stored)[kPasswordMax], size_t& length) {
  char text[kPasswordMax + 2] = {};  // one newline more, and one byte to see a longer file
  const ssize_t size = readFile(root, kPasswordPath, text, sizeof text);
  bool usable = false;
  if (size >= 0) {
    length = static_cast<size_t>(size);
    if (length > 0 && text[length - 1] == '\n') --length;
    if (length <= kPasswordMax) {
      memcpy(stored, text, length);
      usable = true;
    }
  }
  wipe(text, sizeof text);
  return usable;
}

// Compares two passwords, each zero-filled to kPasswordMax bytes, over all
// of those bytes whatever they hold, so that the time taken tells nothing
// of where they first differ.
bool samePassword(const char (&a)[kPasswordMax], size_t aLength, const char (&b)[kPasswordMax],
                  size_t bLength) {
  volatile unsigned char difference = 0;
  for (size_t i = 0; i < kPasswordMax; ++i) {
    difference = static_cast<unsigned char>(difference | (a[i] ^ b[i]));
  }
  return (difference == 0) & (aLength == bLength);
}

int check(const SimFiles& sim, const char* password, size_t length, int op) {
  const Control control = readControl(sim);
  if (!control.understood || control.failCheck || password == nullptr) return 0;
  if (op != ATLOCK_OP_VERIFY && op != ATLOCK_OP_OPEN && op != ATLOCK_OP_CLOSE) return 0;
  char given[kPasswordMax] = {};
  char stored[kPasswordMax] = {};
  size_t storedLength = 0;
  bool right = false;
  if (readStoredPassword(sim.root, stored, storedLength)) {
    memcpy(given, password, length < kPasswordMax ? length : kPasswordMax);
    right = samePassword(given, length, stored, storedLength);
  }
  wipe(given, sizeof given);
  wipe(stored, sizeof stored);
  if (!right) return 0;
  if (op == ATLOCK_OP_OPEN) return writeState(sim.root, ATLOCK_STATE_OPEN) ? 1 : 0;
  if (op == ATLOCK_OP_CLOSE) return writeState(sim.root, ATLOCK_STATE_LOCKED) ? 1 : 0;
  return 1;
}

}  // namespace

extern "C" int states_at_lock(void) {
  Root root;
  const SimFiles sim(root);
  const Control control = readControl(sim);
  int state = kUnreadableState;
  if (!control.understood) {
    state = kUnreadableState;
  } else if (control.hasState) {
    state = control.state;
  } else {
    state = readState(root);
  }
  char line[kJournalLineMax];
  snprintf(line, sizeof line, "states_at_lock -> %d\n", state);
  journal(sim, line);
  return state;
}

extern "C" int atlock_password_check(const char* password, int op) {
  const size_t length = password != nullptr ? strlen(password) : 0;
  Root root;
  const SimFiles sim(root);
  const int result = check(sim, password, length, op);
  char line[kJournalLineMax];
  if (password == nullptr) {
    snprintf(line, sizeof line, "atlock_password_check length=null op=%d -> %d\n", op, result);
  } else {
    snprintf(line, sizeof line, "atlock_password_check length=%zu op=%d -> %d\n", length, op, result);
  }
  journal(sim, line);
  return result;
}
