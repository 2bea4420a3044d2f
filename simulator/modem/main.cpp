// orvalex-modem-sim: the simulated handset's modem.
//
// Makes a pseudo-terminal, links its slave at ROOT/dev/xmd-tty6 and answers
// the AT commands that arrive on it from a state (a state file and --set
// items), until SIGTERM, SIGINT or SIGHUP; then it removes the link. It
// holds the slave open itself, so the library may close and reopen the tty
// any number of times. Every command line received can be recorded with
// the time it arrived, and fault rules replace the answers of chosen
// commands. docs/modem-simulator.md describes the options and the files.

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "escaped_text.h"
#include "faults.h"
#include "host_file.h"
#include "modem.h"
#include "text.h"

namespace {

using orvalex::sim::FaultRule;
using orvalex::sim::Modem;

constexpr const char kProgram[] = "orvalex-modem-sim";
constexpr const char kTtyLink[] = "/dev/xmd-tty6";
constexpr const char kDefaultStateFile[] = "/.sim/modem.state";
constexpr const char kDefaultFaultsFile[] = "/.sim/modem.faults";
constexpr const char kRootEnv[] = "ORVALEX_DEVICE_ROOT";
constexpr long kPollIntervalMs = 200;  // how often the parent is looked at
constexpr int kWriteLimitMs = 1000;    // an answer nobody reads is dropped after this
constexpr size_t kReadChunkSize = 1024;
constexpr size_t kMaxCommandLine = 4096;
constexpr size_t kFloodBlockSize = 4096;  // a flood goes out in blocks of whole texts of at least this size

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
  --help               show this text

State items: echo tmode fchan fdac ftxon simless cgclass trace xsio
             xcellinfo xsimstate xlock xgendata
Fault actions: error | cme N | cms N | ok | silent | reply TEXT | raw TEXT
               | delay MS | noecho | flood TEXT
Stops on SIGTERM, SIGINT or SIGHUP and removes its link.
See docs/modem-simulator.md.
)";

volatile sig_atomic_t gStopSignal = 0;

void onStopSignal(int signal) { gStopSignal = signal; }

using android::base::unique_fd;

struct Options {
  std::string root;
  std::string statePath;
  bool stateGiven = false;
  std::vector<std::pair<std::string, std::string>> items;
  std::string faultsPath;
  std::vector<FaultRule> failRules;
  std::string recordPath;
  bool exitWithParent = false;
};

int fail(const std::string& message) {
  fprintf(stderr, "%s: %s\n", kProgram, message.c_str());
  return 1;
}

int usageError(const std::string& message) {
  fprintf(stderr, "%s: %s (see --help)\n", kProgram, message.c_str());
  return 2;
}

// Parses the command line: -1 to go on, else the exit code.
int parseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    std::string name = argv[i];
    std::string value;
    bool hasValue = false;
    const size_t equals = name.find('=');
    if (name.rfind("--", 0) == 0 && equals != std::string::npos) {
      value = name.substr(equals + 1);
      name = name.substr(0, equals);
      hasValue = true;
    }
    if (name == "--help") {
      fputs(kUsage, stdout);
      return 0;
    }
    if (name == "--exit-with-parent") {
      options.exitWithParent = true;
      continue;
    }
    if (name != "--root" && name != "--state" && name != "--set" && name != "--faults" && name != "--fail" &&
        name != "--record") {
      return usageError("unknown option '" + name + "'");
    }
    if (!hasValue) {
      if (i + 1 >= argc) return usageError(name + " needs a value");
      value = argv[++i];
    }
    if (name == "--root") {
      options.root = value;
    } else if (name == "--state") {
      options.statePath = value;
      options.stateGiven = true;
    } else if (name == "--set") {
      const size_t split = value.find('=');
      if (split == std::string::npos) return usageError("--set needs KEY=VALUE");
      options.items.emplace_back(value.substr(0, split),
                                 orvalex::hosttext::unescape(value.substr(split + 1)));
    } else if (name == "--faults") {
      options.faultsPath = value;
    } else if (name == "--fail") {
      FaultRule rule;
      std::string error;
      if (!orvalex::sim::parseFaultRule(value, rule, error)) return usageError("--fail: " + error);
      options.failRules.push_back(rule);
    } else {
      options.recordPath = value;
    }
  }
  if (options.root.empty()) {
    const char* root = getenv(kRootEnv);
    if (root != nullptr) options.root = root;
  }
  if (options.root.empty()) return usageError("name the device root with --root or ORVALEX_DEVICE_ROOT");
  while (options.root.size() > 1 && options.root.back() == '/') options.root.pop_back();
  return -1;
}

void record(const std::string& path, const std::string& command) {
  if (path.empty()) return;
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  char stamp[32];
  snprintf(stamp, sizeof stamp, "%lld.%06ld\t", static_cast<long long>(now.tv_sec), now.tv_nsec / 1000);
  const std::string entry = stamp + orvalex::hosttext::escape(command) + "\n";
  // Opened for every entry: a test may remove the record between commands.
  const unique_fd file(open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
  if (file.get() < 0) return;
  const ssize_t ignored = write(file.get(), entry.data(), entry.size());
  (void)ignored;
}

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
  Server(const Options& options, Modem& modem) : options_(options), modem_(modem) {}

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
    record(options_.recordPath, line);
    std::vector<FaultRule> rules;
    if (!options_.faultsPath.empty()) {
      std::vector<std::string> warnings;
      rules = orvalex::sim::readFaultFile(options_.faultsPath, warnings);
      for (const std::string& warning : warnings) fprintf(stderr, "%s: %s\n", kProgram, warning.c_str());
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
  std::string line_;
  std::string flood_;       // sent over and over once a flood rule matched; empty: no flood
  std::string floodBlock_;  // the rest of the flood block being written
};

bool linkIsOurs(const std::string& link, const char* slave) {
  char target[PATH_MAX];
  const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
  if (length < 0) return false;
  target[length] = '\0';
  return strcmp(target, slave) == 0;
}

int serve(const Options& options, Modem& modem) {
  const unique_fd master(posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (master.get() < 0 || grantpt(master.get()) != 0 || unlockpt(master.get()) != 0) {
    return fail(std::string("cannot make a pseudo-terminal: ") + strerror(errno));
  }
  char slaveName[PATH_MAX];
  if (ptsname_r(master.get(), slaveName, sizeof slaveName) != 0)
    return fail("cannot name the pseudo-terminal");
  // Held for the simulator's whole life: the terminal keeps its raw mode and
  // never hangs up, whoever opens and closes the link.
  const unique_fd slave(open(slaveName, O_RDWR | O_NOCTTY | O_CLOEXEC));
  struct termios mode;
  if (slave.get() < 0 || tcgetattr(slave.get(), &mode) != 0) return fail("cannot open the pseudo-terminal");
  cfmakeraw(&mode);
  tcsetattr(slave.get(), TCSANOW, &mode);

  const std::string devDir = options.root + "/dev";
  if (mkdir(devDir.c_str(), 0755) != 0 && errno != EEXIST) return fail("cannot make " + devDir);
  const std::string link = options.root + kTtyLink;
  struct stat status;
  if (lstat(link.c_str(), &status) == 0) {
    if (!S_ISLNK(status.st_mode)) return fail(link + " exists and is not a link");
    unlink(link.c_str());  // left by a simulator that did not stop cleanly
  }
  // Taken before the link appears: a parent that waits for the link and
  // then ends must not have ended already when it is taken.
  const pid_t parent = getppid();
  if (symlink(slaveName, link.c_str()) != 0) return fail("cannot link " + link + ": " + strerror(errno));
  printf("%s: serving %s on %s\n", kProgram, link.c_str(), slaveName);
  fflush(stdout);

  sigset_t waitMask;
  sigprocmask(SIG_SETMASK, nullptr, &waitMask);
  sigdelset(&waitMask, SIGTERM);
  sigdelset(&waitMask, SIGINT);
  sigdelset(&waitMask, SIGHUP);
  const struct timespec interval = {0, kPollIntervalMs * 1000000L};
  Server server(options, modem);
  while (gStopSignal == 0) {
    if (options.exitWithParent && getppid() != parent) break;
    const short events = static_cast<short>(POLLIN | (server.flooding() ? POLLOUT : 0));
    struct pollfd ready = {master.get(), events, 0};
    // The stop signals are blocked outside this wait, so none is missed.
    const int polled = ppoll(&ready, 1, &interval, &waitMask);
    if (polled <= 0) continue;
    if ((ready.revents & POLLIN) != 0) {
      char chunk[kReadChunkSize];
      const ssize_t got = read(master.get(), chunk, sizeof chunk);
      if (got > 0) {
        server.take(master.get(), chunk, static_cast<size_t>(got));
        continue;
      }
      if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    } else if ((ready.revents & POLLOUT) != 0) {
      server.floodSome(master.get());
      continue;
    }
    nanosleep(&interval, nullptr);  // no one on the other side for now
  }
  if (linkIsOurs(link, slaveName)) unlink(link.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  const int parsed = parseOptions(argc, argv, options);
  if (parsed >= 0) return parsed;

  Modem modem;
  std::string error;
  std::string statePath = options.statePath;
  if (!options.stateGiven) {
    statePath = options.root + kDefaultStateFile;
    if (access(statePath.c_str(), F_OK) != 0) statePath.clear();
  }
  if (!statePath.empty() && !modem.load(statePath, error)) return fail(error);
  // The handset's own fault file, which a captured handset's odd answers
  // live in; read before every command like any other, so it may come later.
  if (options.faultsPath.empty()) options.faultsPath = options.root + kDefaultFaultsFile;
  for (const auto& item : options.items) {
    if (!modem.set(item.first, item.second, error)) return fail("--set: " + error);
  }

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
  return serve(options, modem);
}
