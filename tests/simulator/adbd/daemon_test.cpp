// SPDX-License-Identifier: Apache-2.0
// orvalex-adbd as a raw socket client sees it: the banner, refusals, flow
// control, and broken clients that lose their own connection, with one
// log line, while the daemon goes on serving the others; its start's
// errors and its stop.
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <android-base/unique_fd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <filesystem>
#include <optional>

#include "simulator/adbd/adb_message.h"
#include "simulator/adbd/daemon.h"
#include "tests/support/test_support.h"

namespace orvalex::adbd {
namespace {

using android::base::unique_fd;

// The daemon runs on the build machine only (not under an emulator).
#ifdef ORVALEX_ADBD_PROGRAM

constexpr int kWaitMs = 10000;

// Bytes from `fd` until `enough` says so, the peer closes or time runs out.
bool readUntil(int fd, std::string& into, const std::function<bool()>& enough, int limitMs = kWaitMs) {
  // One deadline holds for the whole call. Each poll waits for what is left of it, so a peer that
  // sends a byte now and then cannot stretch the wait.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  // The condition is asked before the first read, so a caller that already has enough never
  // touches the descriptor.
  while (!enough()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd wait = {fd, POLLIN, 0};
    if (poll(&wait, 1, static_cast<int>(left.count())) <= 0) return false;
    char buffer[65536];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    // An end of file or a failed read brings no new bytes, so the answer is what the condition
    // says of those already gathered.
    if (got <= 0) return enough();
    into.append(buffer, static_cast<size_t>(got));
  }
  return true;
}

// Runs the daemon as a child process with its output and errors on pipes. The constructor returns
// once a first line has come or the wait is over, and takes the port from that line. A test calls
// stop itself when it wants the exit status or the complete errors; otherwise the destructor does
// it.
class Daemon {
 public:
  Daemon(const std::string& root, std::vector<std::string> options = {}) {
    int out[2], err[2];
    EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(err, O_CLOEXEC), 0);
    // Port 0 lets the system pick a free one, so daemons of several tests can run side by side.
    std::vector<std::string> words = {ORVALEX_ADBD_PROGRAM, "--root", root, "--port", "0"};
    words.insert(words.end(), options.begin(), options.end());
    pid_ = fork();
    if (pid_ == 0) {
      // The copies made by dup2 do not carry the close-on-exec flag, so they survive execv while
      // the four pipe descriptors close there.
      dup2(out[1], STDOUT_FILENO);
      dup2(err[1], STDERR_FILENO);
      std::vector<char*> argv;
      for (std::string& word : words) argv.push_back(word.data());
      // execv finds the end of the arguments by this null. The pointers before it lead into words,
      // which must stay unchanged until the call.
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      // Reached if execv failed. _exit skips the exit handlers and buffered output that the child
      // copied from the test process.
      _exit(127);
    }
    // The write ends must go from this process too: while one is open here, the pipes never reach
    // their end and errors() after a stop would wait out its whole limit.
    close(out[1]);
    close(err[1]);
    out_.reset(out[0]);
    err_.reset(err[0]);
    readUntil(out_.get(), said_, [this] { return said_.find('\n') != std::string::npos; });
    // The port is the number after the last colon, so a line ending in ":40123" gives 40123.
    // Without a line or a colon port_ stays 0, which the tests check before they connect.
    const size_t colon = said_.rfind(':');
    if (colon != std::string::npos) port_ = static_cast<uint16_t>(atoi(said_.c_str() + colon + 1));
  }
  ~Daemon() {
    if (pid_ > 0) stop();
  }
  uint16_t port() const { return port_; }
  pid_t pid() const { return pid_; }
  // How many descriptors it has open now.
  size_t descriptors() const {
    const std::filesystem::path folder = "/proc/" + std::to_string(pid_) + "/fd";
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
  }
  const std::string& said() const { return said_; }
  // Gives the exit status, or -1 if a signal ended the daemon. Call it at most once: it leaves
  // pid_ at -1, which tells the destructor that there is nothing more to stop.
  int stop() {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Its standard error so far (after a stop: all of it).
  std::string errors() {
    // The condition is never true, so reading goes on until the pipe closes or time runs out: 200
    // ms for a daemon still running, the full limit for a stopped one, where the end of file
    // normally comes first. The text adds up over calls.
    readUntil(err_.get(), errors_, [] { return false; }, pid_ > 0 ? 200 : kWaitMs);
    return errors_;
  }

 private:
  pid_t pid_ = -1;
  unique_fd out_, err_;
  std::string said_, errors_;
  uint16_t port_ = 0;
};

// A peer that speaks the transport directly over one socket. Bytes pass from the socket through
// pending_ into reader_, which keeps what is left over between calls, so messages that arrive
// together are still handed out one by one. The socket closes with the object, and tests use that
// to make a client vanish.
class Client {
 public:
  explicit Client(uint16_t port) {
    socket_.reset(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    EXPECT_EQ(connect(socket_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  }
  void send(const std::string& bytes) { EXPECT_EQ(write(socket_.get(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }
  void send(uint32_t command, uint32_t arg0, uint32_t arg1, std::string_view payload = {}) {
    send(encodeMessage(command, arg0, arg1, payload));
  }
  std::optional<Message> next(int limitMs = kWaitMs) {
    std::optional<Message> message;
    // The condition does the decoding. As it runs before the first read, a message already waiting
    // in reader_ is returned at once. An empty result can mean silence, a closed connection or a
    // broken stream.
    readUntil(socket_.get(), pending_, [&] {
      reader_.append(pending_);
      // Without this the same bytes would be appended again on the next round.
      pending_.clear();
      message = reader_.next();
      return message.has_value();
    }, limitMs);
    return message;
  }
  Message connectHandshake() {
    send(kCommandConnect, 0x01000001, 1024 * 1024, "host::features=shell_v2");
    std::optional<Message> answer = next();
    EXPECT_TRUE(answer && answer->command == kCommandConnect);
    // Set after the answer is read, so the daemon's CNXN must still carry a true checksum; later
    // messages may leave it zero.
    reader_.setChecksumOptional(true);
    return answer.value_or(Message{});
  }
  // Whether the daemon closes the connection (after whatever it still sends).
  bool closedByPeer() {
    for (;;) {
      pollfd wait = {socket_.get(), POLLIN, 0};
      if (poll(&wait, 1, kWaitMs) != 1) return false;
      char buffer[4096];
      const ssize_t got = read(socket_.get(), buffer, sizeof buffer);
      // A reset counts as closing too: TCP may send one instead of an orderly end when a socket is
      // closed with input still unread.
      if (got <= 0) return got == 0 || errno == ECONNRESET;
    }
  }
  // All the output of an exec: stream, acknowledging each write.
  std::string run(const std::string& command, uint32_t id) {
    send(kCommandOpen, id, 0, "exec:" + command + std::string(1, '\0'));
    std::string output;
    uint32_t local = 0;
    while (std::optional<Message> message = next()) {
      // The OKAY that accepts the stream carries the daemon's own number for it in arg0. It comes
      // before the first output, and each acknowledgement below has to name it.
      if (message->command == kCommandOkay) local = message->arg0;
      if (message->command == kCommandWrite) {
        output += message->payload;
        send(kCommandOkay, id, local);
      }
      // The daemon's close is the normal end. If next runs out of time instead, the output
      // gathered so far is returned and the caller's comparison fails.
      if (message->command == kCommandClose) break;
    }
    return output;
  }

 private:
  unique_fd socket_;
  MessageReader reader_;
  std::string pending_;
};

// A command that no other process runs: its seconds are its mark.
constexpr char kMarkedSleep[] = "987.654";

// How many processes run `sleep kMarkedSleep`, wherever their sandbox is.
int markedSleeps() {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::string cmdline;
    // A process can end between the listing and this call, and many entries of /proc are no
    // processes. The open then fails, cmdline stays empty and nothing is counted. The "e" keeps
    // the file from leaking into a child.
    if (FILE* file = fopen((entry.path() / "cmdline").c_str(), "re")) {
      char buffer[256];
      const size_t got = fread(buffer, 1, sizeof buffer, file);
      fclose(file);
      cmdline.assign(buffer, got);
    }
    // The kernel ends each argument with a NUL, so the match is exactly 6 + 7 + 1 = 14 bytes. A
    // shell that holds the whole command in one of its words does not match.
    if (cmdline == std::string("sleep\0", 6) + kMarkedSleep + std::string(1, '\0')) ++count;
  }
  return count;
}

// Polls 200 times at 50 ms, about ten seconds, and asks once more after the last sleep.
bool waitFor(const std::function<bool()>& condition) {
  for (int tries = 0; tries < 200; ++tries) {
    if (condition()) return true;
    usleep(50 * 1000);
  }
  return condition();
}

// Gives each test a fresh handset folder to serve and a fresh scratch folder for temporary files.
class DaemonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // These three properties come back in the banner, which BannerRefusalsAndOneWriteInFlight
    // compares word for word.
    handset_.write("/system/build.prop", "ro.product.model=QX4\nro.product.name=qx4_eng\nro.product.device=qx4\n");
    handset_.write("/.sim/keep", "");
    // A daemon inherits this at its fork, so it has to be set before one is started. It lets a
    // test look for leftovers in a folder of its own.
    setenv("TMPDIR", scratch_.path().c_str(), 1);
  }
  void TearDown() override { unsetenv("TMPDIR"); }

  testing::TempDeviceRoot scratch_;
  testing::TempDeviceRoot handset_;
};

TEST_F(DaemonTest, BannerRefusalsAndOneWriteInFlight) {
  Daemon daemon(handset_.path());
  ASSERT_NE(daemon.port(), 0) << daemon.said();
  Client client(daemon.port());
  const Message banner = client.connectHandshake();
  EXPECT_EQ(banner.arg0, kVersionSkipsChecksum);
  // The client offered 1 MiB; the daemon answers with its own, smaller maximum.
  EXPECT_EQ(banner.arg1, kMaxPayload);
  EXPECT_EQ(banner.payload,
            "device::ro.product.name=qx4_eng;ro.product.model=QX4;ro.product.device=qx4;features=shell_v2,stat_v2,ls_v2");

  for (const char* refused : {"reboot:", "root:", "remount:", "tcpip:5555", "jdwp:1", "nonsense"}) {
    client.send(kCommandOpen, 7, 0, std::string(refused) + '\0');
    const std::optional<Message> answer = client.next();
    ASSERT_TRUE(answer) << refused;
    EXPECT_EQ(answer->command, kCommandClose) << refused;
    // A refused stream never got a number from the daemon, hence 0; arg1 returns the client's 7 so
    // that it knows which open failed.
    EXPECT_EQ(answer->arg0, 0u);
    EXPECT_EQ(answer->arg1, 7u);
  }

  // A command with much output: one WRTE, then nothing until its OKAY.
  client.send(kCommandOpen, 9, 0, std::string("exec:head -c 2000000 /dev/zero") + '\0');
  const std::optional<Message> accepted = client.next();
  ASSERT_TRUE(accepted && accepted->command == kCommandOkay);
  const uint32_t local = accepted->arg0;
  size_t total = 0;
  std::optional<Message> message = client.next();
  ASSERT_TRUE(message && message->command == kCommandWrite);
  total += message->payload.size();
  // 300 ms of silence stand for the absence of a second write.
  EXPECT_FALSE(client.next(300)) << "a second WRTE before the first was acknowledged";
  // Each OKAY earns one more message. At 262144 bytes at most, 2000000 bytes need eight writes or
  // more, and the close follows the last acknowledgement.
  for (;;) {
    client.send(kCommandOkay, 9, local);
    message = client.next();
    ASSERT_TRUE(message);
    if (message->command == kCommandClose) break;
    ASSERT_EQ(message->command, kCommandWrite);
    EXPECT_LE(message->payload.size(), kMaxPayload);
    total += message->payload.size();
  }
  EXPECT_EQ(total, 2000000u);
  EXPECT_EQ(daemon.stop(), 0);
  // The refusals above are ordinary answers and leave nothing in the log.
  EXPECT_EQ(daemon.errors(), "");
}

TEST_F(DaemonTest, BrokenClientsLoseOnlyTheirConnection) {
  Daemon daemon(handset_.path());
  ASSERT_NE(daemon.port(), 0) << daemon.said();
  // Connected before the broken clients and used again after them, to show that their errors did
  // not reach it.
  Client bystander(daemon.port());
  bystander.connectHandshake();

  // Most cases spoil a sound message in place, by its offset in the header: length at 12, check at
  // 16, magic at 20. The bytes 00 00 10 00 at 12 read as 0x00100000, that is 1048576. The bytes of
  // "host::" add up to 562, or 0x232, so a low byte of 01 makes the check wrong.
  const struct {
    const char* what;
    bool handshake;
    std::string bytes;
    const char* logged;
  } cases[] = {
      {"bad magic", false, encodeMessage(kCommandConnect, 1, 4096, "host::").replace(20, 4, "abcd"),
       "bad magic in a CNXN header"},
      {"bad checksum", false, encodeMessage(kCommandConnect, 1, 4096, "host::").replace(16, 1, "\x01"),
       "bad checksum of a CNXN payload"},
      {"unknown command", true, encodeMessage(0x58585858, 1, 1), "unknown command 0x58585858"},
      {"past the maximum", true, encodeMessage(kCommandWrite, 1, 1).replace(12, 4, std::string("\0\0\x10\0", 4)),
       "WRTE of 1048576 bytes, past the maximum of 262144"},
      {"a stream never opened", true, encodeMessage(kCommandWrite, 3, 42, "x"),
       "a WRTE for stream 42, which was never opened"},
      {"before the handshake", false, encodeMessage(kCommandOpen, 1, 0, std::string("shell:id\0", 9)),
       "an OPEN before the connection was agreed"},
      {"an OKAY for a stream never opened", true, encodeMessage(kCommandOkay, 3, 9), "an OKAY for stream 9, which was never opened"},
      {"an AUTH", true, encodeMessage(kCommandAuth, 2, 0, "signature"), "an AUTH, which this handset never asks for"},
  };
  // errors() returns everything logged since the start, so each case must raise the count of lines
  // by exactly one.
  size_t lines = 0;
  for (const auto& c : cases) {
    Client broken(daemon.port());
    if (c.handshake) broken.connectHandshake();
    broken.send(c.bytes);
    EXPECT_TRUE(broken.closedByPeer()) << c.what;
    const std::string errors = daemon.errors();
    EXPECT_EQ(static_cast<size_t>(std::count(errors.begin(), errors.end(), '\n')), ++lines) << c.what << ": " << errors;
    EXPECT_NE(errors.find(std::string(": closing the connection: ") + c.logged + "\n"), std::string::npos)
        << c.what << ": " << errors;
  }
  // A client gone in the middle of a stream, and one gone as its stream
  // opens: their commands end.
  for (const bool waitsForTheStream : {true, false}) {
    {
      // The end of this block destroys the client and closes its socket in mid-stream.
      Client gone(daemon.port());
      gone.connectHandshake();
      gone.send(kCommandOpen, 5, 0, std::string("exec:sleep ") + kMarkedSleep + '\0');
      // One round leaves when the command is known to run, the other right after sending the open,
      // without waiting for its answer.
      if (waitsForTheStream) {
        ASSERT_TRUE(gone.next());
        EXPECT_TRUE(waitFor([] { return markedSleeps() == 1; })) << "the command did not start";
      }
    }
    EXPECT_TRUE(waitFor([] { return markedSleeps() == 0; })) << "a command outlived its client";
  }
  EXPECT_EQ(bystander.run("echo still here", 11), "still here\n");
  Client later(daemon.port());
  later.connectHandshake();
  EXPECT_EQ(later.run("echo later", 1), "later\n");
  EXPECT_EQ(daemon.stop(), 0);
  // The sandbox's layer of device nodes goes with it.
  EXPECT_TRUE(std::filesystem::is_empty(scratch_.path()));
}

TEST_F(DaemonTest, StreamsLeaveNoDescriptorOpen) {
  Daemon daemon(handset_.path());
  ASSERT_NE(daemon.port(), 0) << daemon.said();
  Client client(daemon.port());
  client.connectHandshake();
  // Run before counting, so that whatever the daemon opens once and keeps is already part of the
  // baseline.
  EXPECT_EQ(client.run("echo warm", 1), "warm\n");
  const size_t before = daemon.descriptors();
  uint32_t id = 2;
  for (int round = 0; round < 10; ++round) {
    // An exec: stream carries both outputs in one, and the exit status of 3 does not show.
    EXPECT_EQ(client.run("echo out; echo err >&2; exit 3", id++), "out\nerr\n");
    client.send(kCommandOpen, id++, 0, std::string("reboot:") + '\0');
    ASSERT_TRUE(client.next());
    // A sync stream the client ends, and a command it leaves early.
    for (const char* service : {"sync:", "exec:sleep 30"}) {
      client.send(kCommandOpen, id, 0, std::string(service) + '\0');
      const std::optional<Message> accepted = client.next();
      ASSERT_TRUE(accepted && accepted->command == kCommandOkay) << service;
      // A close names the sender's number first and the receiver's second. Waiting for the
      // daemon's close in return keeps the count below from running ahead of it.
      client.send(kCommandClose, id++, accepted->arg0);
      const std::optional<Message> closed = client.next();
      ASSERT_TRUE(closed && closed->command == kCommandClose) << service;
    }
  }
  // Ten rounds of four streams each: one descriptor lost per stream would show here as 40 more.
  EXPECT_EQ(daemon.descriptors(), before);
  EXPECT_EQ(daemon.stop(), 0);
}

// The processes `pid` has started and not yet reaped.
std::vector<pid_t> childrenOf(pid_t pid) {
  std::vector<pid_t> out;
  // The kernel lists children by the thread that started them, so the lists of every thread are
  // joined.
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
    if (FILE* file = fopen((task.path() / "children").c_str(), "re")) {
      int child;
      while (fscanf(file, "%d", &child) == 1) out.push_back(child);
      fclose(file);
    }
  }
  return out;
}

TEST_F(DaemonTest, OneSandboxServesEveryCommandAndEndsWithTheDaemon) {
  Daemon daemon(handset_.path());
  ASSERT_NE(daemon.port(), 0) << daemon.said();
  Client first(daemon.port()), second(daemon.port());
  first.connectHandshake();
  second.connectHandshake();
  EXPECT_EQ(first.run("echo kept >/data/local/tmp/mark; echo written", 1), "written\n");
  // Taken after the command has ended, so its own processes must be gone and the sandbox is the
  // one child left.
  const std::vector<pid_t> sandbox = childrenOf(daemon.pid());
  ASSERT_EQ(sandbox.size(), 1u) << "one sandbox, and nothing else of a command left";
  // Another command, and another client's: the same sandbox, which keeps
  // what its commands wrote, none of it in the handset's folder.
  EXPECT_EQ(first.run("cat /data/local/tmp/mark", 3), "kept\n");
  EXPECT_EQ(second.run("cat /data/local/tmp/mark; id -u", 1), "kept\n2000\n");
  EXPECT_EQ(childrenOf(daemon.pid()), sandbox);
  EXPECT_FALSE(std::filesystem::exists(handset_.path() + "/data/local/tmp/mark"));
  // A command still running when the daemon is stopped goes with it.
  first.send(kCommandOpen, 5, 0, std::string("exec:sleep ") + kMarkedSleep + '\0');
  ASSERT_TRUE(first.next());
  EXPECT_TRUE(waitFor([] { return markedSleeps() == 1; })) << "the command did not start";
  EXPECT_EQ(daemon.stop(), 0);
  // Checked at once, without waitFor: when stop returns the daemon has been reaped, and by then it
  // must have ended what it ran.
  EXPECT_EQ(markedSleeps(), 0) << "a command outlived the daemon";
  // Signal 0 delivers nothing and merely asks whether the process exists.
  EXPECT_NE(kill(sandbox[0], 0), 0) << "the sandbox outlived the daemon";
}

TEST_F(DaemonTest, StreamsOfAConnectionAreCapped) {
  Daemon daemon(handset_.path());
  ASSERT_NE(daemon.port(), 0) << daemon.said();
  Client client(daemon.port());
  client.connectHandshake();
  uint32_t lastLocal = 0;
  // The sync: streams stay open while idle, so they pile up to the cap, and the one after it is
  // answered with a close.
  for (uint32_t id = 1; id <= kStreamsMax + 1; ++id) {
    client.send(kCommandOpen, id, 0, std::string("sync:") + '\0');
    const std::optional<Message> answer = client.next();
    ASSERT_TRUE(answer) << "stream " << id;
    EXPECT_EQ(answer->command, id <= kStreamsMax ? kCommandOkay : kCommandClose) << "stream " << id;
    // Ends as the daemon's number for stream kStreamsMax, the pair the close below needs.
    if (answer->command == kCommandOkay) lastLocal = answer->arg0;
  }
  // One closed makes room for one more.
  client.send(kCommandClose, kStreamsMax, lastLocal);
  std::optional<Message> answer = client.next();
  ASSERT_TRUE(answer && answer->command == kCommandClose);
  client.send(kCommandOpen, 500, 0, std::string("sync:") + '\0');
  answer = client.next();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->command, kCommandOkay);
  EXPECT_EQ(daemon.stop(), 0);
}

TEST_F(DaemonTest, StartErrorsExitWithTwo) {
  // Stays up during the whole test to keep its port taken for the first case.
  Daemon first(handset_.path());
  ASSERT_NE(first.port(), 0);
  // The scratch folder exists but holds no handset, while "/none" inside it does not exist: two
  // different errors. 70000 is past the largest port, 65535.
  const struct {
    const char* what;
    std::vector<std::string> words;
    const char* said;
  } cases[] = {
      {"port in use", {"--root", handset_.path(), "--port", std::to_string(first.port())}, "the port is in use"},
      {"no handset", {"--root", scratch_.path()}, "is no simulated handset"},
      {"missing root", {"--root", scratch_.path() + "/none"}, "no handset at"},
      {"bad port", {"--root", handset_.path(), "--port", "70000"}, "--port takes a number"},
      {"unknown option", {"--root", handset_.path(), "--verbose"}, "unknown option"},
  };
  for (const auto& c : cases) {
    std::string command = ORVALEX_ADBD_PROGRAM;
    for (const std::string& word : c.words) command += " '" + word + "'";
    // Both outputs go into one pipe. The program has to exit by itself here, since reading goes on
    // until the pipe closes.
    FILE* run = popen((command + " 2>&1").c_str(), "r");
    ASSERT_NE(run, nullptr);
    std::string said;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, run) != nullptr) said += buffer;
    const int status = pclose(run);
    EXPECT_EQ(WEXITSTATUS(status), 2) << c.what << ": " << said;
    EXPECT_NE(said.find(c.said), std::string::npos) << c.what << ": " << said;
  }
}
#endif  // ORVALEX_ADBD_PROGRAM

}  // namespace
}  // namespace orvalex::adbd
