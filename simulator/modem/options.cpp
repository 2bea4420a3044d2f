// SPDX-License-Identifier: Apache-2.0
// The modem simulator's command line.

#include "simulator/modem/options.h"

#include <getopt.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include "host/root/host_root.h"
#include "host/text/escaped_text.h"

namespace orvalex::sim {

namespace {

// Turns the argument list into an Options and reports what is wrong with it. parseOptions() stores
// each option as getopt_long() yields it, then checks the combinations, settles the root and looks
// for its .sim folder. After -1 the caller therefore has a root that was a folder when checked,
// without trailing slashes unless it is "/" itself. The default state and fault files are left for
// main() to fill in.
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
  -h, --help           show this text

State items: echo tmode fchan fdac ftxon simless cgclass trace xsio
             xcellinfo xsimstate xlock xgendata
Fault actions: error | cme N | cms N | ok | silent | reply TEXT | raw TEXT
               | delay MS | noecho | flood TEXT
One live simulator serves a root; a second one is refused.
Stops on SIGTERM, SIGINT or SIGHUP and removes its link.
See docs/modem-simulator.md.
)";

// Every message is shown escaped: the paths and words in it are the user's.
int usageError(const std::string& message) {
  fprintf(stderr, "%s: %s (see --help)\n", kProgram, hosttext::escape(message).c_str());
  // Tells a wrong command line from the failures that fail() reports with 1.
  return 2;
}

bool isFolder(const std::string& path) {
  struct stat status;
  // stat() follows links, so a link to a folder counts as one; a path that cannot be examined does
  // not.
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

enum OptionId : int {
  // Starts far above the character codes that getopt_long() also returns here: 'h', ':' and '?'.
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

// With a null third field, getopt_long() returns the id in the fourth. The all-zero entry ends the
// table and must stay last.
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
  // "--root=/x" becomes "--root"; without a '=' find() gives npos and the whole word is kept.
  return name.substr(0, name.find('='));
}

}  // namespace

int parseOptions(int argc, char** argv, Options& options) {
  opterr = 0;  // the messages are our own
  bool modeGiven = false;
  for (;;) {
    // The leading ':' makes a missing value come back as ':' instead of '?', which lets the switch
    // tell it from an unknown option.
    const int id = getopt_long(argc, argv, ":h", kOptions, nullptr);
    if (id == -1) break;
    switch (id) {
      case kHelpOption:
      case 'h':
        fputs(kUsage, stdout);
        return 0;
      case kRootOption:
        options.root = optarg;
        break;
      case kStateOption:
        options.statePath = optarg;
        // Lets main() refuse a named file that is missing, while the root's own state file may be
        // absent.
        options.stateGiven = true;
        break;
      case kSetOption: {
        const std::string value = optarg;
        // The first '=' ends the key, so the value may contain others. Whether the modem knows the
        // key is settled later, by Modem::set().
        const size_t split = value.find('=');
        if (split == std::string::npos) return usageError("--set needs KEY=VALUE");
        options.items.emplace_back(value.substr(0, split), hosttext::unescape(value.substr(split + 1)));
        break;
      }
      case kFaultsOption:
        options.faultsPath = optarg;
        break;
      case kFailOption: {
        FaultRule rule;
        std::string error;
        if (!parseFaultRule(optarg, rule, error)) return usageError("--fail: " + error);
        // Order matters: the server applies the first rule that matches a command.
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
        // modeGiven tells a chosen mode from the default Serve. Giving --shared twice passes;
        // --shared with --stop-if-unused is refused in either order.
        if (modeGiven && options.mode != mode) return usageError("--shared and --stop-if-unused exclude each other");
        options.mode = mode;
        modeGiven = true;
        break;
      }
      case ':':
        // The option that lacks its value is the last word, and optind has already moved past it.
        return usageError(optionName(argv[optind - 1]) + " needs a value");
      default:
        return usageError("unknown option '" + optionName(argv[optind - 1]) + "'");
    }
  }
  if (optind < argc) return usageError("unexpected argument '" + std::string(argv[optind]) + "'");
  // Tested after the loop, so that the order of the two options does not matter.
  if (options.mode == Mode::Shared && options.exitWithParent) {
    return usageError("--shared and --exit-with-parent exclude each other");
  }
  if (options.root.empty()) {
    const char* root = getenv(hostroot::kRootVariable);
    // The variable counts only when --root gave nothing. The test for null is needed because a
    // std::string cannot be assigned a null pointer.
    if (root != nullptr) options.root = root;
  }
  // The loop below turns "/srv/h//" into "/srv/h", as path() appends names that begin with a
  // slash; it keeps the last character so that "/" does not become empty.
  if (options.root.empty()) return usageError("name the device root with --root or ORVALEX_DEVICE_ROOT");
  while (options.root.size() > 1 && options.root.back() == '/') options.root.pop_back();
  // The simulator makes its link and its files inside the root: a folder
  // that is no simulated handset is left as it is.
  if (!isFolder(options.root)) return usageError("the device root " + options.root + " is no folder");
  if (!isFolder(options.path(hostroot::kSimFolder))) {
    return usageError("the device root " + options.root +
                      " is no simulated handset (it has no .sim folder; scripts/make-handset.sh DIR makes one)");
  }
  // Cannot be mistaken for an exit code: the other returns give 0 for help and 2 for wrong usage.
  return -1;
}

int fail(const std::string& message) {
  warn(message);
  // Lets main() report and end in one step, with return fail(...).
  return 1;
}

// The message is an argument and not the format, so a percent sign in a path is printed as it
// stands.
void warn(const std::string& message) { fprintf(stderr, "%s: %s\n", kProgram, hosttext::escape(message).c_str()); }

}  // namespace orvalex::sim
