// SPDX-License-Identifier: Apache-2.0
// The host liblog's capture: one escaped line per entry, in a file it
// holds open between entries.

#include <android/log.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <log/log.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_support.h"

namespace {

// What `write` put on standard error.
std::string standardErrorOf(const std::function<void()>& write) {
  char path[] = "/tmp/orvalex-stderr-XXXXXX";
  const int file = mkstemp(path);
  const int saved = dup(STDERR_FILENO);
  fflush(stderr);
  dup2(file, STDERR_FILENO);
  write();
  dup2(saved, STDERR_FILENO);
  close(saved);
  close(file);
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  unlink(path);
  return text.str();
}

std::string captureFile() {
  std::ifstream in(getenv("ORVALEX_LOG_FILE"), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(LogCaptureFormat, WritesPriorityTagAndEscapedMessage) {
  orvalex::testing::LogCapture log;
  __android_log_print(ANDROID_LOG_ERROR, "OEMINFO", "a\\b\nc\rd\te %d", 7);
  __android_log_print(ANDROID_LOG_DEBUG, nullptr, "%s", "\x01\x7f\x80\xff~ ");
  __android_log_print(ANDROID_LOG_INFO, "T", "%s", "");
  __android_log_print(-12, "T", "%s", "any priority");
  __android_log_print(ANDROID_LOG_DEBUG, "T", "%s=%d", "text", 10);
  EXPECT_EQ(
      "6\tOEMINFO\ta\\\\b\\nc\\rd\\te 7\n"
      "3\t\t\\x01\\x7f\\x80\\xff~ \n"
      "4\tT\t\n"
      "-12\tT\tany priority\n"
      "3\tT\ttext=10\n",
      captureFile());
}

// An entry holds at most 4068 bytes: the priority byte, the tag and the
// message, each text with its NUL.
TEST(LogCaptureFormat, CutsLongMessagesAsThePlatformsLoggerDoes) {
  struct Case {
    const char* tag;
    size_t length;
    size_t kept;
  };
  for (const Case& c : {Case{"OEMINFO", 6000, 4058}, Case{"OEMINFO", 4058, 4058}, Case{"OEMINFO", 4059, 4058},
                        Case{nullptr, 12 << 20, 4065}, Case{"T", 10, 10}}) {
    orvalex::testing::LogCapture log;
    const std::string text(c.length, 'x');
    __android_log_print(ANDROID_LOG_ERROR, c.tag, "%s", text.c_str());
    ASSERT_EQ(1u, log.lines().size());
    const std::string kept = log.lines()[0].message;
    EXPECT_EQ(c.kept, kept.size()) << c.length;
    EXPECT_EQ(std::string::npos, kept.find_first_not_of("x")) << c.length;
  }
}

// The capture file is held open between entries: only the one the variable
// names now, and none once it is unset.
TEST(LogCaptureFile, HoldsOneDescriptorOnTheCurrentCaptureFileOnly) {
  using orvalex::testing::descriptorsOn;
  auto first = std::make_unique<orvalex::testing::LogCapture>();
  const std::string firstFile = first->file();
  __android_log_print(ANDROID_LOG_ERROR, "OEMINFO", "one");
  __android_log_print(ANDROID_LOG_ERROR, "OEMINFO", "two");
  EXPECT_EQ(1, descriptorsOn(firstFile));
  first.reset();  // the variable unset, the file removed

  orvalex::testing::LogCapture second;
  __android_log_print(ANDROID_LOG_ERROR, "OEMINFO", "three");
  EXPECT_EQ(0, descriptorsOn(firstFile + " (deleted)"));
  EXPECT_EQ(1, descriptorsOn(second.file()));
  EXPECT_EQ(1u, second.lines().size());

  unsetenv("ORVALEX_LOG_FILE");
  __android_log_print(ANDROID_LOG_ERROR, "OEMINFO", "to standard error");
  EXPECT_EQ(0, descriptorsOn(second.file()));
}

// The ways a capture file leaves its path: removed, renamed away, another
// renamed over it.
struct Move {
  const char* name;
  std::function<void(const std::string& file)> make;
  std::vector<std::string> leftAtThePath;  // the messages of the file put in its place
};

const Move kMoves[] = {
    {"removed", [](const std::string& file) { unlink(file.c_str()); }, {}},
    {"renamed away", [](const std::string& file) { rename(file.c_str(), (file + ".away").c_str()); }, {}},
    {"replaced",
     [](const std::string& file) {
       std::ofstream(file + ".new") << "4\tT\tput in place\n";
       rename((file + ".new").c_str(), file.c_str());
     },
     {"put in place"}},
};

// The messages of the lines left in the file open at `fd`.
std::vector<std::string> messagesIn(int fd) {
  std::string text;
  char buffer[4096];
  for (off_t at = 0;;) {
    const ssize_t length = pread(fd, buffer, sizeof buffer, at);
    if (length <= 0) break;
    text.append(buffer, static_cast<size_t>(length));
    at += length;
  }
  std::vector<std::string> messages;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) messages.push_back(line.substr(line.rfind('\t') + 1));
  return messages;
}

// How many descriptors of this process but `fd` are open on its file.
int otherDescriptorsOnFileOf(int fd) {
  struct stat file;
  if (fstat(fd, &file) != 0) return -1;
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    const int each = atoi(entry.path().filename().c_str());
    struct stat other;
    if (each != fd && fstat(each, &other) == 0 && other.st_dev == file.st_dev && other.st_ino == file.st_ino) ++count;
  }
  return count;
}

std::vector<std::string> messagesOf(const orvalex::testing::LogCapture& log) {
  std::vector<std::string> messages;
  for (const auto& line : log.lines()) messages.push_back(line.message);
  return messages;
}

// The log is closed by the program itself as soon as it moved its capture:
// whatever the move, the next entry is in a new file at the path, the old
// file gets nothing more and is no longer held.
TEST(LogCaptureFile, ALogClosedAfterItsCaptureMovedWritesTheNextLineInANewFile) {
  using orvalex::testing::descriptorsOn;
  for (const Move& move : kMoves) {
    SCOPED_TRACE(move.name);
    orvalex::testing::LogCapture log;
    __android_log_print(ANDROID_LOG_ERROR, "OEMINFO", "before");
    const int old = open(log.file().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(old, 0);
    move.make(log.file());
    __android_log_close();
    EXPECT_EQ(0, otherDescriptorsOnFileOf(old)) << "closed at once";
    __android_log_print(ANDROID_LOG_ERROR, "OEMINFO", "after");
    std::vector<std::string> expected = move.leftAtThePath;
    expected.push_back("after");
    EXPECT_EQ(expected, messagesOf(log));
    EXPECT_EQ(std::vector<std::string>{"before"}, messagesIn(old));
    EXPECT_EQ(1, descriptorsOn(log.file()));
    close(old);
  }
}

// Closing the log keeps nothing of the file held, nor of one that did not
// open: the next entry opens the file at the path, tried once more.
TEST(LogCaptureFile, ClosingTheLogReleasesTheFileAndTriesAFailedOneAgain) {
  using orvalex::testing::descriptorsOn;
  {
    orvalex::testing::LogCapture log;
    __android_log_print(ANDROID_LOG_ERROR, "OEMINFO", "one");
    EXPECT_EQ(1, descriptorsOn(log.file()));
    __android_log_close();
    EXPECT_EQ(0, descriptorsOn(log.file()));
    __android_log_close();  // nothing held: nothing to do
    __android_log_print(ANDROID_LOG_ERROR, "OEMINFO", "two");
    EXPECT_EQ((std::vector<std::string>{"one", "two"}), messagesOf(log)) << "the same file, appended to";
    EXPECT_EQ(1, descriptorsOn(log.file()));
  }

  orvalex::testing::TempDeviceRoot scratch;
  const std::string file = scratch.hostPath("/later/log");
  setenv("ORVALEX_LOG_FILE", file.c_str(), 1);
  const std::string shown = standardErrorOf([&] {
    __android_log_print(ANDROID_LOG_ERROR, "OEMINFO", "shown");
    scratch.write("/later/.keep", "");
    __android_log_print(ANDROID_LOG_ERROR, "OEMINFO", "shown too");  // not tried again
    __android_log_close();
    __android_log_print(ANDROID_LOG_ERROR, "OEMINFO", "kept");
  });
  EXPECT_EQ("liblog: cannot write ORVALEX_LOG_FILE=" + file +
                " (No such file or directory): log entries go to standard error\n"
                "E/OEMINFO: shown\n"
                "E/OEMINFO: shown too\n",
            shown);
  const int kept = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(kept, 0);
  EXPECT_EQ(std::vector<std::string>{"kept"}, messagesIn(kept));
  close(kept);
  unsetenv("ORVALEX_LOG_FILE");
  __android_log_print(ANDROID_LOG_ERROR, "OEMINFO", "to standard error");
  EXPECT_EQ(0, descriptorsOn(file));
}

// Numbered lines after a move the log is not told of: logged until one is
// in a new file at the path (at most kNoticeTries, a millisecond apart:
// ten seconds), then kLinesAfter more. Empty when every line is in exactly
// one of the two files, the old one holding the first of them and the new
// one the rest; else what went wrong.
constexpr int kNoticeTries = 10000;
constexpr int kLinesAfter = 200;

std::string untoldMoveFault(const orvalex::testing::LogCapture& log, const Move& move) {
  __android_log_print(ANDROID_LOG_ERROR, "OEMINFO", "before");
  const int old = open(log.file().c_str(), O_RDONLY | O_CLOEXEC);
  if (old < 0) return "the capture did not open";
  move.make(log.file());
  int written = 0;
  bool reached = false;
  for (int tries = 0; tries < kNoticeTries && !reached; ++tries) {
    __android_log_print(ANDROID_LOG_ERROR, "OEMINFO", "line %d", written++);
    const std::vector<std::string> now = messagesOf(log);
    reached = !now.empty() && now.back().starts_with("line ");
    if (!reached) usleep(1000);
  }
  if (!reached) {
    close(old);
    return "no line reached the new file";
  }
  for (int more = 0; more < kLinesAfter; ++more) {
    __android_log_print(ANDROID_LOG_ERROR, "OEMINFO", "line %d", written++);
  }
  std::vector<std::string> lines = messagesIn(old);
  close(old);
  // What the file held before the move ends with the line before it.
  const auto before = std::find(lines.begin(), lines.end(), "before");
  if (before == lines.end()) return "the old file lost the line before the move";
  lines.erase(lines.begin(), before + 1);
  const size_t inOld = lines.size();
  const std::vector<std::string> atThePath = messagesOf(log);
  if (atThePath.size() < move.leftAtThePath.size() ||
      !std::equal(move.leftAtThePath.begin(), move.leftAtThePath.end(), atThePath.begin())) {
    return "the file put in place lost its lines";
  }
  lines.insert(lines.end(), atThePath.begin() + static_cast<std::ptrdiff_t>(move.leftAtThePath.size()), atThePath.end());
  for (int each = 0; each < written; ++each) {
    if (static_cast<size_t>(each) >= lines.size() || lines[static_cast<size_t>(each)] != "line " + std::to_string(each)) {
      return "line " + std::to_string(each) + " missing or out of place (" + std::to_string(inOld) +
             " in the old file)";
    }
  }
  if (lines.size() != static_cast<size_t>(written)) return "a line written twice";
  return "";
}

// A move the program does not tell the log of, made by this thread,
// another thread or another process: the inotify watch's thread tells the
// log, and the lines reach the new file after a while; once one did, no
// later one goes to the old file, and none is lost or written twice.
TEST(LogCaptureFile, AnUntoldMoveByAnyoneReachesTheNewFileAndNoLaterLineTheOld) {
  const std::function<void(const std::function<void()>&)> kMovers[] = {
      [](const std::function<void()>& move) { move(); },
      [](const std::function<void()>& move) { std::thread(move).join(); },
      [](const std::function<void()>& move) {
        const pid_t child = fork();
        if (child == 0) {
          move();
          _exit(0);
        }
        waitpid(child, nullptr, 0);
      },
  };
  const char* const kMoverNames[] = {"this thread", "another thread", "another process"};
  for (size_t mover = 0; mover < std::size(kMovers); ++mover) {
    for (const Move& move : kMoves) {
      SCOPED_TRACE(std::string(move.name) + " by " + kMoverNames[mover]);
      orvalex::testing::LogCapture log;
      const Move moved{move.name, [&](const std::string& file) { kMovers[mover]([&] { move.make(file); }); },
                       move.leftAtThePath};
      EXPECT_EQ("", untoldMoveFault(log, moved));
      EXPECT_EQ(1, orvalex::testing::descriptorsOn(log.file()));
      EXPECT_EQ(0, orvalex::testing::descriptorsOn(log.file() + " (deleted)"));
    }
  }
}

void ownHandler(int) {}

// In a child process: `beforeFirstEntry`, then an entry, the capture
// file's removal, untold, and lines until one is in the new file. The child's exit status:
// 0 when every line is in one of the two files as it should be.
int untoldRemovalInChild(const std::function<void()>& beforeFirstEntry) {
  orvalex::testing::LogCapture log;
  __android_log_print(ANDROID_LOG_ERROR, "OEMINFO", "the parent's");
  const pid_t child = fork();
  if (child == 0) {
    beforeFirstEntry();
    const std::string fault = untoldMoveFault(log, kMoves[0]);
    if (!fault.empty()) fprintf(stderr, "in the child: %s\n", fault.c_str());
    _exit(fault.empty() ? 0 : 1);
  }
  int status = -1;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A forked child watches its own capture file, in an instance of its own
// and with no thread (each of its entries reads its watch): the parent's
// watch and thread tell the parent only.
TEST(LogCaptureFile, AForkedChildNoticesTheRemovalOfItsCaptureFile) {
  EXPECT_EQ(0, untoldRemovalInChild([] {}));
}

// A program that handles SIGURG itself keeps its handler (the log takes no
// signal), and the removal is still noticed.
TEST(LogCaptureFile, AProgramsOwnSignalHandlerIsLeftAloneAndRemovalStillNoticed) {
  EXPECT_EQ(0, untoldRemovalInChild([] {
              signal(SIGURG, ownHandler);
              __android_log_print(ANDROID_LOG_ERROR, "OEMINFO", "first");
              struct sigaction now;
              sigaction(SIGURG, nullptr, &now);
              if (now.sa_handler != ownHandler) _exit(2);
            }));
}

// The signals a program might take for itself, and what it had for them.
constexpr int kOwnSignals[] = {SIGURG, SIGIO, SIGUSR1, SIGUSR2, SIGALRM};

class SavedSignals {
 public:
  SavedSignals() {
    sigprocmask(SIG_BLOCK, nullptr, &mask_);
    for (size_t each = 0; each < std::size(kOwnSignals); ++each) sigaction(kOwnSignals[each], nullptr, &actions_[each]);
  }
  ~SavedSignals() {
    for (size_t each = 0; each < std::size(kOwnSignals); ++each) sigaction(kOwnSignals[each], &actions_[each], nullptr);
    sigprocmask(SIG_SETMASK, &mask_, nullptr);
  }
  SavedSignals(const SavedSignals&) = delete;
  SavedSignals& operator=(const SavedSignals&) = delete;

 private:
  sigset_t mask_;
  struct sigaction actions_[std::size(kOwnSignals)];
};

// Whatever the program does with its signals after its first entry (its
// own handlers, every signal blocked, SIGURG ignored), a capture removed or
// renamed away and the log closed has the next line in a new file at the
// path and never in the old one, 50 times over; and a move it is not told
// of still reaches the new file through the watch's thread. Each case in
// this process, its signals as they were afterwards.
TEST(LogCaptureFile, NoDispositionOfAnySignalLosesOrMisdirectsALine) {
  const std::function<void()> kDispositions[] = {
      [] {
        for (const int each : kOwnSignals) signal(each, ownHandler);
      },
      [] {
        sigset_t every;
        sigfillset(&every);
        sigprocmask(SIG_BLOCK, &every, nullptr);
      },
      [] { signal(SIGURG, SIG_IGN); },
  };
  for (const Move& move : {kMoves[0], kMoves[1]}) {
    for (size_t which = 0; which < std::size(kDispositions); ++which) {
      SCOPED_TRACE(std::to_string(which) + " " + move.name);
      orvalex::testing::LogCapture log;
      const SavedSignals saved;
      __android_log_print(ANDROID_LOG_ERROR, "OEMINFO", "before");
      kDispositions[which]();
      for (int round = 0; round < 50; ++round) {
        move.make(log.file());
        __android_log_close();
        __android_log_print(ANDROID_LOG_ERROR, "OEMINFO", "after %d", round);
        ASSERT_EQ(std::vector<std::string>{"after " + std::to_string(round)}, messagesOf(log));
      }
      log.clear();
      EXPECT_EQ("", untoldMoveFault(log, move));
    }
  }
}

// A capture that cannot be written without waiting (a FIFO) is refused at
// once, said once, and its entries are shown on standard error.
TEST(LogStandardError, RefusesACaptureFileThatWouldMakeItWait) {
  orvalex::testing::TempDeviceRoot scratch;
  const std::string fifo = scratch.hostPath("/fifo");
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  setenv("ORVALEX_LOG_FILE", fifo.c_str(), 1);
  const std::string shown = standardErrorOf([] { __android_log_print(ANDROID_LOG_ERROR, "OEMINFO", "one"); });
  unsetenv("ORVALEX_LOG_FILE");
  EXPECT_EQ("liblog: cannot write ORVALEX_LOG_FILE=" + fifo +
                " (No such device or address): log entries go to standard error\nE/OEMINFO: one\n",
            shown);
}

// Without a capture, a person reads the entries on standard error in the
// one form every host tool shows a log line in: logcat's tag form, the
// message escaped and without its one final newline.
TEST(LogStandardError, ShowsEachEntryAsPriorityLetterTagAndMessage) {
  unsetenv("ORVALEX_LOG_FILE");
  const std::string shown = standardErrorOf([] {
    __android_log_print(ANDROID_LOG_ERROR, "OEMINFO", "begin to open %s:\n", "/dev/xmd-tty6");
    __android_log_print(ANDROID_LOG_DEBUG, nullptr, "a\nb\tc\\\n\n");
    __android_log_print(ANDROID_LOG_INFO, "T", "\x01\xff");
  });
  EXPECT_EQ(
      "E/OEMINFO: begin to open /dev/xmd-tty6:\n"
      "D/: a\\nb\\tc\\\\\\n\n"
      "I/T: \\x01\\xff\n",
      shown);
}

// A capture file that cannot be written is said once, and its entries are
// shown on standard error rather than lost.
TEST(LogStandardError, TakesTheEntriesOfACaptureFileThatCannotBeWritten) {
  const std::string file = "/nonexistent-folder-of-orvalex/log";
  setenv("ORVALEX_LOG_FILE", file.c_str(), 1);
  const std::string shown = standardErrorOf([] {
    __android_log_print(ANDROID_LOG_ERROR, "OEMINFO", "one");
    __android_log_print(ANDROID_LOG_ERROR, "OEMINFO", "two");
  });
  unsetenv("ORVALEX_LOG_FILE");
  EXPECT_EQ("liblog: cannot write ORVALEX_LOG_FILE=" + file +
                " (No such file or directory): log entries go to standard error\n"
                "E/OEMINFO: one\n"
                "E/OEMINFO: two\n",
            shown);
}

}  // namespace
