// SPDX-License-Identifier: Apache-2.0
// Host stand-in of the modem's AT channel library.
//
// A synchronous channel: each command is written, then the answer is read
// with poll(2) until the final result code or the command's time limit. One
// mutex keeps one command on the wire at a time and guards the descriptor;
// the channel starts no thread.
//
// Several processes may share one modem tty (the runs of the menu on one
// handset share its simulator). The tty is one byte stream whose answers
// any of them could read, so each command, and the flush of a new channel,
// holds an exclusive flock(2) of the tty: the commands of all processes
// take turns. A command waits for its turn at most its time limit, and its
// own time limit starts once it has it.
//
// Wire rules, those of ITU-T V.250 and 3GPP TS 27.007: a command is its text
// followed by CR; the modem's lines end in CR LF (a bare CR or LF is taken
// as a line end as well) and empty lines are ignored; OK and CONNECT end a
// command successfully, ERROR, +CME ERROR: <n>, +CMS ERROR: <n>,
// NO CARRIER, NO ANSWER, NO DIALTONE and BUSY end it as failed.
//
// Pairing: a modem answers its commands in order, and with echo on (the
// V.250 default, which the handshake keeps) each answer follows the echo of
// its command line. So a command takes only what comes after its own echo:
// the late answer of a command that timed out, and unsolicited lines, come
// before it and are dropped, and a command that never got an answer costs
// the next one nothing. What had arrived before a command goes out is
// discarded first, but never more than kMaxDiscardBytes and never past the
// command's time limit, so a tty that never runs dry (a flooding modem, a
// link to /dev/zero) costs a command its time limit at most.
//
// The channel relies on the settings the handshake gives (echo on for the
// pairing, result codes on and verbose for the end of each answer), and a
// command line may change them: ATE0, ATQ1, ATV0, ATZ, AT&F, ATS3=. So
// after a line that holds one of these basic-syntax commands, the handshake
// is sent again; the line's own answer is its result. A handshake that gets
// no OK then is sent again before the next command.
//
// End of file, a hang-up or a failed descriptor closes the channel: the
// call returns AT_ERROR_CHANNEL_CLOSED and the descriptor is closed, so a
// restarted modem is reached by at_open on a new descriptor.
//
// The time limit of a command is kDefaultTimeLimitMs; ORVALEX_AT_TIMEOUT_MS
// (milliseconds, read at every command) sets another, so that tests of a
// silent modem need not wait long; a value that is no time limit is said
// once on standard error and the default holds.

#include <atchannel.h>
#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/file.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>

namespace {

constexpr int kDefaultTimeLimitMs = 5000;
constexpr const char kTimeLimitEnv[] = "ORVALEX_AT_TIMEOUT_MS";
constexpr long kMaxTimeLimitMs = 3600 * 1000;

// The handshake: echo on, result codes on and verbose. Any V.250 modem
// answers it with OK. A modem that has just come up may miss the first
// tries, so it is sent a few times, each with a short limit.
constexpr const char kHandshakeCommand[] = "ATE1Q0V1";
constexpr int kHandshakeAttempts = 3;
constexpr int kHandshakeAttemptLimitMs = 1000;

constexpr size_t kReadChunkSize = 1024;
// A longer line is cut to this many bytes.
constexpr size_t kMaxLineLength = 65536;
// At most this much of what arrived before a command is discarded; the rest
// comes before the command's echo and is dropped as it is read.
constexpr size_t kMaxDiscardBytes = 65536;
// The lines kept for one answer hold at most this many bytes; further lines
// are dropped, and the command still ends at its final result code.
constexpr size_t kMaxKeptBytes = 1 << 20;
// How often a command that waits for its turn on a shared tty asks again.
constexpr long kTurnRetryNs = 1000000;

std::mutex gChannelMutex;  // one command on the wire at a time; guards gChannelFd and gSettingsInDoubt
int gChannelFd = -1;       // -1 while no channel is open
// A command line may have changed the settings the handshake gave, and no
// handshake since has restored them.
bool gSettingsInDoubt = false;

enum class Keep { None, Prefixed, All };

// Whether an answer counts only after the echo of its command. The
// handshake is the one command that may meet a modem with echo off.
enum class Echo { Required, Optional };

class Deadline {
 public:
  explicit Deadline(int limitMs)
      : end_(std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs)) {}
  int remainingMs() const {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end_ - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<long long>(0, left.count()));
  }

 private:
  std::chrono::steady_clock::time_point end_;
};

// The tty's flock, held by one command of one process at a time. A tty
// that takes no flock (it fails with another error) has no other user to
// take turns with. It names the variable that holds the descriptor: a
// channel that closes meanwhile has dropped the lock with its descriptor.
class Turn {
 public:
  Turn(const int& fd, int limitMs) : fd_(fd) {
    const Deadline deadline(limitMs);
    for (;;) {
      if (flock(fd_, LOCK_EX | LOCK_NB) == 0) {
        held_ = true;
        return;
      }
      if (errno != EWOULDBLOCK && errno != EINTR) {
        unlocked_ = true;
        return;
      }
      if (deadline.remainingMs() == 0) return;
      const struct timespec pause = {0, kTurnRetryNs};
      nanosleep(&pause, nullptr);
    }
  }
  ~Turn() {
    if (held_ && fd_ >= 0) flock(fd_, LOCK_UN);
  }
  Turn(const Turn&) = delete;
  Turn& operator=(const Turn&) = delete;

  bool taken() const { return held_ || unlocked_; }

 private:
  const int& fd_;
  bool held_ = false;
  bool unlocked_ = false;  // a tty that takes no flock
};

// Releases a response record that has not been handed to the caller.
class ResponseOwner {
 public:
  ResponseOwner()
      : response_(static_cast<ATResponse*>(calloc(1, sizeof(ATResponse)))),
        tail_(response_ != nullptr ? &response_->p_intermediates : nullptr) {}
  ~ResponseOwner() { at_response_free(response_); }
  ResponseOwner(const ResponseOwner&) = delete;
  ResponseOwner& operator=(const ResponseOwner&) = delete;

  ATResponse* get() const { return response_; }
  ATResponse* release() {
    ATResponse* response = response_;
    response_ = nullptr;
    return response;
  }

  // Adds a line after the last one kept.
  bool append(const std::string& text) {
    ATLine* line = static_cast<ATLine*>(calloc(1, sizeof(ATLine)));
    if (line == nullptr) return false;
    line->line = strdup(text.c_str());
    if (line->line == nullptr) {
      free(line);
      return false;
    }
    *tail_ = line;
    tail_ = &line->p_next;
    return true;
  }

 private:
  ATResponse* response_;
  ATLine** tail_;  // the link the next line goes into: no walk per line kept
};

// Says once per setting that ORVALEX_AT_TIMEOUT_MS is no time limit, so
// that a mistyped value is not taken silently for the default.
void warnOfTimeLimit(const char* text) {
  static std::mutex warnedMutex;
  static std::string* const warned = new std::string;  // never destroyed: commands may run at exit
  const std::lock_guard<std::mutex> lock(warnedMutex);
  if (*warned == text) return;
  *warned = text;
  const std::string line = std::string("libxgold-ril: ") + kTimeLimitEnv + "=" + text +
                           " is no time limit (1 to " + std::to_string(kMaxTimeLimitMs) +
                           " milliseconds): commands have " + std::to_string(kDefaultTimeLimitMs) + " ms\n";
  const ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
  (void)ignored;
}

int timeLimitMs() {
  const char* text = getenv(kTimeLimitEnv);
  if (text == nullptr || text[0] == '\0') return kDefaultTimeLimitMs;
  char* end = nullptr;
  errno = 0;
  const long value = strtol(text, &end, 10);
  if (*end == '\0' && errno == 0 && value > 0 && value <= kMaxTimeLimitMs) return static_cast<int>(value);
  try {
    warnOfTimeLimit(text);
  } catch (...) {
  }
  return kDefaultTimeLimitMs;
}

bool startsWith(const std::string& text, const char* prefix) {
  return text.compare(0, strlen(prefix), prefix) == 0;
}

bool isFinalSuccess(const std::string& line) {
  return line == "OK" || line == "CONNECT" || startsWith(line, "CONNECT ");
}

bool isFinalFailure(const std::string& line) {
  return line == "ERROR" || startsWith(line, "+CME ERROR:") || startsWith(line, "+CMS ERROR:") ||
         line == "NO CARRIER" || line == "NO ANSWER" || line == "NO DIALTONE" || line == "BUSY";
}

// Ends the channel; the channel mutex is held.
void closeChannelLocked() {
  if (gChannelFd >= 0) close(gChannelFd);
  gChannelFd = -1;
  gSettingsInDoubt = false;
}

// Whether a command line may change the channel's settings: one of its
// basic-syntax commands is E, Q or V (with any value), Z or &F, or sets S3
// or S4 (the characters that end lines). Extended-syntax commands (each
// begins with a character that is no letter and no '&', and runs to a ';'
// outside a quoted string) change none; D takes the rest of the line as
// its number. A line that is no AT line at all counts (A/ repeats the last
// one, whichever it was).
bool mayChangeSettings(const char* command) {
  if (strncasecmp(command, "AT", 2) != 0) return true;
  const auto digitsFrom = [](const char*& at) {
    long value = 0;
    for (; isdigit(static_cast<unsigned char>(*at)); ++at) value = std::min(value * 10 + (*at - '0'), 1000L);
    return value;
  };
  const char* at = command + 2;
  for (;;) {
    while (*at == ' ') ++at;
    if (*at == '\0') return false;
    const char name = static_cast<char>(toupper(static_cast<unsigned char>(*at)));
    if (name == '&') {
      if (toupper(static_cast<unsigned char>(at[1])) == 'F') return true;
      at += at[1] != '\0' ? 2 : 1;
      digitsFrom(at);
    } else if (name == 'D') {
      return false;
    } else if (name == 'S') {
      ++at;
      const long reg = digitsFrom(at);
      if (*at == '=' && (reg == 3 || reg == 4)) return true;
      if (*at == '=' || *at == '?') ++at;
      digitsFrom(at);
    } else if (isalpha(static_cast<unsigned char>(name))) {
      if (name == 'E' || name == 'Q' || name == 'V' || name == 'Z') return true;
      ++at;
      digitsFrom(at);
    } else {
      bool quoted = false;
      for (; *at != '\0' && (quoted || *at != ';'); ++at) {
        if (*at == '"') quoted = !quoted;
      }
      if (*at == ';') ++at;
    }
  }
}

// Whether a failed read or write only means that the tty has no bytes (or
// no room) now; any other failure, like an end of file, a hang-up or a dead
// descriptor, means that the channel is gone.
bool isTransient(int error) { return error == EINTR || error == EAGAIN || error == EWOULDBLOCK; }

// Discards what the modem sent while no command was waiting, within the
// bounds above: 0, or AT_ERROR_CHANNEL_CLOSED.
int discardPendingInput(int fd, const Deadline& deadline) {
  char chunk[kReadChunkSize];
  size_t discarded = 0;
  while (discarded < kMaxDiscardBytes && deadline.remainingMs() > 0) {
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got > 0) {
      discarded += static_cast<size_t>(got);
    } else if (got == 0 || !isTransient(errno)) {
      return AT_ERROR_CHANNEL_CLOSED;
    } else if (errno != EINTR) {
      return 0;  // nothing more there
    }
  }
  return 0;
}

int writeAll(int fd, const std::string& text, const Deadline& deadline) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t written = write(fd, text.data() + done, text.size() - done);
    if (written > 0) {
      done += static_cast<size_t>(written);
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && !isTransient(errno)) return AT_ERROR_CHANNEL_CLOSED;
    struct pollfd ready = {fd, POLLOUT, 0};
    const int polled = poll(&ready, 1, deadline.remainingMs());
    if (polled == 0) return AT_ERROR_TIMEOUT;
    if (polled < 0 && errno != EINTR) return AT_ERROR_CHANNEL_CLOSED;
    if (polled > 0 && (ready.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return AT_ERROR_CHANNEL_CLOSED;
  }
  return 0;
}

// Takes the next line out of `pending`, reading more when it holds no whole
// line: 0 with the line (maybe empty), or a negative code.
int readLine(int fd, std::string& pending, std::string& line, const Deadline& deadline) {
  for (;;) {
    const size_t end = pending.find_first_of("\r\n");
    if (end != std::string::npos) {
      line.assign(pending, 0, std::min(end, kMaxLineLength));
      pending.erase(0, end + 1);
      return 0;
    }
    const int remaining = deadline.remainingMs();
    if (remaining == 0) return AT_ERROR_TIMEOUT;
    struct pollfd ready = {fd, POLLIN, 0};
    const int polled = poll(&ready, 1, remaining);
    if (polled == 0) return AT_ERROR_TIMEOUT;
    if (polled < 0) {
      if (errno == EINTR) continue;
      return AT_ERROR_CHANNEL_CLOSED;
    }
    if ((ready.revents & POLLIN) == 0) return AT_ERROR_CHANNEL_CLOSED;  // hung up, or the descriptor failed
    char chunk[kReadChunkSize];
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got == 0) return AT_ERROR_CHANNEL_CLOSED;
    if (got < 0) {
      if (isTransient(errno)) continue;
      return AT_ERROR_CHANNEL_CLOSED;
    }
    // A line without an end in sight grows only up to the cut; past it,
    // input is dropped up to the line's end, which is kept with what follows.
    const size_t length = static_cast<size_t>(got);
    if (pending.size() <= kMaxLineLength) {
      pending.append(chunk, length);
    } else {
      const char* end = std::find_if(chunk, chunk + length, [](char c) { return c == '\r' || c == '\n'; });
      pending.append(end, static_cast<size_t>(chunk + length - end));
    }
  }
}

// Writes the command and reads its answer, with the mutex held and the
// channel open.
int exchange(const char* command, Keep keep, const char* prefix, Echo echo, ResponseOwner& response,
             const Deadline& deadline) {
  const int discarded = discardPendingInput(gChannelFd, deadline);
  if (discarded < 0) return discarded;
  const int written = writeAll(gChannelFd, std::string(command) + '\r', deadline);
  if (written < 0) return written;

  std::string pending;
  std::string line;
  bool echoSeen = false;
  size_t keptBytes = 0;
  for (;;) {
    const int got = readLine(gChannelFd, pending, line, deadline);
    if (got < 0) return got;
    if (line.empty()) continue;
    if (!echoSeen) {
      if (line == command) {
        echoSeen = true;
        continue;
      }
      if (echo == Echo::Required) continue;  // sent before this command's echo: not its answer
    }
    const bool succeeded = isFinalSuccess(line);
    if (succeeded || isFinalFailure(line)) {
      response.get()->success = succeeded ? 1 : 0;
      response.get()->finalResponse = strdup(line.c_str());
      return response.get()->finalResponse != nullptr ? 0 : AT_ERROR_NO_MEMORY;
    }
    const bool kept = keep == Keep::All || (keep == Keep::Prefixed && startsWith(line, prefix));
    if (!kept || keptBytes + line.size() > kMaxKeptBytes) continue;
    if (!response.append(line)) return AT_ERROR_NO_MEMORY;
    keptBytes += line.size();
  }
}

int handshakeAttemptLimitMs() { return std::min(kHandshakeAttemptLimitMs, timeLimitMs()); }

// One try of the handshake, with the mutex held and the channel open: 0
// with the response, or a negative code. The modem's echo may be off: its
// answer counts without an echo.
int handshakeLocked(ResponseOwner& response) {
  const Deadline deadline(handshakeAttemptLimitMs());
  return exchange(kHandshakeCommand, Keep::None, nullptr, Echo::Optional, response, deadline);
}

// Sends the handshake again when a command line may have changed the
// settings, with the mutex held and the channel open; an OK settles them.
// A handshake that cannot even be sent leaves them in doubt for the next
// command; a closed channel is closed here.
void restoreSettingsLocked() {
  if (!gSettingsInDoubt) return;
  ResponseOwner response;
  if (response.get() == nullptr) return;
  const int restored = handshakeLocked(response);
  if (restored == AT_ERROR_CHANNEL_CLOSED) {
    closeChannelLocked();
    return;
  }
  if (restored == 0 && response.get()->success != 0) gSettingsInDoubt = false;
}

int sendCommand(const char* command, Keep keep, const char* prefix, ATResponse** out, int limitMs) {
  if (out != nullptr) *out = nullptr;
  if (command == nullptr || (keep == Keep::Prefixed && prefix == nullptr)) return AT_ERROR_INVALID_ARGUMENT;
  if (strpbrk(command, "\r\n") != nullptr) return AT_ERROR_INVALID_ARGUMENT;
  try {
    const std::lock_guard<std::mutex> lock(gChannelMutex);
    if (gChannelFd < 0) return AT_ERROR_CHANNEL_CLOSED;
    const Turn turn(gChannelFd, limitMs);
    if (!turn.taken()) return AT_ERROR_TIMEOUT;
    restoreSettingsLocked();  // left in doubt by an earlier command
    if (gChannelFd < 0) return AT_ERROR_CHANNEL_CLOSED;
    const Deadline deadline(limitMs);
    ResponseOwner response;
    if (response.get() == nullptr) return AT_ERROR_NO_MEMORY;
    const int exchanged = exchange(command, keep, prefix, Echo::Required, response, deadline);
    if (exchanged == AT_ERROR_CHANNEL_CLOSED) {
      closeChannelLocked();
      return exchanged;
    }
    // Whatever the line's answer, even none (ATQ1 silences its own OK).
    if (mayChangeSettings(command)) {
      gSettingsInDoubt = true;
      restoreSettingsLocked();
    }
    if (exchanged < 0) return exchanged;
    if (out != nullptr) *out = response.release();
    return 0;
  } catch (...) {
    return AT_ERROR_NO_MEMORY;
  }
}

}  // namespace

extern "C" {

int at_open(int fd, ATUnsolHandler) {
  if (fd < 0) return AT_ERROR_INVALID_ARGUMENT;
  try {
    const std::lock_guard<std::mutex> lock(gChannelMutex);
    if (gChannelFd >= 0) return AT_ERROR_ALREADY_OPEN;
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) return AT_ERROR_INVALID_ARGUMENT;
    // A terminal carries the modem's bytes unchanged and starts empty.
    struct termios mode;
    if (tcgetattr(fd, &mode) == 0) {
      // The flush must not take what another process's command waits for.
      const Turn turn(fd, timeLimitMs());
      cfmakeraw(&mode);
      tcsetattr(fd, TCSANOW, &mode);
      tcflush(fd, TCIFLUSH);
    }
    gChannelFd = fd;
    return 0;
  } catch (...) {
    return AT_ERROR_GENERIC;
  }
}

void at_close(void) {
  try {
    const std::lock_guard<std::mutex> lock(gChannelMutex);
    closeChannelLocked();
  } catch (...) {
  }
}

int at_handshake(void) {
  int result = AT_ERROR_TIMEOUT;
  for (int attempt = 0; attempt < kHandshakeAttempts; ++attempt) {
    try {
      const std::lock_guard<std::mutex> lock(gChannelMutex);
      if (gChannelFd < 0) return AT_ERROR_CHANNEL_CLOSED;
      const Turn turn(gChannelFd, handshakeAttemptLimitMs());
      if (!turn.taken()) continue;  // another process's command held the tty all along: a timeout
      ResponseOwner response;
      if (response.get() == nullptr) return AT_ERROR_NO_MEMORY;
      result = handshakeLocked(response);
      if (result == AT_ERROR_CHANNEL_CLOSED) closeChannelLocked();
      if (result == 0) {
        if (response.get()->success == 0) return AT_ERROR_GENERIC;  // the modem is there and refuses
        gSettingsInDoubt = false;
        return 0;
      }
    } catch (...) {
      return AT_ERROR_NO_MEMORY;
    }
    if (result != AT_ERROR_TIMEOUT) return result;
  }
  return result;
}

int at_send_command(const char* command, ATResponse** pp_outResponse) {
  return sendCommand(command, Keep::None, nullptr, pp_outResponse, timeLimitMs());
}

int at_send_command_singleline(const char* command, const char* responsePrefix, ATResponse** pp_outResponse) {
  return sendCommand(command, Keep::Prefixed, responsePrefix, pp_outResponse, timeLimitMs());
}

int at_send_command_multiline(const char* command, const char* responsePrefix, ATResponse** pp_outResponse) {
  return sendCommand(command, Keep::Prefixed, responsePrefix, pp_outResponse, timeLimitMs());
}

int at_send_command_numeric(const char* command, ATResponse** pp_outResponse) {
  return sendCommand(command, Keep::All, nullptr, pp_outResponse, timeLimitMs());
}

void at_response_free(ATResponse* p_response) {
  if (p_response == nullptr) return;
  ATLine* line = p_response->p_intermediates;
  while (line != nullptr) {
    ATLine* next = line->p_next;
    free(line->line);
    free(line);
    line = next;
  }
  free(p_response->finalResponse);
  free(p_response);
}

}  // extern "C"
