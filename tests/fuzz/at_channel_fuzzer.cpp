// The AT channel stand-in against the wire rules, read independently: a
// command goes out as its text and CR; what the modem sent before it is
// discarded; the answer's lines end at CR or LF, empty ones count for
// nothing, a line longer than the cut is cut; the echo of the command, as
// the first line, is dropped; the first final result code ends the command
// (OK, CONNECT as success; ERROR, +CME ERROR:, +CMS ERROR:, NO CARRIER,
// NO ANSWER, NO DIALTONE, BUSY as failure); the lines before it are kept as
// the call asks (none, those with the prefix, or all), each up to its
// first zero byte as a C text ends. A modem that hangs up before a final
// result code fails the command with AT_ERROR_IO.
//
// The modem is the other end of a socket pair: it sends the input's first
// part at once, and its second part when the command has arrived, then
// hangs up.
//
// Input: one byte choosing command, call and prefix, one byte P, P bytes
// sent before the command, then the answer.

#include <atchannel.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "scratch_root.h"

namespace {

using orvalex::fuzz::fail;

constexpr size_t kLineCut = 65536;
constexpr const char* kCommands[] = {"AT^SIMLESS?", "AT+XCELLINFO?", "AT", "ATE0Q0V1"};
constexpr const char* kPrefixes[] = {"^SIMLESS:", "+XCELLINFO:", "", "+"};
enum class Call { Plain, Singleline, Multiline, Numeric };

struct Outcome {
  int result = 0;
  int success = 0;
  std::string final;
  std::vector<std::string> lines;
  bool operator==(const Outcome&) const = default;
};

bool startsWith(std::string_view line, std::string_view prefix) {
  return line.substr(0, prefix.size()) == prefix;
}

Outcome documented(std::string_view answer, const std::string& command, Call call, std::string_view prefix) {
  Outcome outcome;
  bool first = true;
  size_t start = 0;
  for (;;) {
    const size_t end = answer.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      outcome = Outcome{};
      outcome.result = AT_ERROR_IO;  // hung up with no final result code
      return outcome;
    }
    const std::string_view line = answer.substr(start, std::min(end - start, kLineCut));
    start = end + 1;
    if (line.empty()) continue;
    const bool echo = first && line == command;
    first = false;
    if (echo) continue;
    const auto text = [](std::string_view bytes) { return std::string(bytes.substr(0, bytes.find('\0'))); };
    const bool success = line == "OK" || line == "CONNECT" || startsWith(line, "CONNECT ");
    const bool failure = line == "ERROR" || startsWith(line, "+CME ERROR:") ||
                         startsWith(line, "+CMS ERROR:") || line == "NO CARRIER" || line == "NO ANSWER" ||
                         line == "NO DIALTONE" || line == "BUSY";
    if (success || failure) {
      outcome.success = success ? 1 : 0;
      outcome.final = text(line);
      return outcome;
    }
    const bool kept = call == Call::Numeric ||
                      ((call == Call::Singleline || call == Call::Multiline) && startsWith(line, prefix));
    if (kept) outcome.lines.push_back(text(line));
  }
}

int send(Call call, const char* command, const char* prefix, ATResponse** response) {
  switch (call) {
    case Call::Plain:
      return at_send_command(command, response);
    case Call::Singleline:
      return at_send_command_singleline(command, prefix, response);
    case Call::Multiline:
      return at_send_command_multiline(command, prefix, response);
    case Call::Numeric:
      return at_send_command_numeric(command, response);
  }
  return AT_ERROR_GENERIC;
}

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

  void answer(int fd, std::string_view bytes) {
    const std::lock_guard<std::mutex> lock(mutex_);
    fd_ = fd;
    answer_ = bytes;
    received_.clear();
    busy_ = true;
    changed_.notify_all();
  }

  // Waits until the answer is out; returns what the modem received.
  std::string finish() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !busy_; });
    return received_;
  }

 private:
  void serve() {
    for (;;) {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return busy_; });
      char byte;
      while (received_.find('\r') == std::string::npos && ::read(fd_, &byte, 1) == 1) received_ += byte;
      sendAll(fd_, answer_);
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
  std::thread thread_;
};

ModemSide& modemSide() {
  static ModemSide* side = new ModemSide;  // never destroyed: its thread runs to the end
  return *side;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool limited = [] {
    // Every answer ends with a hang-up, so no command waits out its limit;
    // the limit only keeps a fault from hanging the run.
    setenv("ORVALEX_AT_TIMEOUT_MS", "5000", 1);
    return true;
  }();
  (void)limited;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (input.size() < 2) return 0;
  const unsigned char choice = static_cast<unsigned char>(input[0]);
  const std::string command = kCommands[choice & 3];
  const Call call = static_cast<Call>((choice >> 2) & 3);
  const char* prefix = kPrefixes[(choice >> 4) & 3];
  const size_t pendingSize = std::min<size_t>(static_cast<unsigned char>(input[1]), input.size() - 2);
  const std::string_view pending = input.substr(2, pendingSize);
  const std::string_view answer = input.substr(2 + pendingSize);

  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) fail("no socket pair");
  const int modem = ends[1];
  if (!sendAll(modem, pending)) fail("cannot send the early bytes");
  if (at_open(ends[0], nullptr) != 0) fail("the channel did not open");

  modemSide().answer(modem, answer);
  ATResponse* response = nullptr;
  Outcome got;
  got.result = send(call, command.c_str(), prefix, &response);
  const std::string received = modemSide().finish();
  if (response != nullptr) {
    got.success = response->success;
    got.final = response->finalResponse != nullptr ? response->finalResponse : "(null)";
    for (const ATLine* line = response->p_intermediates; line != nullptr; line = line->p_next) {
      got.lines.push_back(line->line != nullptr ? line->line : "(null)");
    }
  }
  at_response_free(response);
  at_close();
  close(modem);

  if (received != command + '\r') fail("the command went out otherwise:", received);
  if ((got.result < 0) != (response == nullptr)) fail("a record came with a failure, or none with an answer");
  if (got.result > 0) got.result = 0;
  if (!(got == documented(answer, command, call, prefix)))
    fail("answer read otherwise than the wire rules:", input);
  return 0;
}
