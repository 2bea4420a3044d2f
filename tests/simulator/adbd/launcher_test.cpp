// SPDX-License-Identifier: Apache-2.0
// orvalex-adbd-launcher on its own, outside a sandbox: it starts the
// commands it is sent and answers their exit status; it drops a request
// with the wrong descriptors or a broken frame with one line and goes on;
// a control socket closed first kills its command; it ends once its
// request socket has closed and its commands have ended.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <android-base/unique_fd.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simulator/adbd/launch_request.h"

namespace orvalex::adbd {
namespace {

using android::base::unique_fd;

#ifdef ORVALEX_ADBD_LAUNCHER

constexpr int kWaitMs = 10000;

// Everything `fd` gives until its end (or time runs out).
std::string readAll(int fd) {
  std::string out;
  for (;;) {
    pollfd wait = {fd, POLLIN, 0};
    if (poll(&wait, 1, kWaitMs) != 1) return out + "<timeout>";
    char buffer[4096];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) return out;
    out.append(buffer, static_cast<size_t>(got));
  }
}

bool sendFds(int socket, const std::vector<int>& fds) {
  char byte = 0;
  iovec data = {&byte, 1};
  alignas(cmsghdr) char buffer[CMSG_SPACE(sizeof(int) * 8)] = {};
  msghdr message = {};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  if (!fds.empty()) {
    message.msg_control = buffer;
    message.msg_controllen = CMSG_SPACE(sizeof(int) * fds.size());
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int) * fds.size());
    memcpy(CMSG_DATA(header), fds.data(), sizeof(int) * fds.size());
  }
  return sendmsg(socket, &message, MSG_NOSIGNAL) == 1;
}

class Launcher {
 public:
  Launcher() {
    int ends[2], err[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends), 0);
    EXPECT_EQ(pipe2(err, O_CLOEXEC), 0);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(ends[1], 3);  // without close-on-exec
      dup2(err[1], STDERR_FILENO);
      execl(ORVALEX_ADBD_LAUNCHER, ORVALEX_ADBD_LAUNCHER, "3", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(ends[1]);
    close(err[1]);
    requests_.reset(ends[0]);
    errors_.reset(err[0]);
  }
  ~Launcher() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  int requests() const { return requests_.get(); }

  // A command's control socket; its output comes on `output`.
  unique_fd send(const std::string& frame, unique_fd& output) {
    int control[2], out[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, control), 0);
    EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
    const unique_fd theirs(control[1]), writeEnd(out[1]), devNull(open("/dev/null", O_RDONLY | O_CLOEXEC));
    output.reset(out[0]);
    EXPECT_TRUE(sendFds(requests_.get(), {theirs.get(), devNull.get(), writeEnd.get(), writeEnd.get()}));
    EXPECT_EQ(write(control[0], frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
    return unique_fd(control[0]);
  }
  unique_fd run(const std::string& command, unique_fd& output) {
    return send(encodeLaunchRequest({false, {"/bin/sh", "-c", command}, {"PATH=/usr/bin:/bin"}}), output);
  }
  // Its exit status once its request socket is closed.
  int finish(std::string& said) {
    requests_.reset();
    said = readAll(errors_.get());
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  unique_fd requests_, errors_;
};

// The launcher's answer on a control socket: the status, or -1 for a
// socket that ended without one.
int statusOf(int control) {
  const std::string bytes = readAll(control);
  return bytes.size() == kLaunchStatusSize ? static_cast<int>(decodeLaunchStatus(bytes)) : -1;
}

TEST(Launcher, RunsCommandsAndAnswersTheirStatus) {
  Launcher launcher;
  unique_fd firstOut, secondOut;
  const unique_fd first = launcher.run("echo one; exit 7", firstOut);
  const unique_fd second = launcher.run("kill -9 $$", secondOut);
  EXPECT_EQ(readAll(firstOut.get()), "one\n");
  EXPECT_EQ(statusOf(first.get()), 7);
  EXPECT_EQ(statusOf(second.get()), 128 + SIGKILL);
  unique_fd missingOut;
  const unique_fd missing = launcher.send(encodeLaunchRequest({false, {"/no/such/program"}, {}}), missingOut);
  EXPECT_EQ(statusOf(missing.get()), 127);
  std::string said;
  EXPECT_EQ(launcher.finish(said), 0);
  EXPECT_EQ(said, "");
}

TEST(Launcher, DropsBadRequestsAndGoesOn) {
  Launcher launcher;
  // Too few descriptors, and none.
  const unique_fd devNull(open("/dev/null", O_RDONLY | O_CLOEXEC));
  EXPECT_TRUE(sendFds(launcher.requests(), {devNull.get(), devNull.get()}));
  EXPECT_TRUE(sendFds(launcher.requests(), {}));
  // A frame past the bound, and one that is cut short by its socket's end.
  unique_fd hugeOut, shortOut;
  const unique_fd huge = launcher.send(std::string("\xff\xff\xff\xff", 4), hugeOut);
  EXPECT_EQ(statusOf(huge.get()), -1);
  unique_fd cut = launcher.send(encodeLaunchRequest({false, {"/bin/true"}, {}}).substr(0, 8), shortOut);
  cut.reset();
  unique_fd goodOut;
  const unique_fd good = launcher.run("echo still here", goodOut);
  EXPECT_EQ(readAll(goodOut.get()), "still here\n");
  EXPECT_EQ(statusOf(good.get()), 0);
  std::string said;
  EXPECT_EQ(launcher.finish(said), 0);
  EXPECT_EQ(said,
            "orvalex-adbd-launcher: dropping a request with 2 descriptors\n"
            "orvalex-adbd-launcher: dropping a request with 0 descriptors\n"
            "orvalex-adbd-launcher: dropping a command: a request of 4294967295 bytes, past 524288\n");
}

TEST(Launcher, KeepsTheLibraryLogWithinItsBound) {
  char folder[] = "/tmp/orvalex-launcher-log.XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string log = std::string(folder) + "/orvalex.log";
  Launcher launcher;
  const auto runLogging = [&](const std::string& command) {
    unique_fd output;
    const unique_fd control = launcher.send(
        encodeLaunchRequest({false, {"/bin/sh", "-c", command}, {"PATH=/usr/bin:/bin", "ORVALEX_LOG_FILE=" + log}}),
        output);
    return statusOf(control.get());
  };
  struct stat status;
  // Under the bound the log keeps what was written; past it, it starts again.
  EXPECT_EQ(runLogging("head -c 1000 /dev/zero >> \"$ORVALEX_LOG_FILE\""), 0);
  ASSERT_EQ(stat(log.c_str(), &status), 0);
  EXPECT_EQ(status.st_size, 1000);
  EXPECT_EQ(runLogging("head -c 5000000 /dev/zero >> \"$ORVALEX_LOG_FILE\""), 0);
  ASSERT_EQ(stat(log.c_str(), &status), 0);
  EXPECT_EQ(status.st_size, 0);
  // A link in its place is never followed.
  const std::string outside = std::string(folder) + "/outside";
  EXPECT_EQ(runLogging("head -c 5000000 /dev/zero > " + outside + "; rm \"$ORVALEX_LOG_FILE\"; ln -s " + outside +
                       " \"$ORVALEX_LOG_FILE\""),
            0);
  ASSERT_EQ(stat(outside.c_str(), &status), 0);
  EXPECT_EQ(status.st_size, 5000000);
  std::string said;
  EXPECT_EQ(launcher.finish(said), 0);
  unlink(log.c_str());
  unlink(outside.c_str());
  rmdir(folder);
}

TEST(Launcher, AClosedControlSocketKillsItsCommand) {
  Launcher launcher;
  unique_fd output;
  // The command's group: the shell and the sleep it started.
  unique_fd control = launcher.run("sleep 30 & echo started; wait", output);
  char buffer[16];
  pollfd wait = {output.get(), POLLIN, 0};
  ASSERT_EQ(poll(&wait, 1, kWaitMs), 1);
  EXPECT_EQ(read(output.get(), buffer, sizeof buffer), 8);
  control.reset();
  // The output's end: every process that held the pipe is gone.
  EXPECT_EQ(readAll(output.get()), "");
  std::string said;
  EXPECT_EQ(launcher.finish(said), 0);
}

#endif

}  // namespace
}  // namespace orvalex::adbd
