// SPDX-License-Identifier: Apache-2.0
// The host liblog's capture: one escaped line per entry, in a file it
// holds open between entries.

#include <android/log.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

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

// A capture file that is removed or replaced between two entries: the
// second entry is in a new file at the path, and the old one is closed.
TEST(LogCaptureFile, MakesARemovedOrReplacedCaptureFileAnew) {
  using orvalex::testing::descriptorsOn;
  const std::function<void(const std::string&)> kChanges[] = {
      [](const std::string& file) { unlink(file.c_str()); },
      [](const std::string& file) {
        std::ofstream(file + ".new") << "4\tT\tput in place\n";
        rename((file + ".new").c_str(), file.c_str());
      },
  };
  for (const auto& change : kChanges) {
    orvalex::testing::LogCapture log;
    __android_log_print(ANDROID_LOG_ERROR, "OEMINFO", "before");
    change(log.file());
    __android_log_print(ANDROID_LOG_ERROR, "OEMINFO", "after");
    ASSERT_FALSE(log.lines().empty());
    EXPECT_EQ("after", log.lines().back().message);
    EXPECT_NE("before", log.lines().front().message);
    EXPECT_EQ(1, descriptorsOn(log.file()));
    EXPECT_EQ(0, descriptorsOn(log.file() + " (deleted)"));
  }
}

// The removal is queued on the watch as it is made, whichever thread
// makes it: the next entry of the logging thread is in the new file.
TEST(LogCaptureFile, NoticesARemovalThatAnotherThreadMakes) {
  orvalex::testing::LogCapture log;
  __android_log_print(ANDROID_LOG_ERROR, "OEMINFO", "before");
  std::thread([&] { unlink(log.file().c_str()); }).join();
  __android_log_print(ANDROID_LOG_ERROR, "OEMINFO", "after");
  ASSERT_EQ(1u, log.lines().size());
  EXPECT_EQ("after", log.lines()[0].message);
}

void ownHandler(int) {}

// In a child process: `beforeFirstEntry`, then an entry, the capture
// file's removal and one more entry. The child's exit status: 0 when that
// last entry is alone in a new file.
int removalInChild(const std::function<void()>& beforeFirstEntry) {
  orvalex::testing::LogCapture log;
  __android_log_print(ANDROID_LOG_ERROR, "OEMINFO", "the parent's");
  const pid_t child = fork();
  if (child == 0) {
    beforeFirstEntry();
    __android_log_print(ANDROID_LOG_ERROR, "OEMINFO", "before");
    unlink(log.file().c_str());
    __android_log_print(ANDROID_LOG_ERROR, "OEMINFO", "after");
    const auto lines = log.lines();
    _exit(lines.size() == 1 && lines[0].message == "after" ? 0 : 1);
  }
  int status = -1;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A forked child watches its own capture file: the parent's watch tells
// the parent only.
TEST(LogCaptureFile, AForkedChildNoticesTheRemovalOfItsCaptureFile) {
  EXPECT_EQ(0, removalInChild([] {}));
}

// A program that handles SIGURG itself keeps its handler (the log takes no
// signal), and the removal is still noticed.
TEST(LogCaptureFile, AProgramsOwnSignalHandlerIsLeftAloneAndRemovalStillNoticed) {
  EXPECT_EQ(0, removalInChild([] {
              signal(SIGURG, ownHandler);
              __android_log_print(ANDROID_LOG_ERROR, "OEMINFO", "first");
              struct sigaction now;
              sigaction(SIGURG, nullptr, &now);
              if (now.sa_handler != ownHandler) _exit(2);
            }));
}

// Whatever the program does with SIGURG after its first entry (a handler
// of its own, the signal blocked in every thread, ignored), and whether the
// capture is removed or renamed away, the next entry is in a new file at
// the path and never in the old one. Each case runs in a child of its own.
TEST(LogCaptureFile, NoDispositionOfAnySignalLosesOrMisdirectsALine) {
  const std::function<void()> kDispositions[] = {
      [] { signal(SIGURG, ownHandler); },
      [] {
        sigset_t urgent;
        sigemptyset(&urgent);
        sigaddset(&urgent, SIGURG);
        sigprocmask(SIG_BLOCK, &urgent, nullptr);
      },
      [] { signal(SIGURG, SIG_IGN); },
  };
  for (const bool rename : {false, true}) {
    for (size_t which = 0; which < std::size(kDispositions); ++which) {
      SCOPED_TRACE(std::to_string(which) + (rename ? " renamed away" : " removed"));
      orvalex::testing::LogCapture log;
      const std::string away = log.file() + ".away";
      const pid_t child = fork();
      if (child == 0) {
        __android_log_print(ANDROID_LOG_ERROR, "OEMINFO", "before");
        kDispositions[which]();
        for (int round = 0; round < 50; ++round) {
          if (rename) {
            ::rename(log.file().c_str(), away.c_str());
          } else {
            unlink(log.file().c_str());
          }
          __android_log_print(ANDROID_LOG_ERROR, "OEMINFO", "after %d", round);
          const auto lines = log.lines();
          if (lines.size() != 1 || lines[0].message != "after " + std::to_string(round)) _exit(1);
        }
        _exit(0);
      }
      int status = -1;
      waitpid(child, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
      if (rename) {
        std::ifstream in(away);
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_EQ("6\tOEMINFO\tafter 48\n", text.str()) << "the renamed file got only the line written before";
        unlink(away.c_str());
      }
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
