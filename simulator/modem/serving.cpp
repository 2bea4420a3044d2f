// SPDX-License-Identifier: Apache-2.0
// The modem simulator's life on a root: its files under ROOT/.sim/modem,
// the start lock, the serving record, the pseudo-terminal and its link.

#include "simulator/modem/serving.h"

#include <android-base/unique_fd.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "host/file/host_file.h"
#include "host/root/host_root.h"
#include "simulator/modem/live_modem.h"
#include "simulator/modem/server.h"

namespace orvalex::sim {

volatile sig_atomic_t gStopSignal = 0;

namespace {

using android::base::unique_fd;
using hostroot::Root;

constexpr long kPollIntervalMs = 200;  // how often the parent and the runs are looked at
constexpr int kLockLimitMs = 10000;    // the longest wait for the start lock
constexpr int kStopLimitMs = 5000;     // the longest wait for a shared simulator to stop
constexpr int kLockRetryMs = 5;
constexpr size_t kReadChunkSize = 1024;
constexpr size_t kReadyMax = PATH_MAX + 256;

void sleepMs(long ms) {
  const struct timespec pause = {ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&pause, nullptr);
}

// flock(2) `operation` within `limitMs`; false when another process holds
// the lock all that time.
bool lockWithin(int fd, int operation, int limitMs) {
  for (int waited = 0;; waited += kLockRetryMs) {
    if (flock(fd, operation | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    if (waited >= limitMs) return false;
    sleepMs(kLockRetryMs);
  }
}

// The simulator's own files of the root are found by the host side's one
// rule (host/root/host_root.h): in their folder inside the root, whatever
// links the root holds; the folder is opened and each file worked on by its
// one name beneath it, never through a link.
Root rootOf(const Options& options) { return Root(options.root == "/" ? "" : options.root, -1, false); }

// One of the files of ROOT/.sim/modem (made with `create`), opened with
// `flags`; -1 with errno.
int openModemFile(const Options& options, const char* name, int flags, bool create = false) {
  Root root = rootOf(options);
  const unique_fd folder(root.openFolder(kModemFolder, create));
  if (!folder.ok()) return -1;
  return openat(folder.get(), name, flags | O_NOFOLLOW | O_CLOEXEC | (create ? O_CREAT : 0), 0644);
}

std::string modemFilePath(const Options& options, const char* name) {
  return options.path(kModemFolder) + "/" + name;
}

// The live simulator of the root, as its serving record says.
std::optional<LiveModem> liveModemOf(const Options& options) {
  const unique_fd record(openModemFile(options, kServingRecordName, O_RDONLY | O_NONBLOCK));
  return record.ok() ? sim::liveModemOf(record.get()) : std::nullopt;
}

// The start lock of the root, taken; -1 with the reason when it cannot be.
int takeStartLock(const Options& options, std::string& why) {
  const std::string path = modemFilePath(options, kStartLockName);
  unique_fd lock(openModemFile(options, kStartLockName, O_RDWR, true));
  if (!lock.ok()) {
    why = "cannot open " + path + ": " + strerror(errno);
    return -1;
  }
  if (!lockWithin(lock.get(), LOCK_EX, kLockLimitMs)) {
    why = path + " stays locked by another process";
    return -1;
  }
  return lock.release();
}

std::string readyLine(const Options& options, const std::string& slave) {
  return std::string(kProgram) + ": serving " + options.path(kModemTtyPath) + " on " + slave;
}

std::string servedAlready(const Options& options, const LiveModem& modem) {
  return options.path(kModemTtyPath) + " is served already by a live simulator (pid " +
         std::to_string(modem.pid) + ", " + modem.slave + ")";
}

// The root's dev folder, made when it is missing; -1 with errno.
int openDevFolder(const Options& options) {
  Root root = rootOf(options);
  return root.openFolder("/dev", true);
}

// Links `slave` at the root's tty path; a link left behind is replaced.
// The reason when it cannot be done.
std::string makeLink(const Options& options, const std::string& slave) {
  const std::string link = options.path(kModemTtyPath);
  const unique_fd dev(openDevFolder(options));
  if (!dev.ok()) return "cannot make " + options.path("/dev") + ": " + strerror(errno);
  struct stat status;
  if (fstatat(dev.get(), kModemTtyName, &status, AT_SYMLINK_NOFOLLOW) == 0) {
    if (!S_ISLNK(status.st_mode)) return link + " exists and is not a link";
    unlinkat(dev.get(), kModemTtyName, 0);  // left by a simulator that did not stop cleanly
  }
  if (symlinkat(slave.c_str(), dev.get(), kModemTtyName) != 0) {
    return "cannot link " + link + ": " + strerror(errno);
  }
  return "";
}

// Removes the root's tty link when it still names `slave`.
void removeOwnLink(const Options& options, const std::string& slave) {
  const unique_fd dev(openDevFolder(options));
  char target[PATH_MAX];
  const ssize_t length =
      dev.ok() ? readlinkat(dev.get(), kModemTtyName, target, sizeof target - 1) : -1;
  if (length < 0) return;
  target[length] = '\0';
  if (slave == target) unlinkat(dev.get(), kModemTtyName, 0);
}

// What a serving simulator holds: its terminal and its serving record.
struct Serving {
  unique_fd master;
  unique_fd slave;
  unique_fd record;  // its write lock says that this simulator is alive
  std::string slaveName;
};

// Takes the serving record's lock and writes the record, makes the
// pseudo-terminal and links it; with the start lock held. The reason when
// it cannot serve.
std::string setUp(const Options& options, bool shared, Serving& serving) {
  const std::string recordPath = modemFilePath(options, kServingRecordName);
  serving.record.reset(openModemFile(options, kServingRecordName, O_RDWR, true));
  if (!serving.record.ok()) return "cannot open " + recordPath + ": " + strerror(errno);
  // Written in place: a record that is a hard link to a file elsewhere is refused.
  if (!hostroot::isUnsharedRegular(serving.record.get())) return "cannot use " + recordPath + ": " + strerror(errno);
  struct flock whole = {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  if (fcntl(serving.record.get(), F_SETLK, &whole) != 0) {
    const std::optional<LiveModem> live = sim::liveModemOf(serving.record.get());
    return live ? servedAlready(options, *live) : "cannot lock " + recordPath + ": " + strerror(errno);
  }

  serving.master.reset(posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!serving.master.ok() || grantpt(serving.master.get()) != 0 || unlockpt(serving.master.get()) != 0) {
    return std::string("cannot make a pseudo-terminal: ") + strerror(errno);
  }
  char slaveName[PATH_MAX];
  if (ptsname_r(serving.master.get(), slaveName, sizeof slaveName) != 0) return "cannot name the pseudo-terminal";
  serving.slaveName = slaveName;
  // Held for the simulator's whole life: the terminal keeps its raw mode and
  // never hangs up, whoever opens and closes the link.
  serving.slave.reset(open(slaveName, O_RDWR | O_NOCTTY | O_CLOEXEC));
  struct termios mode;
  if (!serving.slave.ok() || tcgetattr(serving.slave.get(), &mode) != 0) return "cannot open the pseudo-terminal";
  cfmakeraw(&mode);
  tcsetattr(serving.slave.get(), TCSANOW, &mode);

  const std::string text = servingRecord(getpid(), serving.slaveName, shared);
  if (ftruncate(serving.record.get(), 0) != 0 ||
      pwrite(serving.record.get(), text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
    return "cannot write " + recordPath + ": " + strerror(errno);
  }
  return makeLink(options, serving.slaveName);
}

// Takes the link and the record away again, under the start lock, so that
// no starter takes this simulator for a live one meanwhile.
void tearDown(const Options& options, Serving& serving) {
  std::string ignored;
  const unique_fd start(takeStartLock(options, ignored));
  removeOwnLink(options, serving.slaveName);
  Root root = rootOf(options);
  const unique_fd folder(root.openFolder(kModemFolder));
  struct stat held;
  struct stat named;
  if (folder.ok() && fstat(serving.record.get(), &held) == 0 &&
      fstatat(folder.get(), kServingRecordName, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
      held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
    unlinkat(folder.get(), kServingRecordName, 0);
  }
  serving.record.reset();  // the lock goes before the start lock does
}

// Answers the tty until a stop signal, the parent's end (--exit-with-parent)
// or, when `users` is open, the end of the last run that holds it.
void serveUntilStopped(const Options& options, Modem& modem, const Serving& serving, pid_t parent, int users) {
  sigset_t waitMask;
  sigprocmask(SIG_SETMASK, nullptr, &waitMask);
  sigdelset(&waitMask, SIGTERM);
  sigdelset(&waitMask, SIGINT);
  sigdelset(&waitMask, SIGHUP);
  const struct timespec interval = {0, kPollIntervalMs * 1000000L};
  const int master = serving.master.get();
  Server server(options, modem);
  while (gStopSignal == 0) {
    if (options.exitWithParent && getppid() != parent) break;
    // Held from here to the end: a run that starts meanwhile waits for this
    // simulator to be gone, and then starts a new one.
    if (users >= 0 && flock(users, LOCK_EX | LOCK_NB) == 0) break;
    const short events = static_cast<short>(POLLIN | (server.flooding() ? POLLOUT : 0));
    struct pollfd ready = {master, events, 0};
    // The stop signals are blocked outside this wait, so none is missed.
    const int polled = ppoll(&ready, 1, &interval, &waitMask);
    if (polled <= 0) continue;
    if ((ready.revents & POLLIN) != 0) {
      char chunk[kReadChunkSize];
      const ssize_t got = read(master, chunk, sizeof chunk);
      if (got > 0) {
        server.take(master, chunk, static_cast<size_t>(got));
        continue;
      }
      if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    } else if ((ready.revents & POLLOUT) != 0) {
      server.floodSome(master);
      continue;
    }
    nanosleep(&interval, nullptr);  // no one on the other side for now
  }
}

// Reads what the background simulator reports through `from` until it
// closes it: its ready line, or why it could not serve.
std::string readReport(int from) {
  std::string text;
  char chunk[kReadyMax];
  for (;;) {
    const ssize_t got = read(from, chunk, sizeof chunk);
    if (got > 0) {
      text.append(chunk, static_cast<size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      return text;
    }
  }
}

// The background simulator of --shared, after the fork: reports its ready
// line (or, first byte '!', why it cannot serve) through `report`.
int serveInBackground(const Options& options, Modem& modem, unique_fd& start, unique_fd& report) {
  setsid();  // a Ctrl-C meant for a run's shell does not reach it
  const unique_fd nothing(open("/dev/null", O_RDWR | O_CLOEXEC));
  for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) dup2(nothing.get(), stream);
  Serving serving;
  std::string text = setUp(options, true, serving);
  if (!text.empty()) {
    text = "!" + text;
    hostfile::writeAll(report.get(), text.data(), text.size());
    return 1;
  }
  // The runs' lock, whose release by the last run stops this simulator:
  // without it the simulator would serve for ever, so it does not serve.
  const unique_fd users(openModemFile(options, kUsersName, O_RDWR | O_NONBLOCK, true));
  struct stat usersStatus;
  if (!users.ok() || fstat(users.get(), &usersStatus) != 0 || !S_ISREG(usersStatus.st_mode)) {
    text = "!cannot open " + modemFilePath(options, kUsersName) + ": " +
           (users.ok() ? std::string("no regular file") : std::string(strerror(errno)));
    tearDown(options, serving);
    hostfile::writeAll(report.get(), text.data(), text.size());
    return 1;
  }
  flock(start.get(), LOCK_UN);
  start.reset();
  text = readyLine(options, serving.slaveName);
  hostfile::writeAll(report.get(), text.data(), text.size());
  report.reset();
  serveUntilStopped(options, modem, serving, -1, users.get());
  tearDown(options, serving);
  return 0;
}

}  // namespace

int serveHere(const Options& options, Modem& modem) {
  std::string why;
  unique_fd start(takeStartLock(options, why));
  if (!start.ok()) return fail(why);
  // Taken before the link appears: a parent that waits for the link and
  // then ends must not have ended already when it is taken.
  const pid_t parent = getppid();
  Serving serving;
  why = setUp(options, false, serving);
  if (!why.empty()) return fail(why);
  start.reset();
  printf("%s\n", readyLine(options, serving.slaveName).c_str());
  fflush(stdout);
  serveUntilStopped(options, modem, serving, parent, -1);
  tearDown(options, serving);
  return 0;
}

int startShared(const Options& options, Modem& modem) {
  std::string why;
  unique_fd start(takeStartLock(options, why));
  if (!start.ok()) return fail(why);
  if (const std::optional<LiveModem> live = liveModemOf(options)) {
    const std::string link = options.path(kModemTtyPath);
    if (!leadsTo(link, *live)) {
      why = makeLink(options, live->slave);
      if (!why.empty()) return fail(why);
    }
    printf("%s\n", readyLine(options, live->slave).c_str());
    return 0;
  }
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return fail(std::string("cannot make a pipe: ") + strerror(errno));
  unique_fd reading(ends[0]);
  unique_fd report(ends[1]);
  fflush(stdout);
  fflush(stderr);
  const pid_t child = fork();
  if (child < 0) return fail(std::string("cannot start: ") + strerror(errno));
  if (child == 0) {
    reading.reset();
    return serveInBackground(options, modem, start, report);
  }
  report.reset();
  const std::string text = readReport(reading.get());
  if (text.empty() || text[0] == '!') return fail(text.empty() ? "the simulator ended before it served" : text.substr(1));
  printf("%s\n", text.c_str());
  return 0;
}

int stopIfUnused(const Options& options) {
  const unique_fd users(openModemFile(options, kUsersName, O_RDWR));
  // Held until this program ends: no run starts to use the simulator while
  // it is being stopped.
  if (!users.ok() || flock(users.get(), LOCK_EX | LOCK_NB) != 0) return 0;
  const std::optional<LiveModem> live = liveModemOf(options);
  if (!live || !live->shared) return 0;
  kill(live->pid, SIGTERM);
  for (int waited = 0; waited < kStopLimitMs; waited += kLockRetryMs) {
    if (!liveModemOf(options)) return 0;
    sleepMs(kLockRetryMs);
  }
  return fail("the shared simulator (pid " + std::to_string(live->pid) + ") did not stop");
}

}  // namespace orvalex::sim
