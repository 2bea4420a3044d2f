// SPDX-License-Identifier: Apache-2.0
//
// orvalex-adbd: a simulated handset on the adb transport, so that Debian's
// adb lists it after `adb connect 127.0.0.1:PORT` (docs/adb.md).
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <string>
#include <string_view>

#include "simulator/adbd/daemon.h"
#include "simulator/adbd/sandbox.h"

namespace {

constexpr char kUsage[] =
    "usage: orvalex-adbd --root DIR [--port N] [--serial S] [--legacy-shell]\n"
    "  --root DIR       the simulated handset to serve (default $ORVALEX_DEVICE_ROOT)\n"
    "  --port N         the loopback port to listen on (default 5590; 0: any free one)\n"
    "  --serial S       the serial number the handset's shell shows (getprop ro.serialno)\n"
    "  --legacy-shell   an old handset: no shell protocol (streams merged, no exit status)\n"
    "Once it listens it prints 'orvalex-adbd: serving DIR on 127.0.0.1:PORT'; then\n"
    "'adb connect 127.0.0.1:PORT'. SIGTERM or SIGINT stops it. Exit status: 0 after a\n"
    "stop, 1 a missing tool, 2 a bad command line, a root that is no simulated handset\n"
    "or a port that cannot be listened on.\n";
// Past 5555..5585, where the adb server looks for emulators on its own.
constexpr uint16_t kDefaultPort = 5590;

int usageError(const std::string& message) {
  fprintf(stderr, "orvalex-adbd: %s (see --help)\n", message.c_str());
  return 2;
}

bool onPath(const char* program) {
  const char* path = getenv("PATH");
  std::string_view folders = path != nullptr ? path : "/usr/bin:/bin";
  while (!folders.empty()) {
    const size_t end = folders.find(':');
    const std::string candidate = std::string(folders.substr(0, end)) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return true;
    folders = end == std::string_view::npos ? std::string_view() : folders.substr(end + 1);
  }
  return false;
}

bool isFile(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace

int main(int argc, char** argv) {
  orvalex::adbd::DaemonOptions options;
  options.port = kDefaultPort;
  const char* fromEnvironment = getenv("ORVALEX_DEVICE_ROOT");
  std::string root = fromEnvironment != nullptr ? fromEnvironment : "";
  for (int i = 1; i < argc; ++i) {
    std::string word = argv[i];
    std::string value;
    bool hasValue = false;
    if (const size_t equals = word.find('='); word.rfind("--", 0) == 0 && equals != std::string::npos) {
      value = word.substr(equals + 1);
      word.resize(equals);
      hasValue = true;
    }
    const bool takesValue = word == "--root" || word == "--port" || word == "--serial";
    if (takesValue && !hasValue) {
      if (i + 1 >= argc) return usageError(word + " needs a value");
      value = argv[++i];
    }
    if (word == "--help" || word == "-h") {
      fputs(kUsage, stdout);
      return 0;
    } else if (word == "--root") {
      root = value;
    } else if (word == "--port") {
      unsigned port = 0;
      const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), port);
      if (error != std::errc() || end != value.data() + value.size() || port > 65535) {
        return usageError("--port takes a number from 0 to 65535, not '" + value + "'");
      }
      options.port = static_cast<uint16_t>(port);
    } else if (word == "--serial") {
      if (value.empty() || value.find_first_of("\n\r") != std::string::npos) {
        return usageError("--serial takes one line of text");
      }
      options.handset.serial = value;
    } else if (word == "--legacy-shell" && !hasValue) {
      options.legacyShell = true;
    } else {
      return usageError("unknown option '" + std::string(argv[i]) + "'");
    }
  }
  if (root.empty()) return usageError("--root names the simulated handset to serve");
  char resolved[PATH_MAX];
  if (realpath(root.c_str(), resolved) == nullptr) {
    fprintf(stderr, "orvalex-adbd: no handset at %s: %s\n", root.c_str(), strerror(errno));
    return 2;
  }
  options.handset.root = resolved;
  struct stat status;
  if (stat((options.handset.root + "/.sim").c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
    fprintf(stderr, "orvalex-adbd: %s is no simulated handset (it has no .sim folder; scripts/make-handset.sh DIR makes one)\n",
            options.handset.root.c_str());
    return 2;
  }

  // The programs the handset runs are this build's, beside this one.
  char self[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) {
    fprintf(stderr, "orvalex-adbd: cannot find its own build: %s\n", strerror(errno));
    return 1;
  }
  std::string bin(self, static_cast<size_t>(length));
  bin.resize(bin.rfind('/'));
  options.handset.console = bin + "/orvalex-console-handset";
  options.handset.getprop = bin + "/orvalex-getprop";
  options.handset.libraries = bin.substr(0, bin.rfind('/')) + "/lib";
  options.handset.launcher = bin + "/orvalex-adbd-launcher";
  options.modemSimulator = bin + "/orvalex-modem-sim";
  for (const std::string& program : {options.handset.console, options.handset.getprop, options.handset.launcher,
                                     options.modemSimulator}) {
    if (!isFile(program)) {
      fprintf(stderr, "orvalex-adbd: %s is missing: build the host build first\n", program.c_str());
      return 1;
    }
  }
  if (!onPath(orvalex::adbd::kSandboxProgram)) {
    fprintf(stderr, "orvalex-adbd: %s is missing (Debian's bubblewrap package: apt-get install bubblewrap)\n",
            orvalex::adbd::kSandboxProgram);
    return 1;
  }
  // The handset's properties, for the banner.
  setenv("ORVALEX_DEVICE_ROOT", options.handset.root.c_str(), 1);
  return orvalex::adbd::serve(options);
}
