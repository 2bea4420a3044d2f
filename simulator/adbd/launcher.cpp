// SPDX-License-Identifier: Apache-2.0
//
// orvalex-adbd-launcher: the one long-lived program in a handset's sandbox,
// which the daemon starts once in place of a sandbox per command. It takes
// the commands of its request socket (argv[1], a SOCK_SEQPACKET end): each
// request is one byte with four descriptors, a control socket and the
// command's standard input, output and error. The control socket then
// brings the command's words and environment (launch_request.h); the
// launcher starts the command in a session of its own and writes its exit
// status back there when it ends. A control socket the daemon closes
// first kills the command's process group. When the request socket closes,
// the launcher ends once its commands have; the sandbox ends with it.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <android-base/macros.h>
#include <android-base/unique_fd.h>

#include <array>
#include <charconv>
#include <list>
#include <string>
#include <vector>

#include "simulator/adbd/launch_request.h"

namespace {

using android::base::unique_fd;
using orvalex::adbd::LaunchRequest;
using orvalex::adbd::LaunchRequestReader;

constexpr char kTag[] = "orvalex-adbd-launcher";
// A request's descriptors: control, stdin, stdout, stderr.
constexpr size_t kRequestFds = 4;
// More commands at once than the daemon ever holds streams for.
constexpr size_t kCommandsMax = 1024;
constexpr size_t kReadPiece = 64 * 1024;
// The library log the commands write (ORVALEX_LOG_FILE) lives in the
// sandbox's memory for the daemon's whole run. Like logcat's ring it keeps
// a bounded amount: once a command has ended and the log is past this, it
// starts again empty, so that a burn-in of many thousand commands does not
// fill the machine's memory.
constexpr off_t kLibraryLogMax = 4 << 20;
constexpr char kLogFileEntry[] = "ORVALEX_LOG_FILE=";

void say(const std::string& line) {
  const std::string text = std::string(kTag) + ": " + line + "\n";
  (void)!write(STDERR_FILENO, text.data(), text.size());
}

struct Command {
  unique_fd control;
  std::array<unique_fd, 3> standard;  // until the command has them
  LaunchRequestReader reader;
  pid_t pid = -1;
  std::string logFile;  // the library log it was given, if any
};

// The four descriptors of one request, or none: a message with fewer, more
// or cut descriptors is dropped whole.
bool receiveRequest(int socket, std::array<unique_fd, kRequestFds>& fds, bool& closed) {
  char byte;
  iovec data = {&byte, 1};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * (kRequestFds + 1))];
  msghdr message = {};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  const ssize_t got = TEMP_FAILURE_RETRY(recvmsg(socket, &message, MSG_CMSG_CLOEXEC | MSG_DONTWAIT));
  closed = got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
  if (got <= 0) return false;
  std::vector<unique_fd> received;
  for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr; header = CMSG_NXTHDR(&message, header)) {
    if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) continue;
    const size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (size_t i = 0; i < count; ++i) {
      int fd;
      memcpy(&fd, CMSG_DATA(header) + i * sizeof(int), sizeof fd);
      received.emplace_back(fd);
    }
  }
  if (received.size() != kRequestFds || (message.msg_flags & (MSG_CTRUNC | MSG_TRUNC)) != 0) {
    say("dropping a request with " + std::to_string(received.size()) + " descriptors");
    return false;
  }
  for (size_t i = 0; i < kRequestFds; ++i) fds[i] = std::move(received[i]);
  return true;
}

// Starts the command; its pid, or -1.
pid_t start(Command& command, const LaunchRequest& request) {
  std::vector<char*> argv;
  for (const std::string& word : request.arguments) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& entry : request.environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  const int in = command.standard[0].get();
  const int out = command.standard[1].get();
  const int err = command.standard[2].get();
  const pid_t pid = fork();
  if (pid != 0) return pid;
  setsid();
  if (request.terminal) ioctl(in, TIOCSCTTY, 0);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  signal(SIGPIPE, SIG_DFL);
  if (dup2(in, STDIN_FILENO) < 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(err, STDERR_FILENO) < 0) _exit(127);
  execvpe(argv[0], argv.data(), envp.data());
  _exit(127);
}

// The library log named in `environment`, if any.
std::string logFileOf(const std::vector<std::string>& environment) {
  for (const std::string& entry : environment) {
    if (entry.rfind(kLogFileEntry, 0) == 0) return entry.substr(sizeof kLogFileEntry - 1);
  }
  return {};
}

// Empties the library log at `path` when it is past its bound; a log that
// is no regular file (a command may have put anything there) is left alone.
void keepLogBounded(const std::string& path) {
  if (path.empty()) return;
  const unique_fd log(open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat status;
  if (log.ok() && fstat(log.get(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size > kLibraryLogMax) {
    (void)!ftruncate(log.get(), 0);
  }
}

void kill(const Command& command) {
  ::kill(-command.pid, SIGKILL);
  ::kill(command.pid, SIGKILL);  // before its setsid
}

}  // namespace

int main(int argc, char** argv) {
  int requestFd = -1;
  if (argc != 2 || std::from_chars(argv[1], argv[1] + strlen(argv[1]), requestFd).ec != std::errc() || requestFd < 0) {
    say("usage: orvalex-adbd-launcher REQUEST-SOCKET-FD");
    return 2;
  }
  unique_fd requests(requestFd);
  fcntl(requests.get(), F_SETFD, FD_CLOEXEC);
  sigset_t children;
  sigemptyset(&children);
  sigaddset(&children, SIGCHLD);
  sigprocmask(SIG_BLOCK, &children, nullptr);
  signal(SIGPIPE, SIG_IGN);
  const unique_fd signals(signalfd(-1, &children, SFD_NONBLOCK | SFD_CLOEXEC));
  if (!signals.ok()) {
    say(std::string("cannot start: ") + strerror(errno));
    return 1;
  }
  std::list<Command> commands;
  bool open = true;
  while (open || !commands.empty()) {
    std::vector<pollfd> waits = {{signals.get(), POLLIN, 0}};
    if (open) waits.push_back({requests.get(), POLLIN, 0});
    std::vector<Command*> targets;
    for (Command& command : commands) {
      if (!command.control.ok()) continue;
      waits.push_back({command.control.get(), POLLIN, 0});
      targets.push_back(&command);
    }
    if (TEMP_FAILURE_RETRY(poll(waits.data(), waits.size(), -1)) < 0) return 1;
    if (open && waits[1].revents != 0) {
      std::array<unique_fd, kRequestFds> fds;
      bool closed = false;
      if (receiveRequest(requests.get(), fds, closed)) {
        if (commands.size() >= kCommandsMax) {
          say("refusing a command: " + std::to_string(kCommandsMax) + " are running");
        } else {
          Command& command = commands.emplace_back();
          command.control = std::move(fds[0]);
          for (size_t i = 0; i < 3; ++i) command.standard[i] = std::move(fds[i + 1]);
          fcntl(command.control.get(), F_SETFL, fcntl(command.control.get(), F_GETFL) | O_NONBLOCK);
        }
      }
      if (closed) {
        open = false;
        requests.reset();
      }
    }
    const size_t first = open ? 2 : 1;
    for (size_t i = 0; i < targets.size(); ++i) {
      if (waits[first + i].revents == 0) continue;
      Command& command = *targets[i];
      char buffer[kReadPiece];
      const ssize_t got = TEMP_FAILURE_RETRY(read(command.control.get(), buffer, sizeof buffer));
      if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
      if (got <= 0) {
        // The daemon is done with the command: its stream closed.
        command.control.reset();
        if (command.pid > 0) kill(command);
        continue;
      }
      if (command.pid > 0) continue;  // nothing more is asked of a running command
      command.reader.append(std::string_view(buffer, static_cast<size_t>(got)));
      std::optional<LaunchRequest> request = command.reader.next();
      if (!command.reader.error().empty()) {
        say("dropping a command: " + command.reader.error());
        command.control.reset();
      } else if (request) {
        command.logFile = logFileOf(request->environment);
        command.pid = start(command, *request);
        if (command.pid < 0) {
          say(std::string("cannot start a command: ") + strerror(errno));
          command.control.reset();
        }
        for (unique_fd& fd : command.standard) fd.reset();
      }
    }
    if (waits[0].revents != 0) {
      signalfd_siginfo info;
      while (TEMP_FAILURE_RETRY(read(signals.get(), &info, sizeof info)) == sizeof info) {
      }
      int status = 0;
      pid_t pid;
      while ((pid = waitpid(-1, &status, WNOHANG)) > 0) {
        for (Command& command : commands) {
          if (command.pid != pid) continue;
          command.pid = 0;
          // Before the status goes out: a command that follows it finds
          // the log bounded.
          keepLogBounded(command.logFile);
          if (command.control.ok()) {
            const uint32_t code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            const std::string bytes = orvalex::adbd::encodeLaunchStatus(code);
            (void)!TEMP_FAILURE_RETRY(send(command.control.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL));
          }
          command.control.reset();
        }
      }
    }
    // A command is done once it has ended or was never started, and its
    // control socket is closed.
    commands.remove_if([](const Command& command) { return command.pid <= 0 && !command.control.ok(); });
  }
  return 0;
}
