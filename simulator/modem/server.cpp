// SPDX-License-Identifier: Apache-2.0
// The modem simulator's answers on its tty.

#include "simulator/modem/server.h"

#include <errno.h>
#include <poll.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "simulator/modem/faults.h"
#include "simulator/modem/input_file.h"
#include "simulator/modem/serving.h"

namespace orvalex::sim {

namespace {

constexpr int kWriteLimitMs = 1000;       // an answer nobody reads is dropped after this
constexpr size_t kMaxCommandLine = 4096;
constexpr size_t kFloodBlockSize = 4096;  // a flood goes out in blocks of whole texts of at least this size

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

}  // namespace

void Server::take(int master, const char* bytes, size_t size) {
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

void Server::floodSome(int master) {
  if (floodBlock_.empty()) {
    while (floodBlock_.size() < kFloodBlockSize) floodBlock_ += flood_;
  }
  const ssize_t written = write(master, floodBlock_.data(), floodBlock_.size());
  if (written > 0) floodBlock_.erase(0, static_cast<size_t>(written));
}

void Server::send(int master, const std::string& bytes) {
  if (!floodBlock_.empty()) writeAll(master, floodBlock_);
  floodBlock_.clear();
  writeAll(master, bytes);
}

void Server::answer(int master, const std::string& line) {
  if (gStopSignal != 0) return;  // stopping: the lines after are left unanswered
  recorder_.record(line);
  std::vector<FaultRule> rules;
  std::string refusal;
  if (!readFaults(options_, refusal, &rules)) {
    // A fault file that cannot be taken (a FIFO, a device, a link out of
    // the root, a file beyond any handset's) stops the simulator cleanly.
    warn(refusal + ": stopping");
    gStopSignal = SIGTERM;
    return;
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

}  // namespace orvalex::sim
