// SPDX-License-Identifier: Apache-2.0
#include "tests/support/own_terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <stdexcept>

namespace orvalex::testing {

namespace {

constexpr int kTries = 256;

}  // namespace

OwnTerminal::OwnTerminal(const std::string& wanted) {
  // Every terminal opened on the way but the one kept is closed again here.
  std::vector<android::base::unique_fd> opened;
  std::vector<std::string> names;
  for (int i = 0; i < kTries && !tookNumber_; ++i) {
    android::base::unique_fd master(posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    char name[PATH_MAX];
    if (!master.ok() || grantpt(master.get()) != 0 || unlockpt(master.get()) != 0 ||
        ptsname_r(master.get(), name, sizeof name) != 0) {
      throw std::runtime_error("cannot make a pseudo-terminal");
    }
    tookNumber_ = wanted == name;
    // Keeping the earlier masters open holds their numbers, so the next try gets a different one.
    opened.push_back(std::move(master));
    names.push_back(name);
  }
  // The match is the last one opened; without a match the first is kept.
  const size_t kept = tookNumber_ ? opened.size() - 1 : 0;
  master_ = std::move(opened[kept]);
  slave_ = names[kept];
  slaveSide_.reset(open(slave_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!slaveSide_.ok()) throw std::runtime_error("cannot open " + slave_);
}

std::string OwnTerminal::received() const {
  std::string text;
  char chunk[256];
  for (;;) {
    // The master is nonblocking, so with nothing left to read this fails and the text so far is
    // returned.
    const ssize_t got = read(master_.get(), chunk, sizeof chunk);
    if (got > 0) {
      text.append(chunk, static_cast<size_t>(got));
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      return text;
    }
  }
}

bool OwnTerminal::canonical() const {
  struct termios mode;
  return tcgetattr(slaveSide_.get(), &mode) == 0 && (mode.c_lflag & ICANON) != 0;
}

}  // namespace orvalex::testing
