// SPDX-License-Identifier: Apache-2.0
#include "simulator/adbd/daemon.h"

#include <arpa/inet.h>
#include <cutils/properties.h>
#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <android-base/macros.h>
#include <android-base/unique_fd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "simulator/adbd/adb_message.h"
#include "simulator/adbd/launch_request.h"
#include "simulator/adbd/sandbox.h"
#include "simulator/adbd/service.h"
#include "simulator/adbd/shell_packets.h"
#include "simulator/adbd/sync_session.h"
#include "simulator/modem/input_file.h"
#include "simulator/modem/live_modem.h"

namespace orvalex::adbd {

namespace {

using android::base::unique_fd;

constexpr char kTag[] = "orvalex-adbd";
constexpr char kFeaturesV2[] = "shell_v2,stat_v2,ls_v2";
constexpr char kFeaturesLegacy[] = "stat_v2,ls_v2";
// The most a stream reads from its command before that has gone to the
// client: one WRTE's worth.
constexpr size_t kReadPiece = 64 * 1024;
// A connection whose client reads nothing more than this behind stops
// reading its commands' output until it catches up.
constexpr size_t kConnectionBacklogMax = 4 * 1024 * 1024;
constexpr int kModemStartSeconds = 10;
constexpr char kDefaultTerm[] = "xterm";


void say(const std::string& line) {
  const std::string text = std::string(kTag) + ": " + line + "\n";
  (void)!write(STDERR_FILENO, text.data(), text.size());
}

// Whether the root's modem is the simulator: the root has its state file.
bool hasModemState(const std::string& root) {
  struct stat status;
  return lstat((root + sim::kRootStateFile).c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

std::string property(const char* name) {
  char value[PROPERTY_VALUE_MAX];
  property_get(name, value, "");
  return value;
}

// A command running in the sandbox for a stream.
struct Command {
  unique_fd control;  // the launcher's socket for it: its status comes there
  std::string statusBytes;
  unique_fd input;   // to its stdin (the terminal's master with a pty)
  unique_fd output;  // from its stdout
  unique_fd error;   // from its stderr, when kept apart
  bool terminal = false;
  bool exited = false;
  int status = 0;
  std::string toInput;
  bool closeInputWhenWritten = false;
};

struct Stream {
  uint32_t localId = 0;
  uint32_t remoteId = 0;
  Service::Kind kind = Service::Kind::kRefused;
  bool shellProtocol = false;
  bool awaitingAck = false;  // our WRTE is in flight
  bool owingAck = false;     // the client's last WRTE waits for its OKAY
  bool exitSent = false;
  std::string toClient;
  std::optional<Command> command;
  std::unique_ptr<SyncSession> sync;
  std::unique_ptr<ShellPacketReader> packets;
};

struct Connection {
  unique_fd socket;
  std::string peer;
  MessageReader reader;
  std::string out;
  bool connected = false;
  uint32_t maxPayload = kMaxPayload;
  uint32_t lastId = 0;  // the last stream id this side gave
  std::map<uint32_t, std::unique_ptr<Stream>> streams;
  bool broken = false;
};

class Server {
 public:
  Server(const DaemonOptions& options, unique_fd listener, unique_fd signals, unique_fd root)
      : options_(options), listener_(std::move(listener)), signals_(std::move(signals)), root_(std::move(root)),
        banner_(deviceBanner(options.legacyShell)) {}

  int run();

 private:
  void accept();
  void receive(Connection& connection);
  void handle(Connection& connection, const Message& message);
  void open(Connection& connection, const Message& message);
  void writeTo(Connection& connection, Stream& stream, const std::string& data);
  void pump(Connection& connection, Stream& stream);
  void feedInput(Connection& connection, Stream& stream);
  void closeStream(Connection& connection, uint32_t localId, bool tellClient);
  void dropConnection(Connection& connection);
  void breakConnection(Connection& connection, const std::string& why);
  void send(Connection& connection, uint32_t command, uint32_t arg0, uint32_t arg1, std::string_view payload = {});
  void flush(Connection& connection);
  void reap();
  void readStatus(Command& command);
  void endCommand(Command& command);
  bool ensureSandbox();
  void stopSandbox();
  bool startCommand(Stream& stream, const Service& service);
  void ensureModem();

  const DaemonOptions& options_;
  unique_fd listener_;
  unique_fd signals_;
  unique_fd root_;
  std::string banner_;
  std::vector<std::unique_ptr<Connection>> connections_;
  Sandbox sandbox_;
  std::vector<pid_t> ended_;  // sandboxes let go of, not yet reaped
};

}  // namespace

std::string deviceBanner(bool legacyShell) {
  return "device::ro.product.name=" + property("ro.product.name") + ";ro.product.model=" +
         property("ro.product.model") + ";ro.product.device=" + property("ro.product.device") +
         ";features=" + (legacyShell ? kFeaturesLegacy : kFeaturesV2);
}

namespace {

void Server::send(Connection& connection, uint32_t command, uint32_t arg0, uint32_t arg1, std::string_view payload) {
  connection.out += encodeMessage(command, arg0, arg1, payload);
}

void Server::flush(Connection& connection) {
  while (!connection.out.empty() && !connection.broken) {
    const ssize_t sent = TEMP_FAILURE_RETRY(
        ::send(connection.socket.get(), connection.out.data(), connection.out.size(), MSG_NOSIGNAL | MSG_DONTWAIT));
    if (sent < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) return;
      connection.broken = true;  // the client is gone: nothing to tell it
      return;
    }
    connection.out.erase(0, static_cast<size_t>(sent));
  }
}

void Server::accept() {
  sockaddr_in address = {};
  socklen_t length = sizeof address;
  unique_fd socket(accept4(listener_.get(), reinterpret_cast<sockaddr*>(&address), &length,
                           SOCK_NONBLOCK | SOCK_CLOEXEC));
  if (!socket.ok()) return;
  if (connections_.size() >= kConnectionsMax) {
    say("refusing a connection: " + std::to_string(kConnectionsMax) + " are open");
    return;
  }
  const int on = 1;
  setsockopt(socket.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  auto connection = std::make_unique<Connection>();
  char host[INET_ADDRSTRLEN] = "?";
  inet_ntop(AF_INET, &address.sin_addr, host, sizeof host);
  connection->peer = std::string(host) + ":" + std::to_string(ntohs(address.sin_port));
  connection->socket = std::move(socket);
  connections_.push_back(std::move(connection));
}

void Server::receive(Connection& connection) {
  char buffer[64 * 1024];
  const ssize_t got = TEMP_FAILURE_RETRY(recv(connection.socket.get(), buffer, sizeof buffer, MSG_DONTWAIT));
  if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
    connection.broken = true;
    return;
  }
  if (got < 0) return;
  connection.reader.append(std::string_view(buffer, static_cast<size_t>(got)));
  while (!connection.broken) {
    std::optional<Message> message = connection.reader.next();
    if (!message) break;
    handle(connection, *message);
  }
  if (!connection.broken && !connection.reader.error().empty()) breakConnection(connection, connection.reader.error());
}

// "an OPEN", "a WRTE": a command as a log line names it.
std::string aCommand(uint32_t command) {
  const std::string name = commandName(command);
  return (name[0] == 'O' || name[0] == 'A' ? "an " : "a ") + name;
}

void Server::breakConnection(Connection& connection, const std::string& why) {
  say(connection.peer + ": closing the connection: " + why);
  connection.broken = true;
}

void Server::handle(Connection& connection, const Message& message) {
  if (message.command == kCommandConnect) {
    connection.connected = true;
    connection.maxPayload = std::min<uint32_t>(std::max<uint32_t>(message.arg1, 1024), kMaxPayload);
    connection.reader.setChecksumOptional(message.arg0 >= kVersionSkipsChecksum);
    send(connection, kCommandConnect, kVersionSkipsChecksum, kMaxPayload, banner_);
    return;
  }
  if (message.command == kCommandAuth) {
    return breakConnection(connection, "an AUTH, which this handset never asks for");
  }
  if (!connection.connected) {
    return breakConnection(connection, aCommand(message.command) + " before the connection was agreed");
  }
  if (message.command == kCommandOpen) return open(connection, message);
  // OKAY, WRTE and CLSE name the client's stream, then ours.
  const uint32_t localId = message.arg1;
  const auto found = connection.streams.find(localId);
  if (found == connection.streams.end()) {
    // A stream this side closed meanwhile: the client learns it from our CLSE.
    if (localId != 0 && localId <= connection.lastId) return;
    return breakConnection(connection, aCommand(message.command) + " for stream " + std::to_string(localId) +
                                           ", which was never opened");
  }
  Stream& stream = *found->second;
  if (message.arg0 != stream.remoteId) {
    return breakConnection(connection, aCommand(message.command) + " for stream " + std::to_string(localId) +
                                           " from another stream than its own");
  }
  switch (message.command) {
    case kCommandOkay:
      stream.awaitingAck = false;
      break;
    case kCommandWrite:
      if (stream.owingAck) return breakConnection(connection, "a WRTE before the last one was acknowledged");
      writeTo(connection, stream, message.payload);
      break;
    case kCommandClose:
      closeStream(connection, localId, true);
      break;
    default:
      break;
  }
}

void Server::open(Connection& connection, const Message& message) {
  const uint32_t remoteId = message.arg0;
  if (remoteId == 0) return breakConnection(connection, "an OPEN of stream 0");
  std::string_view name = message.payload;
  while (!name.empty() && name.back() == '\0') name.remove_suffix(1);
  if (connection.streams.size() >= kStreamsMax) {
    send(connection, kCommandClose, 0, remoteId);
    return;
  }
  const Service service = parseService(name, !options_.legacyShell);
  auto stream = std::make_unique<Stream>();
  stream->remoteId = remoteId;
  stream->kind = service.kind;
  stream->shellProtocol = service.shellProtocol;
  bool started = false;
  if (service.kind == Service::Kind::kSync) {
    stream->sync = std::make_unique<SyncSession>(root_.get());
    started = true;
  } else if (service.kind == Service::Kind::kShell || service.kind == Service::Kind::kExec) {
    started = startCommand(*stream, service);
  }
  if (!started) {
    send(connection, kCommandClose, 0, remoteId);
    return;
  }
  if (service.shellProtocol) stream->packets = std::make_unique<ShellPacketReader>(kMaxPayload);
  stream->localId = ++connection.lastId;
  if (stream->localId == 0) stream->localId = ++connection.lastId;
  send(connection, kCommandOkay, stream->localId, remoteId);
  connection.streams[stream->localId] = std::move(stream);
}

void Server::ensureModem() {
  if (options_.modemSimulator.empty()) return;
  const std::string& root = options_.handset.root;
  if (!hasModemState(root)) return;
  if (sim::liveModem(root + sim::kServingRecordPath)) return;
  // The shared simulator of the root, as the menu's runs start it; it
  // stays while this daemon holds the root's users lock.
  int ready[2];
  if (pipe2(ready, O_CLOEXEC) != 0) return;
  unique_fd readEnd(ready[0]), writeEnd(ready[1]);
  const pid_t pid = fork();
  if (pid < 0) return;
  if (pid == 0) {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    const int devNull = ::open("/dev/null", O_RDWR);
    dup2(devNull, STDIN_FILENO);
    dup2(writeEnd.get(), STDOUT_FILENO);
    dup2(devNull, STDERR_FILENO);
    if (devNull > STDERR_FILENO) close(devNull);  // the simulator keeps no spare copy
    execl(options_.modemSimulator.c_str(), options_.modemSimulator.c_str(), "--root", root.c_str(), "--shared",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  writeEnd.reset();
  std::string said;
  pollfd wait = {readEnd.get(), POLLIN, 0};
  const time_t deadline = time(nullptr) + kModemStartSeconds;
  while (time(nullptr) < deadline && poll(&wait, 1, 1000) >= 0) {
    char buffer[512];
    const ssize_t got = TEMP_FAILURE_RETRY(read(readEnd.get(), buffer, sizeof buffer));
    if (got <= 0) break;
    said.append(buffer, static_cast<size_t>(got));
  }
  kill(pid, SIGKILL);  // a starter that hangs; one that has ended is not ours to signal
  TEMP_FAILURE_RETRY(waitpid(pid, nullptr, 0));
  if (said.find(": serving ") == std::string::npos) say("the modem simulator of " + root + " did not start");
}

// The sandbox for a command now: the one running, or a new one when it is
// gone or shows a modem's terminal that is no longer the live one. The
// sandbox let go of ends once its commands have.
bool Server::ensureSandbox() {
  if (sandbox_.running() && sandbox_.modemTerminal() == sandboxModemTerminal(options_.handset)) return true;
  stopSandbox();
  if (!sandbox_.start(options_.handset)) {
    say(std::string("cannot start the handset's sandbox: ") + strerror(errno));
    return false;
  }
  return true;
}

void Server::stopSandbox() {
  const pid_t pid = sandbox_.release();
  if (pid > 0) ended_.push_back(pid);
}

bool Server::startCommand(Stream& stream, const Service& service) {
  ensureModem();
  if (!ensureSandbox()) return false;
  CommandStreams streams = CommandStreams::kMerged;
  if (service.pty) {
    streams = CommandStreams::kTerminal;
  } else if (service.shellProtocol) {
    streams = CommandStreams::kSeparate;
  }
  Terminal terminal;
  if (service.pty && !openTerminal(terminal)) {
    say(std::string("cannot open a terminal for a command: ") + strerror(errno));
    return false;
  }
  const std::string term = service.pty ? (service.term.empty() ? kDefaultTerm : service.term) : "";
  CommandPipes pipes;
  unique_fd control = adbd::startCommand(sandbox_, shellArguments(service.command), sandboxEnvironment(term), streams,
                                         pipes, terminal);
  if (!control.ok()) {
    say(std::string("cannot start a command: ") + strerror(errno));
    // A launcher that took no request is gone: the next command gets a new one.
    stopSandbox();
    return false;
  }
  Command& command = stream.command.emplace();
  command.control = std::move(control);
  command.input = std::move(pipes.input);
  command.output = std::move(pipes.output);
  command.error = std::move(pipes.error);
  command.terminal = streams == CommandStreams::kTerminal;
  return true;
}

void Server::writeTo(Connection& connection, Stream& stream, const std::string& data) {
  if (stream.sync) {
    stream.sync->take(data);
    if (stream.sync->backlog() > kMaxPayload) {
      stream.owingAck = true;
    } else {
      send(connection, kCommandOkay, stream.localId, stream.remoteId);
    }
    return;
  }
  if (!stream.command) return;
  Command& command = *stream.command;
  if (stream.packets) {
    stream.packets->append(data);
    while (std::optional<ShellPacket> packet = stream.packets->next()) {
      switch (static_cast<ShellPacketId>(packet->id)) {
        case ShellPacketId::kStdin:
          command.toInput += packet->data;
          break;
        case ShellPacketId::kCloseStdin:
          command.closeInputWhenWritten = true;
          break;
        case ShellPacketId::kWindowSize: {
          winsize size = {};
          if (command.terminal && command.input.ok() && parseWindowSize(packet->data, size.ws_row, size.ws_col)) {
            ioctl(command.input.get(), TIOCSWINSZ, &size);
          }
          break;
        }
        default:
          break;
      }
    }
    if (!stream.packets->error().empty()) {
      say(connection.peer + ": closing stream " + std::to_string(stream.localId) + ": " + stream.packets->error());
      closeStream(connection, stream.localId, true);
      return;
    }
  } else {
    command.toInput += data;
  }
  stream.owingAck = true;
  feedInput(connection, stream);
}

void Server::feedInput(Connection& connection, Stream& stream) {
  Command& command = *stream.command;
  while (!command.toInput.empty() && command.input.ok()) {
    const ssize_t put = TEMP_FAILURE_RETRY(write(command.input.get(), command.toInput.data(), command.toInput.size()));
    if (put < 0) {
      if (errno == EAGAIN) return;
      command.toInput.clear();  // the command took no more input
      break;
    }
    command.toInput.erase(0, static_cast<size_t>(put));
  }
  if (!command.toInput.empty() && !command.input.ok()) command.toInput.clear();
  if (command.toInput.empty()) {
    if (command.closeInputWhenWritten && !command.terminal) command.input.reset();
    if (stream.owingAck) {
      stream.owingAck = false;
      send(connection, kCommandOkay, stream.localId, stream.remoteId);
    }
  }
}

void Server::endCommand(Command& command) {
  // The launcher kills a command whose control socket closes first.
  command.control.reset();
}

// The launcher's word on a command: its exit status, then the end of its
// socket. A socket that ends first is a launcher that is gone, with its
// sandbox and the command.
void Server::readStatus(Command& command) {
  char buffer[kLaunchStatusSize];
  const size_t room = kLaunchStatusSize - std::min(kLaunchStatusSize, command.statusBytes.size());
  const ssize_t got = TEMP_FAILURE_RETRY(read(command.control.get(), buffer, room == 0 ? sizeof buffer : room));
  if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
  if (got > 0 && room > 0) {
    command.statusBytes.append(buffer, static_cast<size_t>(got));
    if (command.statusBytes.size() < kLaunchStatusSize) return;
  }
  command.exited = true;
  command.status = command.statusBytes.size() == kLaunchStatusSize
                       ? static_cast<int>(decodeLaunchStatus(command.statusBytes) & 0xff)
                       : 128 + SIGKILL;
  command.control.reset();
  // A terminal's master has nothing more once its command is gone.
  if (command.terminal) command.input.reset();
}

void Server::closeStream(Connection& connection, uint32_t localId, bool tellClient) {
  const auto found = connection.streams.find(localId);
  if (found == connection.streams.end()) return;
  if (found->second->command) endCommand(*found->second->command);
  if (tellClient) send(connection, kCommandClose, localId, found->second->remoteId);
  connection.streams.erase(found);
}

void Server::dropConnection(Connection& connection) {
  for (auto& [id, stream] : connection.streams) {
    if (stream->command) endCommand(*stream->command);
  }
  connection.streams.clear();
}

// Moves what the stream has for the client into a WRTE when none is in
// flight, and ends the stream once all of it has gone.
void Server::pump(Connection& connection, Stream& stream) {
  if (stream.awaitingAck) return;
  const size_t budget = connection.maxPayload;
  if (stream.sync && stream.toClient.size() < budget) {
    stream.sync->produce(stream.toClient, budget - stream.toClient.size());
    if (stream.owingAck && stream.sync->backlog() <= kMaxPayload) {
      stream.owingAck = false;
      send(connection, kCommandOkay, stream.localId, stream.remoteId);
    }
  }
  if (stream.command && stream.toClient.empty()) {
    Command& command = *stream.command;
    if (command.exited && !command.output.ok() && !command.error.ok() && stream.shellProtocol && !stream.exitSent) {
      stream.exitSent = true;
      stream.toClient = encodeShellPacket(ShellPacketId::kExit, std::string(1, static_cast<char>(command.status)));
    }
  }
  if (!stream.toClient.empty()) {
    const size_t piece = std::min(stream.toClient.size(), budget);
    send(connection, kCommandWrite, stream.localId, stream.remoteId, std::string_view(stream.toClient).substr(0, piece));
    stream.toClient.erase(0, piece);
    stream.awaitingAck = true;
    return;
  }
  bool done = false;
  if (stream.sync) {
    done = stream.sync->finished() && !stream.sync->hasOutput();
    if (done && !stream.sync->error().empty()) {
      say(connection.peer + ": closing sync stream " + std::to_string(stream.localId) + ": " + stream.sync->error());
    }
  } else if (stream.command) {
    const Command& command = *stream.command;
    done = command.exited && !command.output.ok() && !command.error.ok() &&
           (!stream.shellProtocol || stream.exitSent);
  }
  if (done) closeStream(connection, stream.localId, true);
}

// Whether `stream` is still one of the connection's: a stream closed
// earlier in a round of poll's answers has no entry left, and its
// descriptors are gone.
bool isOpen(const Connection& connection, const Stream* stream) {
  return std::any_of(connection.streams.begin(), connection.streams.end(),
                     [stream](const auto& entry) { return entry.second.get() == stream; });
}

void Server::reap() {
  pid_t pid;
  while ((pid = waitpid(-1, nullptr, WNOHANG)) > 0) {
    std::erase(ended_, pid);
    // A sandbox that ended on its own: its commands learn it from their
    // sockets, the next command starts a new one.
    if (pid == sandbox_.pid()) sandbox_.release();
  }
}

int Server::run() {
  for (;;) {
    std::vector<pollfd> waits;
    // What each entry of `waits` stands for.
    struct Target {
      Connection* connection;
      Stream* stream;
      int which;  // 0 socket, 1 output, 2 error, 3 input, 4 the launcher's status
    };
    std::vector<Target> targets;
    waits.push_back({signals_.get(), POLLIN, 0});
    targets.push_back({nullptr, nullptr, -1});
    waits.push_back({listener_.get(), POLLIN, 0});
    targets.push_back({nullptr, nullptr, -2});
    for (auto& connection : connections_) {
      const short socketEvents = static_cast<short>(POLLIN | (connection->out.empty() ? 0 : POLLOUT));
      waits.push_back({connection->socket.get(), socketEvents, 0});
      targets.push_back({connection.get(), nullptr, 0});
      const bool clientKeepsUp = connection->out.size() < kConnectionBacklogMax;
      for (auto& [id, stream] : connection->streams) {
        if (!stream->command) continue;
        Command& command = *stream->command;
        const bool wantOutput = clientKeepsUp && stream->toClient.size() < kReadPiece;
        if (wantOutput && command.output.ok()) {
          waits.push_back({command.output.get(), POLLIN, 0});
          targets.push_back({connection.get(), stream.get(), 1});
        }
        if (wantOutput && command.error.ok()) {
          waits.push_back({command.error.get(), POLLIN, 0});
          targets.push_back({connection.get(), stream.get(), 2});
        }
        if (!command.toInput.empty() && command.input.ok()) {
          waits.push_back({command.input.get(), POLLOUT, 0});
          targets.push_back({connection.get(), stream.get(), 3});
        }
        if (command.control.ok()) {
          waits.push_back({command.control.get(), POLLIN, 0});
          targets.push_back({connection.get(), stream.get(), 4});
        }
      }
    }
    if (TEMP_FAILURE_RETRY(poll(waits.data(), waits.size(), -1)) < 0) return 1;
    for (size_t i = 0; i < waits.size(); ++i) {
      if (waits[i].revents == 0) continue;
      const Target& target = targets[i];
      if (target.which == -1) {
        signalfd_siginfo info;
        while (TEMP_FAILURE_RETRY(read(signals_.get(), &info, sizeof info)) == sizeof info) {
          if (info.ssi_signo != SIGCHLD) {
            for (auto& connection : connections_) dropConnection(*connection);
            stopSandbox();
            for (const pid_t pid : ended_) TEMP_FAILURE_RETRY(waitpid(pid, nullptr, 0));
            return 0;
          }
        }
        reap();
      } else if (target.which == -2) {
        accept();
      } else if (target.which == 0) {
        if (waits[i].revents & (POLLIN | POLLHUP | POLLERR)) receive(*target.connection);
        if (!target.connection->broken && (waits[i].revents & POLLOUT)) flush(*target.connection);
      } else if (target.which == 1 || target.which == 2) {
        if (!isOpen(*target.connection, target.stream) || !target.stream->command) continue;
        Command& command = *target.stream->command;
        unique_fd& from = target.which == 1 ? command.output : command.error;
        if (!from.ok()) continue;
        char buffer[kReadPiece];
        const size_t room = kReadPiece - std::min(kReadPiece, target.stream->toClient.size() + kShellPacketHeaderSize);
        if (room == 0) continue;
        const ssize_t got = TEMP_FAILURE_RETRY(read(from.get(), buffer, room));
        if (got > 0) {
          const std::string_view data(buffer, static_cast<size_t>(got));
          if (target.stream->shellProtocol) {
            target.stream->toClient +=
                encodeShellPacket(target.which == 1 ? ShellPacketId::kStdout : ShellPacketId::kStderr, data);
          } else {
            target.stream->toClient += data;
          }
        } else if (got == 0 || errno != EAGAIN) {
          from.reset();  // end of file, or EIO from a terminal whose command is gone
          if (command.terminal) command.input.reset();
        }
      } else if (target.which == 3) {
        if (isOpen(*target.connection, target.stream) && target.stream->command) {
          feedInput(*target.connection, *target.stream);
        }
      } else if (target.which == 4) {
        if (isOpen(*target.connection, target.stream) && target.stream->command &&
            target.stream->command->control.ok()) {
          readStatus(*target.stream->command);
        }
      }
    }
    // Every stream moves on, then every connection sends what it has.
    for (auto& connection : connections_) {
      std::vector<uint32_t> ids;
      for (auto& [id, stream] : connection->streams) ids.push_back(id);
      for (const uint32_t id : ids) {
        const auto found = connection->streams.find(id);
        if (found != connection->streams.end()) pump(*connection, *found->second);
      }
      flush(*connection);
    }
    std::erase_if(connections_, [this](const std::unique_ptr<Connection>& connection) {
      if (!connection->broken) return false;
      dropConnection(*connection);
      return true;
    });
  }
}

}  // namespace

int serve(const DaemonOptions& options) {
  sigset_t stops;
  sigemptyset(&stops);
  for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGCHLD}) sigaddset(&stops, signal);
  sigprocmask(SIG_BLOCK, &stops, nullptr);
  signal(SIGPIPE, SIG_IGN);
  unique_fd signals(signalfd(-1, &stops, SFD_NONBLOCK | SFD_CLOEXEC));
  unique_fd root(::open(options.handset.root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  unique_fd listener(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!signals.ok() || !root.ok() || !listener.ok()) {
    say(std::string("cannot start: ") + strerror(errno));
    return 2;
  }
  const int on = 1;
  setsockopt(listener.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(options.port);
  if (bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener.get(), SOMAXCONN) != 0) {
    say("cannot listen on 127.0.0.1:" + std::to_string(options.port) + ": " +
        (errno == EADDRINUSE ? std::string("the port is in use") : strerror(errno)));
    return 2;
  }
  socklen_t length = sizeof address;
  getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length);

  // The runs of the handset's modem users hold this lock; while this
  // daemon holds it, the shared simulator stays.
  unique_fd users;
  if (!options.modemSimulator.empty()) {
    const std::string simFolder = options.handset.root + "/.sim";
    if (hasModemState(options.handset.root)) {
      const unique_fd sim(::open(simFolder.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (sim.ok()) {
        mkdirat(sim.get(), "modem", 0755);
        const unique_fd modem(openat(sim.get(), "modem", O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (modem.ok()) {
          users.reset(openat(modem.get(), sim::kUsersName, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644));
        }
      }
      if (!users.ok() || flock(users.get(), LOCK_SH) != 0) say("cannot hold the modem's users lock: the modem may stop");
    }
  }

  DaemonOptions withMask = options;
  const char* temporary = getenv("TMPDIR");
  std::string folder = temporary != nullptr && temporary[0] != '\0' ? temporary : "/tmp";
  char resolved[PATH_MAX];
  // An overlay's layers may not lie in one another: a TMPDIR inside the
  // handset gives way to /tmp.
  if (realpath(folder.c_str(), resolved) != nullptr && (std::string(resolved) + "/").rfind(options.handset.root + "/", 0) == 0) {
    folder = "/tmp";
  }
  std::string mask = folder + "/orvalex-adbd.XXXXXX";
  if (mkdtemp(mask.data()) == nullptr) {
    say(std::string("cannot make a temporary folder: ") + strerror(errno));
    return 1;
  }
  if (!makeMask(mask)) {
    say(std::string("cannot make the sandbox's layer of device nodes: ") + strerror(errno));
    removeMask(mask);
    return 1;
  }
  withMask.handset.mask = mask;

  const std::string readyLine = std::string(kTag) + ": serving " + options.handset.root + " on 127.0.0.1:" +
                            std::to_string(ntohs(address.sin_port)) + "\n";
  (void)!write(STDOUT_FILENO, readyLine.data(), readyLine.size());

  Server server(withMask, std::move(listener), std::move(signals), std::move(root));
  const int status = server.run();
  removeMask(mask);
  if (users.ok()) {
    users.reset();
    const std::string serving = options.handset.root + sim::kServingRecordPath;
    struct stat record;
    if (lstat(serving.c_str(), &record) == 0) {
      const pid_t pid = fork();
      if (pid == 0) {
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execl(options.modemSimulator.c_str(), options.modemSimulator.c_str(), "--root", options.handset.root.c_str(),
              "--stop-if-unused", static_cast<char*>(nullptr));
        _exit(127);
      }
      if (pid > 0) TEMP_FAILURE_RETRY(waitpid(pid, nullptr, 0));
    }
  }
  return status;
}

}  // namespace orvalex::adbd
