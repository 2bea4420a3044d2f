// SPDX-License-Identifier: Apache-2.0
#include "tests/fuzz/at_wire.h"

#include <atchannel.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "tests/fuzz/scratch_root.h"

namespace orvalex::fuzz {

namespace {

bool startsWith(std::string_view line, std::string_view prefix) {
  return line.substr(0, prefix.size()) == prefix;
}

std::string cText(std::string_view bytes) { return std::string(bytes.substr(0, bytes.find('\0'))); }

// A stream socket may take only part of the bytes, so the loop sends what is left. With
// MSG_NOSIGNAL a closed peer gives false here instead of a SIGPIPE that would end the process.
bool sendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(sent));
  }
  return true;
}

// The modem's side, on one thread for the whole run (a thread for every
// input would pile up the sanitizers' records of finished threads): it
// reads the command, sends the answer and hangs up.
class ModemSide {
 public:
  ModemSide() : thread_([this] { serve(); }) { thread_.detach(); }

  // Hands one exchange to the thread. The bytes are not copied: they and fd must stay valid until
  // finish() has returned.
  void answer(int fd, std::string_view bytes) {
    const std::lock_guard<std::mutex> lock(mutex_);
    fd_ = fd;
    answer_ = bytes;
    received_.clear();
    busy_ = true;
    changed_.notify_all();
  }

  std::string finish() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !busy_; });
    return received_;
  }

 private:
  // The mutex is given up only while waiting for busy_, so finish() cannot see a half-gathered
  // command. Reading stops at the first CR, or when a read gives no byte; the answer is sent in
  // both cases.
  void serve() {
    for (;;) {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return busy_; });
      char byte;
      while (received_.find('\r') == std::string::npos && ::read(fd_, &byte, 1) == 1) received_ += byte;
      sendAll(fd_, answer_);
      // Ends only the sending direction: the channel reads the end of the stream after the last
      // answer byte, while the descriptor stays open until ScriptedModem closes it.
      shutdown(fd_, SHUT_WR);
      busy_ = false;
      changed_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  bool busy_ = false;
  int fd_ = -1;
  std::string_view answer_;
  std::string received_;
  // Declared last because members are initialised in this order and the thread uses the others as
  // soon as it starts.
  std::thread thread_;
};

ModemSide& modemSide() {
  static ModemSide* side = [] {
    // Every answer ends with a hang-up, so no command waits out its limit;
    // the limit only keeps a fault from hanging the run.
    setenv("ORVALEX_AT_TIMEOUT_MS", "5000", 1);
    return new ModemSide;  // never destroyed: its thread runs to the end
  }();
  return *side;
}

}  // namespace

Outcome documentedOutcome(std::string_view answer, const std::string& command, Keep keep,
                          std::string_view prefix, bool echoRequired) {
  Outcome outcome;
  bool echoSeen = false;
  size_t keptBytes = 0;
  size_t start = 0;
  for (;;) {
    const size_t end = answer.find_first_of("\r\n", start);
    // Bytes with no CR or LF after them are no line: an answer that ends in a bare OK counts as a
    // hang-up, and the lines kept so far are dropped.
    if (end == std::string_view::npos) return Outcome{AT_ERROR_CHANNEL_CLOSED, 0, {}, {}};
    const std::string_view line = answer.substr(start, std::min(end - start, kLineCut));
    start = end + 1;
    if (line.empty()) continue;
    if (!echoSeen && line == command) {
      echoSeen = true;
      continue;
    }
    if (!echoSeen && echoRequired) continue;  // before the echo: not this command's answer
    const bool success = line == "OK" || line == "CONNECT" || startsWith(line, "CONNECT ");
    const bool failure = line == "ERROR" || startsWith(line, "+CME ERROR:") ||
                         startsWith(line, "+CMS ERROR:") || line == "NO CARRIER" || line == "NO ANSWER" ||
                         line == "NO DIALTONE" || line == "BUSY";
    if (success || failure) {
      outcome.success = success ? 1 : 0;
      outcome.final = cText(line);
      return outcome;
    }
    const bool kept = keep == Keep::All || (keep == Keep::Prefixed && startsWith(line, prefix));
    // The budget counts the cut line's bytes, even those behind a zero byte that cText drops. A
    // line that does not fit is skipped, yet a shorter later one may still be kept; sixteen lines
    // of kLineCut bytes fill it exactly.
    if (kept && keptBytes + line.size() <= kKeptBytesMax) {
      outcome.lines.push_back(cText(line));
      keptBytes += line.size();
    }
  }
}

ScriptedModem::ScriptedModem(std::string_view early, std::string_view answer) {
  ModemSide& side = modemSide();
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) fail("no socket pair");
  modem_ = ends[1];
  // Sent ahead of at_open, so these bytes already wait in the socket when the channel opens.
  if (!sendAll(modem_, early)) fail("cannot send the early bytes");
  if (at_open(ends[0], nullptr) != 0) fail("the channel did not open");
  side.answer(modem_, answer);
}

ScriptedModem::~ScriptedModem() {
  // The modem thread must be done with modem_ before the descriptor is closed below.
  received();
  at_close();
  close(modem_);
}

std::string ScriptedModem::received() {
  if (!finished_) {
    received_ = modemSide().finish();
    finished_ = true;
  }
  return received_;
}

}  // namespace orvalex::fuzz
