// orvalex-modem-sim: the simulated handset's modem.
//
// Makes a pseudo-terminal, links its slave at ROOT/dev/xmd-tty6 and answers
// the AT commands that arrive on it from a state (a state file and --set
// items), until SIGTERM, SIGINT or SIGHUP; then it removes the link. It
// holds the slave open itself, so the library may close and reopen the tty
// any number of times. Every command line received can be recorded with
// the time it arrived, and fault rules replace the answers of chosen
// commands.
//
// One live simulator serves a root: it holds the lock of its serving record
// (live_modem.h) for its whole life, a second one is refused, and a link
// left by one that was killed is replaced. With --shared it serves the
// runs of the menu: it starts in the background unless a live simulator
// serves the root already, and stops once no run holds the root's users
// lock; --stop-if-unused stops it at once when the last run has ended.
// docs/modem-simulator.md describes the options and the files.

#include <errno.h>
#include <fcntl.h>
#include <getopt.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/text/escaped_text.h"
#include "simulator/modem/faults.h"
#include "host/file/host_file.h"
#include "host/root/host_root.h"
#include "simulator/modem/live_modem.h"
#include "simulator/modem/modem.h"
#include "simulator/modem/text.h"

namespace {

using orvalex::sim::FaultRule;
using orvalex::sim::LiveModem;
using orvalex::sim::Modem;

constexpr const char kProgram[] = "orvalex-modem-sim";
constexpr const char kDefaultStateFile[] = "/.sim/modem.state";
constexpr const char kDefaultFaultsFile[] = "/.sim/modem.faults";
constexpr const char kRootEnv[] = "ORVALEX_DEVICE_ROOT";
constexpr long kPollIntervalMs = 200;  // how often the parent and the runs are looked at
constexpr int kWriteLimitMs = 1000;    // an answer nobody reads is dropped after this
constexpr int kLockLimitMs = 10000;    // the longest wait for the start lock
constexpr int kStopLimitMs = 5000;     // the longest wait for a shared simulator to stop
constexpr int kLockRetryMs = 5;
constexpr size_t kReadChunkSize = 1024;
constexpr size_t kMaxCommandLine = 4096;
constexpr size_t kFloodBlockSize = 4096;  // a flood goes out in blocks of whole texts of at least this size
constexpr size_t kReadyMax = PATH_MAX + 256;

const char kUsage[] = R"(usage: orvalex-modem-sim [OPTION]...
A V.250 modem on a pseudo-terminal, linked at ROOT/dev/xmd-tty6.

  --root DIR           device root (default: $ORVALEX_DEVICE_ROOT)
  --state FILE         state file (default: ROOT/.sim/modem.state when it exists)
  --set KEY=VALUE      set one state item, after the state file (repeatable)
  --faults FILE        fault file, read again before every command
                       (default: ROOT/.sim/modem.faults)
  --fail RULE          one fault rule, "PATTERN ACTION [ARGUMENT]", tried
                       after those of the fault file (repeatable)
  --record FILE        append "SECONDS<TAB>COMMAND" for every command line
                       received (CLOCK_MONOTONIC seconds, 6 decimals)
  --exit-with-parent   stop when the process that started it ends
  --shared             serve the runs of the menu: start in the background
                       unless a live simulator serves ROOT already, and stop
                       once no run holds ROOT/.sim/modem/users
  --stop-if-unused     stop ROOT's shared simulator now if no run holds
                       ROOT/.sim/modem/users, and wait until it has stopped
  --help               show this text

State items: echo tmode fchan fdac ftxon simless cgclass trace xsio
             xcellinfo xsimstate xlock xgendata
Fault actions: error | cme N | cms N | ok | silent | reply TEXT | raw TEXT
               | delay MS | noecho | flood TEXT
One live simulator serves a root; a second one is refused.
Stops on SIGTERM, SIGINT or SIGHUP and removes its link.
See docs/modem-simulator.md.
)";

volatile sig_atomic_t gStopSignal = 0;

void onStopSignal(int signal) { gStopSignal = signal; }

using android::base::unique_fd;
using orvalex::hostroot::Root;

enum class Mode { Serve, Shared, StopIfUnused };

struct Options {
  std::string root;
  std::string statePath;
  bool stateGiven = false;
  std::vector<std::pair<std::string, std::string>> items;
  std::string faultsPath;
  std::vector<FaultRule> failRules;
  std::string recordPath;
  bool exitWithParent = false;
  Mode mode = Mode::Serve;

  std::string path(const char* devicePath) const { return root + devicePath; }
};

int fail(const std::string& message) {
  fprintf(stderr, "%s: %s\n", kProgram, message.c_str());
  return 1;
}

int usageError(const std::string& message) {
  fprintf(stderr, "%s: %s (see --help)\n", kProgram, message.c_str());
  return 2;
}

void warn(const std::string& message) { fprintf(stderr, "%s: %s\n", kProgram, message.c_str()); }

enum OptionId : int {
  kRootOption = 1000,
  kStateOption,
  kSetOption,
  kFaultsOption,
  kFailOption,
  kRecordOption,
  kExitWithParentOption,
  kSharedOption,
  kStopIfUnusedOption,
  kHelpOption,
};

const struct option kOptions[] = {
    {"root", required_argument, nullptr, kRootOption},
    {"state", required_argument, nullptr, kStateOption},
    {"set", required_argument, nullptr, kSetOption},
    {"faults", required_argument, nullptr, kFaultsOption},
    {"fail", required_argument, nullptr, kFailOption},
    {"record", required_argument, nullptr, kRecordOption},
    {"exit-with-parent", no_argument, nullptr, kExitWithParentOption},
    {"shared", no_argument, nullptr, kSharedOption},
    {"stop-if-unused", no_argument, nullptr, kStopIfUnusedOption},
    {"help", no_argument, nullptr, kHelpOption},
    {nullptr, 0, nullptr, 0},
};

// An option word as the user wrote it, without a value after '='.
std::string optionName(const char* word) {
  const std::string name = word;
  return name.substr(0, name.find('='));
}

// Parses the command line: -1 to go on, else the exit code.
int parseOptions(int argc, char** argv, Options& options) {
  opterr = 0;  // the messages are our own
  bool modeGiven = false;
  for (;;) {
    const int id = getopt_long(argc, argv, ":", kOptions, nullptr);
    if (id == -1) break;
    switch (id) {
      case kHelpOption:
        fputs(kUsage, stdout);
        return 0;
      case kRootOption:
        options.root = optarg;
        break;
      case kStateOption:
        options.statePath = optarg;
        options.stateGiven = true;
        break;
      case kSetOption: {
        const std::string value = optarg;
        const size_t split = value.find('=');
        if (split == std::string::npos) return usageError("--set needs KEY=VALUE");
        options.items.emplace_back(value.substr(0, split), orvalex::hosttext::unescape(value.substr(split + 1)));
        break;
      }
      case kFaultsOption:
        options.faultsPath = optarg;
        break;
      case kFailOption: {
        FaultRule rule;
        std::string error;
        if (!orvalex::sim::parseFaultRule(optarg, rule, error)) return usageError("--fail: " + error);
        options.failRules.push_back(rule);
        break;
      }
      case kRecordOption:
        options.recordPath = optarg;
        break;
      case kExitWithParentOption:
        options.exitWithParent = true;
        break;
      case kSharedOption:
      case kStopIfUnusedOption: {
        const Mode mode = id == kSharedOption ? Mode::Shared : Mode::StopIfUnused;
        if (modeGiven && options.mode != mode) return usageError("--shared and --stop-if-unused exclude each other");
        options.mode = mode;
        modeGiven = true;
        break;
      }
      case ':':
        return usageError(optionName(argv[optind - 1]) + " needs a value");
      default:
        return usageError("unknown option '" + optionName(argv[optind - 1]) + "'");
    }
  }
  if (optind < argc) return usageError("unexpected argument '" + std::string(argv[optind]) + "'");
  if (options.mode == Mode::Shared && options.exitWithParent) {
    return usageError("--shared and --exit-with-parent exclude each other");
  }
  if (options.root.empty()) {
    const char* root = getenv(kRootEnv);
    if (root != nullptr) options.root = root;
  }
  if (options.root.empty()) return usageError("name the device root with --root or ORVALEX_DEVICE_ROOT");
  while (options.root.size() > 1 && options.root.back() == '/') options.root.pop_back();
  return -1;
}

// Appends "SECONDS<TAB>COMMAND" for each command line to the record file.
class Recorder {
 public:
  explicit Recorder(std::string path) : path_(std::move(path)) {}

  // Whether the record can be written now; the reason when not.
  bool writable(std::string& why) const {
    if (path_.empty()) return true;
    const unique_fd file(open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
    if (file.ok()) return true;
    why = "cannot write the record " + path_ + ": " + strerror(errno);
    return false;
  }

  void record(const std::string& command) {
    if (path_.empty()) return;
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    char stamp[32];
    snprintf(stamp, sizeof stamp, "%lld.%06ld\t", static_cast<long long>(now.tv_sec), now.tv_nsec / 1000);
    const std::string entry = stamp + orvalex::hosttext::escape(command) + "\n";
    // Opened for every entry: a test may remove the record between commands.
    const unique_fd file(open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
    const bool written = file.ok() && orvalex::hostfile::writeAll(file.get(), entry.data(), entry.size());
    if (!written && !warned_) {
      warn("cannot write the record " + path_ + ": " + strerror(errno) + "; commands go unrecorded");
    }
    warned_ = !written;
  }

 private:
  std::string path_;
  bool warned_ = false;  // a failure was reported and no entry has been written since
};

// Writes bytes, waiting while the tty takes no more; what nobody takes
// within kWriteLimitMs is dropped.
void writeAll(int master, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = write(master, bytes.data() + done, bytes.size() - done);
    if (written > 0) {
      done += static_cast<size_t>(written);
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno != EAGAIN) return;
    struct pollfd ready = {master, POLLOUT, 0};
    if (poll(&ready, 1, kWriteLimitMs) <= 0) return;
  }
}

class Server {
 public:
  Server(const Options& options, Modem& modem) : options_(options), modem_(modem), recorder_(options.recordPath) {}

  // Takes the bytes read from the tty and answers every whole command line.
  void take(int master, const char* bytes, size_t size) {
    for (size_t i = 0; i < size; ++i) {
      const char c = bytes[i];
      if (c == '\r' || c == '\n') {
        if (!line_.empty()) answer(master, line_);
        line_.clear();
      } else if (line_.size() < kMaxCommandLine) {
        line_ += c;
      }
    }
  }

  bool flooding() const { return !flood_.empty(); }

  // Puts as much of the flood on the tty as it takes now, without waiting.
  void floodSome(int master) {
    if (floodBlock_.empty()) {
      while (floodBlock_.size() < kFloodBlockSize) floodBlock_ += flood_;
    }
    const ssize_t written = write(master, floodBlock_.data(), floodBlock_.size());
    if (written > 0) floodBlock_.erase(0, static_cast<size_t>(written));
  }

 private:
  // An answer goes out after the flood's block in progress, so that the
  // flood's lines and the answer's stay whole.
  void send(int master, const std::string& bytes) {
    if (!floodBlock_.empty()) writeAll(master, floodBlock_);
    floodBlock_.clear();
    writeAll(master, bytes);
  }

  void answer(int master, const std::string& line) {
    recorder_.record(line);
    std::vector<FaultRule> rules;
    if (!options_.faultsPath.empty()) {
      std::vector<std::string> warnings;
      rules = orvalex::sim::readFaultFile(options_.faultsPath, warnings);
      for (const std::string& warning : warnings) warn(warning);
    }
    rules.insert(rules.end(), options_.failRules.begin(), options_.failRules.end());
    const auto rule = std::find_if(rules.begin(), rules.end(), [&](const FaultRule& r) { return r.matches(line); });
    const bool matched = rule != rules.end();

    // The echo goes out as the line arrives, in the setting before the
    // command changes it.
    if (modem_.echo() && !(matched && rule->action == FaultRule::Action::NoEcho)) send(master, line + "\r");
    if (matched && !rule->keepsOwnAnswer()) {
      send(master, modem_.format(rule->answer()));
      return;
    }
    if (matched && rule->action == FaultRule::Action::Delay) {
      // The modem's own answer, late; nothing else is read meanwhile.
      const long delayMs = std::max(0L, strtol(rule->argument.c_str(), nullptr, 10));
      const struct timespec delay = {delayMs / 1000, (delayMs % 1000) * 1000000L};
      nanosleep(&delay, nullptr);
    }
    send(master, modem_.format(modem_.execute(line)));
    if (matched && rule->action == FaultRule::Action::Flood) flood_ = rule->argument;
  }

  const Options& options_;
  Modem& modem_;
  Recorder recorder_;
  std::string line_;
  std::string flood_;       // sent over and over once a flood rule matched; empty: no flood
  std::string floodBlock_;  // the rest of the flood block being written
};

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
  const unique_fd folder(root.openFolder(orvalex::sim::kModemFolder, create));
  if (!folder.ok()) return -1;
  return openat(folder.get(), name, flags | O_NOFOLLOW | O_CLOEXEC | (create ? O_CREAT : 0), 0644);
}

std::string modemFilePath(const Options& options, const char* name) {
  return options.path(orvalex::sim::kModemFolder) + "/" + name;
}

// The live simulator of the root, as its serving record says.
std::optional<LiveModem> liveModemOf(const Options& options) {
  const unique_fd record(openModemFile(options, orvalex::sim::kServingRecordName, O_RDONLY | O_NONBLOCK));
  return record.ok() ? orvalex::sim::liveModemOf(record.get()) : std::nullopt;
}

// The start lock of the root, taken; -1 with the reason when it cannot be.
int takeStartLock(const Options& options, std::string& why) {
  const std::string path = modemFilePath(options, orvalex::sim::kStartLockName);
  unique_fd lock(openModemFile(options, orvalex::sim::kStartLockName, O_RDWR, true));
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
  return std::string(kProgram) + ": serving " + options.path(orvalex::sim::kModemTtyPath) + " on " + slave;
}

std::string servedAlready(const Options& options, const LiveModem& modem) {
  return options.path(orvalex::sim::kModemTtyPath) + " is served already by a live simulator (pid " +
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
  const std::string link = options.path(orvalex::sim::kModemTtyPath);
  const unique_fd dev(openDevFolder(options));
  if (!dev.ok()) return "cannot make " + options.path("/dev") + ": " + strerror(errno);
  struct stat status;
  if (fstatat(dev.get(), orvalex::sim::kModemTtyName, &status, AT_SYMLINK_NOFOLLOW) == 0) {
    if (!S_ISLNK(status.st_mode)) return link + " exists and is not a link";
    unlinkat(dev.get(), orvalex::sim::kModemTtyName, 0);  // left by a simulator that did not stop cleanly
  }
  if (symlinkat(slave.c_str(), dev.get(), orvalex::sim::kModemTtyName) != 0) {
    return "cannot link " + link + ": " + strerror(errno);
  }
  return "";
}

// Removes the root's tty link when it still names `slave`.
void removeOwnLink(const Options& options, const std::string& slave) {
  const unique_fd dev(openDevFolder(options));
  char target[PATH_MAX];
  const ssize_t length =
      dev.ok() ? readlinkat(dev.get(), orvalex::sim::kModemTtyName, target, sizeof target - 1) : -1;
  if (length < 0) return;
  target[length] = '\0';
  if (slave == target) unlinkat(dev.get(), orvalex::sim::kModemTtyName, 0);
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
  const std::string recordPath = modemFilePath(options, orvalex::sim::kServingRecordName);
  serving.record.reset(openModemFile(options, orvalex::sim::kServingRecordName, O_RDWR, true));
  if (!serving.record.ok()) return "cannot open " + recordPath + ": " + strerror(errno);
  struct flock whole = {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  if (fcntl(serving.record.get(), F_SETLK, &whole) != 0) {
    const std::optional<LiveModem> live = orvalex::sim::liveModemOf(serving.record.get());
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

  const std::string text = orvalex::sim::servingRecord(getpid(), serving.slaveName, shared);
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
  const unique_fd folder(root.openFolder(orvalex::sim::kModemFolder));
  struct stat held;
  struct stat named;
  if (folder.ok() && fstat(serving.record.get(), &held) == 0 &&
      fstatat(folder.get(), orvalex::sim::kServingRecordName, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
      held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
    unlinkat(folder.get(), orvalex::sim::kServingRecordName, 0);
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
    orvalex::hostfile::writeAll(report.get(), text.data(), text.size());
    return 1;
  }
  const unique_fd users(openModemFile(options, orvalex::sim::kUsersName, O_RDWR, true));
  flock(start.get(), LOCK_UN);
  start.reset();
  text = readyLine(options, serving.slaveName);
  orvalex::hostfile::writeAll(report.get(), text.data(), text.size());
  report.reset();
  serveUntilStopped(options, modem, serving, -1, users.ok() ? users.get() : -1);
  tearDown(options, serving);
  return 0;
}

int startShared(const Options& options, Modem& modem) {
  std::string why;
  unique_fd start(takeStartLock(options, why));
  if (!start.ok()) return fail(why);
  if (const std::optional<LiveModem> live = liveModemOf(options)) {
    const std::string link = options.path(orvalex::sim::kModemTtyPath);
    if (!orvalex::sim::leadsTo(link, *live)) {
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
  const unique_fd users(openModemFile(options, orvalex::sim::kUsersName, O_RDWR));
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

}  // namespace

int main(int argc, char** argv) {
  Options options;
  const int parsed = parseOptions(argc, argv, options);
  if (parsed >= 0) return parsed;
  if (options.mode == Mode::StopIfUnused) return stopIfUnused(options);

  Modem modem;
  std::string error;
  std::string statePath = options.statePath;
  if (!options.stateGiven) {
    statePath = options.path(kDefaultStateFile);
    if (access(statePath.c_str(), F_OK) != 0) statePath.clear();
  }
  if (!statePath.empty() && !modem.load(statePath, error)) return fail(error);
  // The handset's own fault file, which a captured handset's odd answers
  // live in; read before every command like any other, so it may come later.
  if (options.faultsPath.empty()) options.faultsPath = options.root + kDefaultFaultsFile;
  for (const auto& item : options.items) {
    if (!modem.set(item.first, item.second, error)) return fail("--set: " + error);
  }
  if (!Recorder(options.recordPath).writable(error)) return fail(error);

  struct sigaction action = {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    sigaction(signal, &action, nullptr);
    sigaddset(&stopSignals, signal);
  }
  sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);
  return options.mode == Mode::Shared ? startShared(options, modem) : serveHere(options, modem);
}
