// SPDX-License-Identifier: Apache-2.0
// orvalex-console run as a user runs it, against a simulated handset: what
// it prints on each stream, its exit status, the library's log lines, the
// commands the modem simulator received and the requests the NV driver saw.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/modem_sim.h"
#include "tests/support/nv_requests.h"
#include "tests/support/own_terminal.h"
#include "tests/support/test_support.h"

// POSIX leaves this declaration to the program. runConsole() hands the variable on, and so the
// device root, the log file and the time limit that a test sets reach the console's process.
extern char** environ;

namespace orvalex::testing {
namespace {

namespace fs = std::filesystem;

using Words = std::vector<std::string>;
using Lines = std::vector<LogLine>;

// The library looks at this file before it opens the channel: "ON" lets it go on, "OFF" ends the
// attempt with -1.
constexpr char kPowerStatePath[] = "/sys/devices/platform/xmm_boot/state";
constexpr char kNvDevicePath[] = "/dev/nve0";

// Logged by a run that passes the power check, before the open is tried; a successful command
// therefore leaves this entry as well.
const LogLine kChannelOpening{6, "", "begin to open /dev/xmd-tty6:\n"};
// One entry for each request that the driver accepts, so a write with its read-back leaves two.
const LogLine kNvOk{6, "OEMINFO", "velmOperaNVWR read or write nv file ok"};
const LogLine kNvRefused{6, "OEMINFO", "velmOperaNVWR read or write nv file error"};

// Reads in binary so that zero bytes and ff compare exactly. A file that cannot be opened gives an
// empty text and no error.
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The command as typed, for failure messages; single quotes keep an empty word visible. It
// overloads the describe() that takes log lines.
std::string describe(const Words& words) {
  std::string text = "orvalex-console";
  for (const std::string& word : words) text += " '" + word + "'";
  return text;
}

// What one run of the console printed and how it ended.
struct ConsoleRun {
  int status;  // the exit status; 128 + the signal for a run that a signal ended
  std::string out;
  std::string err;
};

// Runs the console to its end, with this process's environment (the device
// root, the log capture, the AT time limit) and no input.
ConsoleRun runConsole(const Words& args) {
  // A new folder for each run, so no output of an earlier run can be read by mistake. mkdtemp
  // writes the final name over the X's in place, which is why it is given the string's own buffer.
  std::string scratch = (fs::temp_directory_path() / "orvalex-console-XXXXXX").string();
  if (mkdtemp(scratch.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  Words words;
  // Words to put before the console's path, separated by semicolons, for a console that has to be
  // started through another program.
  std::istringstream emulator(ORVALEX_CONSOLE_EMULATOR);
  for (std::string word; std::getline(emulator, word, ';');) {
    // Empty pieces are dropped: an empty first word would be taken as the program to start.
    if (!word.empty()) words.push_back(word);
  }
  words.push_back(ORVALEX_CONSOLE_PATH);
  words.insert(words.end(), args.begin(), args.end());
  // The pointers lead into the strings of `words`, so the list must be complete by now; adding a
  // word later could move the strings and leave the pointers dangling.
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  // The argument list has to end with a null pointer.
  argv.push_back(nullptr);

  // Output goes to files because this process waits for the console's end before it reads. A pipe
  // that nobody empties could fill up and block the console for good.
  const std::string outPath = scratch + "/out";
  const std::string errPath = scratch + "/err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  pid_t pid = -1;
  // posix_spawnp returns its error number instead of setting errno. It looks for a name without a
  // slash along PATH, and passes the environment as it is at this moment, so a setenv before the
  // call takes effect.
  const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  // Released before the result is looked at, so a failed start frees it too.
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) throw std::runtime_error(std::string("cannot start ") + argv[0]);
  int status = 0;
  // The output files are complete once the process has ended, so they are read after this call.
  waitpid(pid, &status, 0);

  // A signal is told apart from an exit status by the offset: an abort, signal 6, gives 134, far
  // from the statuses 0 to 4 that the console's help lists.
  ConsoleRun run{WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), readAll(outPath),
                 readAll(errPath)};
  std::error_code ignored;
  // The form with an error code does not throw, so a folder that cannot be removed does not hide
  // the result of the run.
  fs::remove_all(scratch, ignored);
  return run;
}

// What a bad command line prints in full. For the topic "nv read" the second line is "try:
// orvalex-console nv read --help"; an empty topic leaves out both the words and their blank.
std::string usageError(const std::string& message, const std::string& topic) {
  return "orvalex-console: " + message + "\ntry: orvalex-console " + (topic.empty() ? "" : topic + " ") +
         "--help\n";
}

// A simulated handset: a root with its simulator's folder.
class Console : public ::testing::Test {
 protected:
  // The .sim folder marks the root as a simulated handset. Without it the console prints a
  // warning, and the tests that expect an empty error stream would fail.
  void SetUp() override { fs::create_directories(root.hostPath("/.sim")); }

  // `at AT` over a link a gone simulator left: the warning, and the open
  // refused as a stale link (ENXIO), the channel not opened.
  void expectAStaleLinkWarnedAndRefused() {
    const ConsoleRun run = runConsole({"at", "AT"});
    EXPECT_EQ(1, run.status);
    EXPECT_EQ("result: -1 channel could not be opened\n", run.out);
    EXPECT_NE(std::string::npos, run.err.find("orvalex-console: warning: the modem simulator that served " +
                                               root.path() + " is gone, its link is stale"))
        << run.err;
    EXPECT_EQ((Lines{kChannelOpening, untagged("Unable to open /dev/xmd-tty6: No such device or address\n"),
                     untagged("atInitCpChannel failed.\n")}),
              log.lines())
        << describe(log.lines());
  }

  // Both members must exist before the first run, since each sets an environment variable that the
  // console inherits. Being declared second, the capture ends before the root is removed.
  TempDeviceRoot root;
  LogCapture log;
};

// A powered modem that a simulator serves; every run of the console opens
// the channel with its handshake.
class ModemConsole : public Console {
 protected:
  // The order matters: the folder, the time limit and the power state are in place before the
  // simulator starts on the root.
  void SetUp() override {
    Console::SetUp();
    // A command that gets no answer costs 400 ms here instead of the default 5000 ms.
    setenv("ORVALEX_AT_TIMEOUT_MS", "400", 1);
    root.write(kPowerStatePath, "ON\n");
    sim = std::make_unique<ModemSim>(root.path());
  }
  void TearDown() override {
    // The simulator is stopped while the root that it serves still exists.
    sim.reset();
    // The tests share one process, so the variable is removed here; this also clears the values
    // that single tests put in its place.
    unsetenv("ORVALEX_AT_TIMEOUT_MS");
  }

  // Held by pointer, because the simulator must start in SetUp(), after the root is prepared, and
  // not together with the fixture.
  std::unique_ptr<ModemSim> sim;
};

// Each row is a process of its own that opens the channel anew, while the simulator lives through
// all rows and keeps its state. Success is shown by the last line, "result: 0 ok", also when there
// is no answer to print.
TEST_F(ModemConsole, QueriesPrintTheirAnswerAndOk) {
  const struct {
    Words args;
    std::string out;
  } cases[] = {
      {{"at", "AT+XGENDATA"}, "+XGENDATA: \"VLXM-2 ORVALEX-SIM 1.0.0\"\nresult: 0 ok\n"},
      // The default prefix is in capitals, as the modem answers.
      {{"at", "at+xgendata"}, "+XGENDATA: \"VLXM-2 ORVALEX-SIM 1.0.0\"\nresult: 0 ok\n"},
      {{"at", "AT+XSIMSTATE?", "--prefix", "+X"},
       "+XSIMSTATE: 1,5,0,0+XLOCK: \"PN\",0,0;\"PU\",0,0;\"PP\",0,0;\"PC\",0,0;\"PS\",0,0\nresult: 0 ok\n"},
      {{"at", "AT+XSIMSTATE?", "--prefix", "+X", "--lines"},
       "+XSIMSTATE: 1,5,0,0\n+XLOCK: \"PN\",0,0;\"PU\",0,0;\"PP\",0,0;\"PC\",0,0;\"PS\",0,0\nresult: 0 ok\n"},
      // A set goes through send_at_command; the next run reads what it set.
      {{"at", "AT^FDAC=33"}, "result: 0 ok\n"},
      {{"at", "AT^FDAC?"}, "^FDAC:33\nresult: 0 ok\n"},
      {{"at", "ATI", "--prefix", ""}, "Orvalex modem simulator\nresult: 0 ok\n"},
      {{"at", "AT+XGENDATA", "--no-prefix"}, "result: 0 ok\n"},
  };
  for (const auto& c : cases) {
    // The log and the simulator's record cover one row each, so the comparisons below can demand
    // exact lists.
    log.clear();
    sim->clearRecord();
    const ConsoleRun run = runConsole(c.args);
    EXPECT_EQ(0, run.status) << describe(c.args) << "\n" << run.err;
    EXPECT_EQ(c.out, run.out) << describe(c.args);
    EXPECT_EQ("", run.err) << describe(c.args);
    EXPECT_EQ(Lines{kChannelOpening}, log.lines()) << describe(c.args) << "\n" << describe(log.lines());
    // The handshake comes first, then the command exactly as typed: "at+xgendata" reaches the
    // modem in small letters, although its prefix was put in capitals. Each row therefore needs
    // the command as its second word.
    EXPECT_EQ((Words{"ATE1Q0V1", c.args[1]}), sim->commands()) << describe(c.args);
  }
}

// The result goes to the output stream and the explanation to the error stream. Result -2 covers a
// refusal by the modem, -3 a success without a line that begins with the prefix.
TEST_F(ModemConsole, FailedCommandsPrintTheirResultInWordsAndExitOne) {
  // Each line names a command and what the simulator does with it. The * stands for the rest of
  // the command, so the first line also matches AT^FCHAN=1,2,3. The last one answers with a bare
  // success, which leads to -3.
  sim->setFaults("AT^FCHAN=* error\nAT+TRACE? cme 100\nAT+XGENDATA ok\n");
  const std::string failed =
      ": the command failed: the modem answered with an error, or did not answer within the time limit\n";
  const struct {
    Words args;
    std::string out;
    std::string err;
    // The library's own message, which follows the entry about opening the channel. An error
    // answer is logged with err: 0, so the log can tell it from a time limit that ran out.
    LogLine logged;
  } cases[] = {
      {{"at", "AT^FCHAN=1,2,3"},
       "result: -2 command failed\n",
       "orvalex-console: at AT^FCHAN=1,2,3" + failed,
       untagged("AT command(AT^FCHAN=1,2,3) failed err: 0\n")},
      {{"at", "AT+TRACE?"},
       "result: -2 command failed\n",
       "orvalex-console: at AT+TRACE?" + failed,
       untagged("AT command(AT+TRACE?) failed err: 0\n")},
      {{"at", "AT+XGENDATA"},
       "result: -3 no response text\n",
       "orvalex-console: at AT+XGENDATA: the command succeeded, but no response line begins with "
       "\"+XGENDATA:\"\n",
       untagged("AT command(AT+XGENDATA) no response string\n")},
  };
  for (const auto& c : cases) {
    log.clear();
    sim->clearRecord();
    const ConsoleRun run = runConsole(c.args);
    EXPECT_EQ(1, run.status) << describe(c.args);
    EXPECT_EQ(c.out, run.out) << describe(c.args);
    EXPECT_EQ(c.err, run.err) << describe(c.args);
    EXPECT_EQ((Lines{kChannelOpening, c.logged}), log.lines()) << describe(c.args) << "\n"
                                                               << describe(log.lines());
    // The command did reach the modem, so the failure comes from its answer and not from the
    // sending.
    EXPECT_EQ((Words{"ATE1Q0V1", c.args[1]}), sim->commands()) << describe(c.args);
  }
}

TEST_F(ModemConsole, SilentModemEndsInTheTimeLimitAndAClearError) {
  // Replaces the 400 ms of the fixture for this test, as the run has to wait out the whole limit.
  setenv("ORVALEX_AT_TIMEOUT_MS", "200", 1);
  sim->setFaults("AT+XCELLINFO? silent\n");
  const ConsoleRun run = runConsole({"at", "AT+XCELLINFO?"});
  EXPECT_EQ(1, run.status);
  // The console prints the same result for silence as for an error answer; the log entry below is
  // what tells them apart.
  EXPECT_EQ("result: -2 command failed\n", run.out);
  EXPECT_EQ(
      "orvalex-console: at AT+XCELLINFO?: the command failed: the modem answered with an error, or did not "
      "answer within the time limit\n",
      run.err);
  // -3 is the AT channel's own code for a time limit that ran out.
  EXPECT_EQ((Lines{kChannelOpening, untagged("AT command(AT+XCELLINFO?) failed err: -3\n")}), log.lines())
      << describe(log.lines());
  EXPECT_EQ((Words{"ATE1Q0V1", "AT+XCELLINFO?"}), sim->commands());

  // The modem is not left waiting: the next run is answered.
  sim->setFaults("");
  // A new process with a new handshake. Its success shows that the unanswered command left neither
  // the simulator nor the terminal in a state that blocks the next user.
  const ConsoleRun next = runConsole({"at", "AT+XCELLINFO?"});
  EXPECT_EQ(0, next.status) << next.err;
  EXPECT_EQ("+XCELLINFO: 0,460,01,2A3F,0C51,62,-71\nresult: 0 ok\n", next.out);
}

// A time limit that is no number is said once, and the default holds.
TEST_F(ModemConsole, ATimeLimitThatIsNoNumberIsToldOnce) {
  setenv("ORVALEX_AT_TIMEOUT_MS", "abc", 1);
  const ConsoleRun run = runConsole({"at", "AT+XGENDATA"});
  EXPECT_EQ(0, run.status) << run.err;
  // The whole error stream is compared, so a second copy of the message would fail the test. The
  // message names the library, as it is the one that reads the variable, and the command is still
  // answered under the default limit.
  EXPECT_EQ("libxgold-ril: ORVALEX_AT_TIMEOUT_MS=abc is no time limit (1 to 3600000 milliseconds): commands have "
            "5000 ms\n",
            run.err);
}

// Built on the plain fixture, so no simulator runs. The console warns about that first, then the
// library gives up on its own ground, the power state.
TEST_F(Console, ModemThatIsNotPoweredGivesMinusOne) {
  root.write(kPowerStatePath, "OFF\n");
  const ConsoleRun run = runConsole({"at", "AT+XGENDATA"});
  EXPECT_EQ(1, run.status);
  EXPECT_EQ("result: -1 channel could not be opened\n", run.out);
  EXPECT_EQ("orvalex-console: warning: no modem simulator serves " + root.path() +
                " (start one first: orvalex-modem-sim --root " + root.path() +
                " &)\n"
                "orvalex-console: at AT+XGENDATA: the channel to the modem could not be opened (the modem is "
                "not powered, or its tty or the handshake failed)\n",
            run.err);
  // There is no entry about opening the terminal, because the power check comes before the open.
  EXPECT_EQ((Lines{untagged("cp is not power on.\n"), untagged("atInitCpChannel failed.\n")}), log.lines())
      << describe(log.lines());
}

// A killed simulator's link leads to a terminal that someone else may hold
// now: the console says that the simulator is gone, and the library's open
// refuses the link, so nothing reaches that terminal.
TEST_F(Console, AStaleModemLinkIsToldAndNeverFollowed) {
  root.write(kPowerStatePath, "ON\n");
  std::string old;
  {
    ModemSim sim(root.path());
    old = fs::read_symlink(root.hostPath("/dev/xmd-tty6")).string();
    sim.kill();
  }
  OwnTerminal other(old);
  if (!other.tookNumber()) {
    fs::remove(root.hostPath("/dev/xmd-tty6"));
    fs::create_symlink(other.slave(), root.hostPath("/dev/xmd-tty6"));
  }
  expectAStaleLinkWarnedAndRefused();
  EXPECT_EQ("", other.received());
  EXPECT_TRUE(other.canonical());
}

// A killed simulator whose terminal's number is free again left a link to
// nothing: told as stale, and refused as one (ENXIO), not as a way out of
// the root.
TEST_F(Console, AStaleModemLinkToATerminalThatIsGoneIsToldAndRefused) {
  root.write(kPowerStatePath, "ON\n");
  fs::create_directories(root.hostPath("/dev"));
  fs::create_symlink("/dev/pts/2147483646", root.hostPath("/dev/xmd-tty6"));
  expectAStaleLinkWarnedAndRefused();
}

// What the console says of the root it works on, before anything runs.
TEST(ConsoleRoot, ARootThatIsNoSimulatedHandsetIsToldAndOneThatIsNoFolderRefused) {
  TempDeviceRoot root;
  root.write("/sys/kernel/debug/boardid/id", "board id: 0x213\n");
  const ConsoleRun plain = runConsole({"board"});
  EXPECT_EQ(0, plain.status);
  EXPECT_EQ("board id: 0x213\n", plain.out);
  EXPECT_EQ("orvalex-console: warning: " + root.path() +
                " is no simulated handset (it has no .sim folder; scripts/make-handset.sh DIR makes one)\n",
            plain.err);

  setenv("ORVALEX_DEVICE_ROOT", (root.path() + "/missing").c_str(), 1);
  const ConsoleRun missing = runConsole({"board"});
  EXPECT_EQ(2, missing.status);
  EXPECT_EQ("", missing.out);
  EXPECT_EQ("orvalex-console: ORVALEX_DEVICE_ROOT=" + root.path() + "/missing is no folder; nothing was done\n",
            missing.err);

  // The root is a user's word: its control characters are shown escaped.
  setenv("ORVALEX_DEVICE_ROOT", (root.path() + "/\x1b[2J").c_str(), 1);
  const ConsoleRun escaped = runConsole({"board"});
  EXPECT_EQ(2, escaped.status);
  EXPECT_EQ("orvalex-console: ORVALEX_DEVICE_ROOT=" + root.path() + "/\\x1b[2J is no folder; nothing was done\n",
            escaped.err);

  unsetenv("ORVALEX_DEVICE_ROOT");
  const ConsoleRun unset = runConsole({"tag", "no_such_tag_here"});
  EXPECT_EQ("orvalex-console: warning: ORVALEX_DEVICE_ROOT is not set: the console works on this machine's own /\n",
            unset.err.substr(0, unset.err.find('\n') + 1));
  EXPECT_EQ(0, runConsole({"--help"}).err.size()) << "help reads no handset";
}

// A log file that would make the console wait (a FIFO no one reads) is
// said once, and the log lines go to standard error; the run never waits.
TEST(ConsoleRoot, ALogFileThatWouldWaitIsToldAndTheLinesShown) {
  TempDeviceRoot root;
  fs::create_directories(root.hostPath("/.sim"));
  const std::string fifo = root.hostPath("/.sim/log-fifo");
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  const char* saved = getenv("ORVALEX_LOG_FILE");
  const std::string kept = saved != nullptr ? saved : "";
  setenv("ORVALEX_LOG_FILE", fifo.c_str(), 1);
  const ConsoleRun run = runConsole({"at", "AT"});
  if (saved != nullptr) {
    setenv("ORVALEX_LOG_FILE", kept.c_str(), 1);
  } else {
    unsetenv("ORVALEX_LOG_FILE");
  }
  EXPECT_NE(std::string::npos, run.err.find("liblog: cannot write ORVALEX_LOG_FILE=" + fifo)) << run.err;
  EXPECT_NE(std::string::npos, run.err.find("): log entries go to standard error\nE/: atIsCpPowerOn: ")) << run.err;
}

// A handset with an NV image whose driver records every request.
class NvConsole : public Console {
 protected:
  // One item a line: number, name, then its bytes as quoted text and hex pairs. Item 175 thus
  // holds 9 + 1 + 2 + 1 = 13 bytes with a zero inside, and @fail makes the driver refuse item 176
  // although it exists.
  static constexpr char kImage[] =
      "2   SN      \"QX4A2409000123\"\n"
      "175 FAC11   \"PCBA:PASS\" 00 \"RF\" ff\n"
      "176 FAC12   \"LINE:07\" @fail\n"
      "208 LOGCTL  01\n";

  void SetUp() override {
    root.write(kNvDevicePath, kImage);
    recordNvRequests(root);
  }

  std::vector<NvRequest> requests() const { return nvRequests(root); }
};

// A read shows bytes and text side by side, so data with zero bytes or unprintable ones can be
// checked too. The 14 characters of item 2 read as 16 bytes end in two zeros.
TEST_F(NvConsole, ReadPrintsTheItemAsAHexAndTextDump) {
  const struct {
    Words args;
    std::string out;
    int number;
    std::string name;
  } cases[] = {
      {{"nv", "read", "2", "SN", "16"},
       "item 2 SN: 16 bytes\n0000  51 58 34 41 32 34 30 39 30 30 30 31 32 33 00 00  QX4A2409000123..\n",
       2,
       "SN"},
      {{"nv", "read", "0xaf", "FAC11", "13"},
       "item 175 FAC11: 13 bytes\n0000  50 43 42 41 3a 50 41 53 53 00 52 46 ff           PCBA:PASS.RF.\n",
       175,
       "FAC11"},
      {{"nv", "read", "208", "LOGCTL", "0"}, "item 208 LOGCTL: 0 bytes\n", 208, "LOGCTL"},
  };
  for (const auto& c : cases) {
    log.clear();
    // Starts the record afresh for each row, so that exactly one request can be demanded below.
    recordNvRequests(root);
    const ConsoleRun run = runConsole(c.args);
    EXPECT_EQ(0, run.status) << describe(c.args) << "\n" << run.err;
    EXPECT_EQ(c.out, run.out) << describe(c.args);
    EXPECT_EQ("", run.err) << describe(c.args);
    EXPECT_EQ(Lines{kNvOk}, log.lines()) << describe(c.args) << "\n" << describe(log.lines());
    const std::vector<NvRequest> sent = requests();
    ASSERT_EQ(1u, sent.size()) << describe(c.args);
    // Compared byte for byte with the request built from number and name. No count goes into it,
    // so COUNT limits what is printed and not what the driver is asked for, even when it is 0.
    EXPECT_EQ(expectedNvRequest(1, c.number, c.name, 0, "").bytes, sent[0].bytes) << describe(c.args);
  }

  // Without a count, the whole data field.
  const ConsoleRun whole = runConsole({"nv", "read", "208", "LOGCTL"});
  EXPECT_EQ(0, whole.status) << whole.err;
  // Position 0 means that the output begins with this text. The item stores one byte; the rest of
  // its field reads as zeros.
  EXPECT_EQ(0u, whole.out.find("item 208 LOGCTL: 104 bytes\n0000  01 00 00 00 "));
  // 104 bytes are six rows of 16 and one of 8, so the last row starts at offset 96, which is 0060.
  const std::string lastLine = "0060  00 00 00 00 00 00 00 00                          ........\n";
  // The last place where the row is found must be exactly its own length before the end, so
  // nothing may follow it.
  EXPECT_EQ(whole.out.size() - lastLine.size(), whole.out.rfind(lastLine)) << whole.out;
}

// Number and name must both fit the item: a right name with a wrong number is refused, and so is
// the reverse. A failed read prints nothing on the output stream.
TEST_F(NvConsole, ReadThatTheDriverRefusesExitsOne) {
  const struct {
    Words args;
    std::string item;
  } cases[] = {
      {{"nv", "read", "3", "SN"}, "item 3 SN"},            // no such number
      {{"nv", "read", "2", "XX"}, "item 2 XX"},            // another name
      {{"nv", "read", "176", "FAC12"}, "item 176 FAC12"},  // an item that fails
  };
  for (const auto& c : cases) {
    log.clear();
    const ConsoleRun run = runConsole(c.args);
    EXPECT_EQ(1, run.status) << describe(c.args);
    EXPECT_EQ("", run.out) << describe(c.args);
    EXPECT_EQ("orvalex-console: nv read: " + c.item +
                  " could not be read (the NV device did not open, or its driver refused the request)\n",
              run.err)
        << describe(c.args);
    EXPECT_EQ(Lines{kNvRefused}, log.lines()) << describe(c.args) << "\n" << describe(log.lines());
  }

  // The second way to fail: without the device file there is no driver to ask. The exit status is
  // the same, but the library logs the failed open instead of a refused request.
  log.clear();
  root.remove(kNvDevicePath);
  const ConsoleRun run = runConsole({"nv", "read", "2", "SN"});
  EXPECT_EQ(1, run.status);
  EXPECT_EQ((Lines{{6, "OEMINFO", "velmOperaNVWR open nv file error =-1"}}), log.lines())
      << describe(log.lines());
}

// A confirmed write makes two requests in a fixed order, the write and then a read of the same
// item. The console compares what came back with what it sent, and the test also looks at the
// image itself.
TEST_F(NvConsole, ConfirmedWriteIsReadBackAndCompared) {
  const struct {
    Words args;
    int number;
    std::string name;
    std::string data;
    std::string out;
    // The item's line in the image after the write, with single blanks. In the second row 12 bytes
    // replace a text of 14, and the closing quote right behind them shows that nothing of the old
    // end is left.
    std::string imageLine;
  } cases[] = {
      {{"nv", "write", "208", "LOGCTL", "5a", "--yes"},
       208,
       "LOGCTL",
       "Z",
       "item 208 LOGCTL: wrote 1 byte\nread back 1 byte:\n"
       "0000  5a                                               Z\n"
       "read back matches what was written\n",
       "208 LOGCTL \"Z\"\n"},
      {{"nv", "write", "--yes", "2", "SN", "--text", "QX4B25010009"},
       2,
       "SN",
       "QX4B25010009",
       "item 2 SN: wrote 12 bytes\nread back 12 bytes:\n"
       "0000  51 58 34 42 32 35 30 31 30 30 30 39              QX4B25010009\n"
       "read back matches what was written\n",
       "2 SN \"QX4B25010009\"\n"},
  };
  for (const auto& c : cases) {
    log.clear();
    recordNvRequests(root);
    const ConsoleRun run = runConsole(c.args);
    EXPECT_EQ(0, run.status) << describe(c.args) << "\n" << run.err;
    EXPECT_EQ(c.out, run.out) << describe(c.args);
    EXPECT_EQ("", run.err) << describe(c.args);
    EXPECT_EQ((Lines{kNvOk, kNvOk}), log.lines()) << describe(c.args) << "\n" << describe(log.lines());
    const std::vector<NvRequest> sent = requests();
    ASSERT_EQ(2u, sent.size()) << describe(c.args);
    // The first request carries the data and the leading 0 of a write; the second has a 1 and no
    // data, as in the read tests.
    EXPECT_EQ(expectedNvRequest(0, c.number, c.name, 0, c.data).bytes, sent[0].bytes) << describe(c.args);
    EXPECT_EQ(expectedNvRequest(1, c.number, c.name, 0, "").bytes, sent[1].bytes) << describe(c.args);
    EXPECT_NE(std::string::npos, root.read(kNvDevicePath).find(c.imageLine)) << root.read(kNvDevicePath);
  }
}

// Item 176 exists but is marked to fail. A refused write ends the command at once, so a single
// request is on record and no comparison is printed that could be taken for success.
TEST_F(NvConsole, WriteThatTheDriverRefusesIsNotReadBack) {
  const ConsoleRun run = runConsole({"nv", "write", "176", "FAC12", "--text", "LINE:08", "--yes"});
  EXPECT_EQ(1, run.status);
  EXPECT_EQ("", run.out);
  EXPECT_EQ(
      "orvalex-console: nv write: item 176 FAC12 could not be written (the NV device did not open, or its "
      "driver "
      "refused the request)\n",
      run.err);
  EXPECT_EQ(Lines{kNvRefused}, log.lines()) << describe(log.lines());
  EXPECT_EQ(1u, requests().size());
  EXPECT_EQ(kImage, root.read(kNvDevicePath));
}

// The command line is correct apart from the missing --yes, so it gets a status of its own, 3, and
// not the 2 of a bad one. The refusal comes before the library is called: there is no log line and
// no request.
TEST_F(NvConsole, WriteWithoutYesIsRefusedAndTouchesNothing) {
  const ConsoleRun run = runConsole({"nv", "write", "208", "LOGCTL", "5a"});
  EXPECT_EQ(3, run.status);
  EXPECT_EQ("", run.out);
  EXPECT_EQ(
      "orvalex-console: nv write: NV items hold the handset's factory data, so a write must be confirmed: "
      "add "
      "--yes to write item 208 LOGCTL; nothing was written\n",
      run.err);
  EXPECT_EQ(Lines{}, log.lines()) << describe(log.lines());
  EXPECT_TRUE(requests().empty());
  EXPECT_EQ(kImage, root.read(kNvDevicePath));
}

// Nothing of a bad command line reaches the library: no log line, no NV
// request, no change of the image, no AT command (an unpowered modem would
// log its power check).
TEST_F(NvConsole, BadArgumentsExitTwoAndDoNothing) {
  // The number 4294967298 is 2^32 + 2. Cut to 32 bits it would be 2, an item that exists in the
  // image, so without the range check the console would read the wrong item and report success.
  const struct {
    Words args;
    std::string error;
    // Empty where no command was recognised; the hint then names the help of the console itself.
    std::string topic;
  } cases[] = {
      {{"nv", "read", "2", "TOOLONGN"}, "nv read: NAME \"TOOLONGN\" is longer than 7 characters", "nv read"},
      {{"nv", "read", "2", "SN", "105"}, "nv read: COUNT \"105\" is outside 0..104", "nv read"},
      {{"nv", "read", "12x", "SN"},
       "nv read: NUMBER \"12x\" is not a number (decimal, or hex after 0x)",
       "nv read"},
      {{"nv", "read", "4294967298", "SN"},
       "nv read: NUMBER \"4294967298\" does not fit in a 32-bit signed number",
       "nv read"},
      {{"nv", "write", "208", "LOGCTL", "5a0", "--yes"},
       "nv write: HEX \"5a0\" has an odd number of hex digits",
       "nv write"},
      {{"nv", "write", "208", "LOGCTL", "5g", "--yes"},
       "nv write: HEX \"5g\" holds \"g\", which is not a hex digit",
       "nv write"},
      {{"nv", "write", "2", "SN", "--text", std::string(105, 'x'), "--yes"},
       "nv write: 105 bytes are more than an item holds (104)",
       "nv write"},
      {{"nv", "write", "208", "LOGCTL", "--yes"},
       "nv write: missing the bytes: HEX or --text TEXT",
       "nv write"},
      {{"nv", "delete", "2"}, "nv: unknown operation \"delete\" (read or write)", "nv"},
      {{"at", ""}, "at: COMMAND is empty", "at"},
      {{"at", "AT\nATZ"}, "at: COMMAND \"AT\\nATZ\" holds a control character", "at"},
      {{"at", "AT", "--prefix"}, "at: --prefix needs a value", "at"},
      {{"tag", std::string(50, 't')},
       "tag: NAME \"" + std::string(50, 't') + "\" is longer than 49 characters",
       "tag"},
      {{"board", "now"}, "board: too many arguments: \"now\"", "board"},
      {{"flash"}, "unknown command \"flash\"", ""},
      {{}, "no command given", ""},
  };
  for (const auto& c : cases) {
    const ConsoleRun run = runConsole(c.args);
    EXPECT_EQ(2, run.status) << describe(c.args);
    EXPECT_EQ("", run.out) << describe(c.args);
    EXPECT_EQ(usageError(c.error, c.topic), run.err) << describe(c.args);
  }
  // The log and the record are not cleared between the rows, so these checks after the loop cover
  // all the runs together.
  EXPECT_EQ(Lines{}, log.lines()) << describe(log.lines());
  EXPECT_TRUE(requests().empty());
  EXPECT_EQ(kImage, root.read(kNvDevicePath));
}

// Help is printed to the output stream with status 0. The row with a complete and confirmed write
// shows the rule that matters most: with --help on the line, the item is not written.
TEST_F(Console, EveryCommandHasItsHelp) {
  const struct {
    Words args;
    std::string firstLine;
  } cases[] = {
      {{"--help"}, "usage: orvalex-console COMMAND ARGS..."},
      {{"at", "--help"}, "usage: orvalex-console at COMMAND [--prefix P | --no-prefix] [--lines]"},
      {{"nv", "-h"}, "usage: orvalex-console nv read NUMBER NAME [COUNT]"},
      {{"nv", "read", "--help"}, "usage: orvalex-console nv read NUMBER NAME [COUNT]"},
      {{"nv", "write", "208", "LOGCTL", "5a", "--yes", "--help"},
       "usage: orvalex-console nv write NUMBER NAME HEX --yes"},
      {{"tag", "--help"}, "usage: orvalex-console tag NAME"},
      {{"board", "--help"}, "usage: orvalex-console board"},
      {{"oem", "--help"}, "usage: orvalex-console oem read TYPE"},
      {{"oem", "read", "-h"}, "usage: orvalex-console oem read TYPE"},
      {{"input", "--help"}, "usage: orvalex-console input [NODE]"},
      {{"camera", "--help"}, "usage: orvalex-console camera [INDEX]"},
      {{"atlock", "--help"}, "usage: orvalex-console atlock state"},
  };
  // An item for that row to endanger; its image is compared again at the end.
  root.write(kNvDevicePath, "208 LOGCTL 01\n");
  for (const auto& c : cases) {
    const ConsoleRun run = runConsole(c.args);
    EXPECT_EQ(0, run.status) << describe(c.args);
    // Just the first line is compared, so the rest of a help text can change freely.
    EXPECT_EQ(c.firstLine, run.out.substr(0, run.out.find('\n'))) << describe(c.args);
    EXPECT_EQ("", run.err) << describe(c.args);
  }
  // The console's help names every exit status.
  const std::string help = runConsole({"--help"}).out;
  // The line break and the blanks around the number tie the match to the start of a row in the
  // list of statuses, so a digit elsewhere in the text does not count.
  for (const char* status : {"\n  0  ", "\n  1  ", "\n  2  ", "\n  3  ", "\n  4  "}) {
    EXPECT_NE(std::string::npos, help.find(status)) << status;
  }
  EXPECT_EQ(Lines{}, log.lines()) << describe(log.lines());
  EXPECT_EQ("208 LOGCTL 01\n", root.read(kNvDevicePath));
}

// The read-only commands for what the library does not export. None of them
// writes a file of the handset: the tree under the root is the same after.
TEST_F(Console, OemReadDumpsTheWholeRecordOrSaysWhyNot) {
  // The length of 5 keeps the zero byte and the ff behind it, so the dump has to show the whole
  // record and not stop at the zero.
  root.write("/dev/oeminfo/3", std::string("QX4\0\xff", 5));
  // An empty record is a record: reading it succeeds with 0 bytes, while a type without a file is
  // an error.
  root.write("/dev/oeminfo/7", "");
  const ConsoleRun found = runConsole({"oem", "read", "3"});
  EXPECT_EQ(0, found.status) << found.err;
  EXPECT_EQ("oem record 3: 5 bytes\n0000  51 58 34 00 ff                                   QX4..\n",
            found.out);
  EXPECT_EQ("", found.err);
  const ConsoleRun empty = runConsole({"oem", "read", "7"});
  EXPECT_EQ(0, empty.status) << empty.err;
  EXPECT_EQ("oem record 7: 0 bytes\n", empty.out);

  const struct {
    // Tells the simulated OEM library which call is to fail or which size to report. Record 3
    // stays in place, so those failures come from the control file alone.
    std::string control;  // .sim/oeminfo/control
    Words args;
    // Each message names the step that failed: opening the area, asking for the record, its size,
    // or reading it. The size of 2000000 is over the limit of 1048576, so it is reported as such
    // instead of being read.
    std::string error;
  } failures[] = {
      {"", {"oem", "read", "4"}, "there is no record of type 4 (oeminfo_get_info failed)"},
      {"fail oeminfo_read 3\n",
       {"oem", "read", "3"},
       "the record of type 3 could not be read (oeminfo_read failed)"},
      {"size 3 2000000\n",
       {"oem", "read", "3"},
       "the record of type 3 reports 2000000 bytes, outside 0..1048576"},
      {"fail oeminfo_init_device\n",
       {"oem", "read", "3"},
       "the OEM information area could not be opened (oeminfo_init_device failed)"},
  };
  for (const auto& c : failures) {
    // An empty text means no control file, so one from an earlier row has to go.
    if (c.control.empty()) {
      root.remove("/.sim/oeminfo/control");
    } else {
      root.write("/.sim/oeminfo/control", c.control);
    }
    const ConsoleRun run = runConsole(c.args);
    EXPECT_EQ(1, run.status) << describe(c.args);
    EXPECT_EQ("", run.out) << describe(c.args);
    EXPECT_EQ("orvalex-console: oem read: " + c.error + "\n", run.err) << describe(c.args);
  }
  EXPECT_EQ(std::string("QX4\0\xff", 5), root.read("/dev/oeminfo/3"));
  EXPECT_EQ(Lines{}, log.lines()) << describe(log.lines());
}

// Each device is asked for its name, keys and axes in turn, and each answer has its own line. A
// failure is reported on that line of the output stream and does not stop the rest.
TEST_F(Console, InputAsksEachDeviceWhatTheLibraryAsks) {
  // The name holds quotes and ends in a backslash, the two characters that need care in a quoted
  // text; both come out with a backslash before them.
  root.write("/dev/input/event0", "name Velmor \"QX4\" touch\\\nkey 330\nabs 0 1 53\n");
  // The name query alone fails, so the lines for keys and axes must still appear.
  root.write("/dev/input/event1", "key 0 767\nabs 63\nfail name\n");
  root.write("/dev/input/event2", "name " + std::string(45, 'n') + "\n");
  root.write("/dev/input/event3", "name pad\n");
  root.write("/.sim/open-fail/dev/input/event3", "always");
  // A folder among the devices is listed as one and is not opened as a device.
  fs::create_directories(root.hostPath("/dev/input/by-path"));
  const std::string event0 =
      "/dev/input/event0 name \"Velmor \\\"QX4\\\" touch\\\\\"\n"
      "/dev/input/event0 key 330\n"
      "/dev/input/event0 abs 0 1 53\n";
  // Keyed by file name, because the order of the scan is not known in advance.
  const std::map<std::string, std::string> lines = {
      {"event0", event0},
      {"event1",
       "/dev/input/event1 name failed: errno 5 (Input/output error)\n"
       "/dev/input/event1 key 0 767\n"
       "/dev/input/event1 abs 63\n"},
      // A name of 40 bytes or more fills the answer with no zero byte.
      {"event2", "/dev/input/event2 name \"" + std::string(40, 'n') +
                     "\"\n/dev/input/event2 key\n/dev/input/event2 abs\n"},
      {"event3", "/dev/input/event3 open failed: errno 5 (Input/output error)\n"},
      {"by-path", "/dev/input/by-path folder\n"},
  };

  const ConsoleRun one = runConsole({"input", "/dev/input/event0"});
  EXPECT_EQ(0, one.status) << one.err;
  EXPECT_EQ(event0, one.out);

  // The scan answers in the folder's own order, as the library's does.
  std::string scanned;
  // The order of a folder's entries is not defined, so the expected text is put together in the
  // order that this scan meets them. An entry without a line in the map makes at() throw.
  for (const auto& entry : fs::directory_iterator(root.hostPath("/dev/input"))) {
    scanned += lines.at(entry.path().filename().string());
  }
  const ConsoleRun all = runConsole({"input"});
  // One failed device is enough for status 1, even though the others answered.
  EXPECT_EQ(1, all.status) << "a device that did not open or answer";
  EXPECT_EQ(scanned, all.out);
  EXPECT_EQ("", all.err);

  // With the folder gone the scan itself fails, which is reported in the same form as a device
  // that did not open.
  fs::remove_all(root.hostPath("/dev/input"));
  const ConsoleRun none = runConsole({"input"});
  EXPECT_EQ(1, none.status);
  EXPECT_EQ("/dev/input open failed: errno 2 (No such file or directory)\n", none.out);
  EXPECT_EQ(Lines{}, log.lines()) << describe(log.lines());
}

TEST_F(Console, CameraPrintsEachSensorName) {
  // 40 characters are stored and 36 are expected back, so a name that fills the whole answer has
  // to be printed without relying on a zero byte at its end.
  root.write("/dev/msm_camera/msm_camera0", "sensor " + std::string(40, 's') + "\n");
  root.write("/dev/msm_camera/msm_camera1", "sensor front\nfail ioctl\n");
  const ConsoleRun both = runConsole({"camera"});
  // The first camera answered, but the second did not, and one failure decides the status.
  EXPECT_EQ(1, both.status);
  EXPECT_EQ("/dev/msm_camera/msm_camera0 sensor \"" + std::string(36, 's') +
                "\"\n/dev/msm_camera/msm_camera1 sensor failed: errno 5 (Input/output error)\n",
            both.out);

  root.write("/dev/msm_camera/msm_camera1", "sensor vlx2m_qx4_front\n");
  const ConsoleRun front = runConsole({"camera", "1"});
  EXPECT_EQ(0, front.status) << front.err;
  EXPECT_EQ("/dev/msm_camera/msm_camera1 sensor \"vlx2m_qx4_front\"\n", front.out);

  root.remove("/dev/msm_camera/msm_camera0");
  const ConsoleRun missing = runConsole({"camera", "0"});
  EXPECT_EQ(1, missing.status);
  EXPECT_EQ("/dev/msm_camera/msm_camera0 open failed: errno 2 (No such file or directory)\n", missing.out);
  // An index outside 0..1 is a bad argument, hence 2; a camera whose device is missing gives 1.
  EXPECT_EQ(2, runConsole({"camera", "2"}).status);
  EXPECT_EQ(Lines{}, log.lines()) << describe(log.lines());
}

// A value of 0 or more is an answer and exits with 0, even when, like 7, it has no word of its
// own. A negative value means that the state cannot be read and exits with 1. In the last row the
// control file's -5 wins over the stored 1.
TEST_F(Console, AtLockStateIsTheLockLibrarysAnswer) {
  const struct {
    std::string state;    // data/atlock/state; empty for none
    std::string control;  // .sim/atlock/control; empty for none
    int status;
    std::string out;
  } cases[] = {
      {"1\n", "", 0, "atlock state: 1 locked\n"},
      {"0\n", "", 0, "atlock state: 0 open\n"},
      {"7\n", "", 0, "atlock state: 7\n"},
      {"", "", 1, "atlock state: -1 cannot be read\n"},
      {"1\n", "state -5\n", 1, "atlock state: -5 cannot be read\n"},
  };
  for (const auto& c : cases) {
    // Both files are removed first, because an empty field in a row stands for a file that does
    // not exist.
    root.remove("/data/atlock/state");
    root.remove("/.sim/atlock/control");
    if (!c.state.empty()) root.write("/data/atlock/state", c.state);
    if (!c.control.empty()) root.write("/.sim/atlock/control", c.control);
    const ConsoleRun run = runConsole({"atlock", "state"});
    EXPECT_EQ(c.status, run.status) << c.out;
    EXPECT_EQ(c.out, run.out);
    // Even the failed states are told on the output stream, so the error stream stays empty.
    EXPECT_EQ("", run.err);
  }
}

#if __has_include("orvalex/identity.h")

TEST_F(Console, TagPrintsTheApplicationInformationValue) {
  // A tag's name stands on a line with a colon and its value on the next line. FLASH_ID comes
  // last, so it has a name but no value.
  root.write("/proc/app_info", "hw_version:\nQX4R7120M_VB\nFLASH_ID:\n");
  const ConsoleRun found = runConsole({"tag", "hw_version"});
  EXPECT_EQ(0, found.status) << found.err;
  EXPECT_EQ("QX4R7120M_VB\n", found.out);
  EXPECT_EQ("", found.err);

  // The tag's line is the last: no line follows with its value.
  const ConsoleRun missing = runConsole({"tag", "FLASH_ID"});
  EXPECT_EQ(1, missing.status);
  EXPECT_EQ("", missing.out);
  EXPECT_EQ("orvalex-console: tag: the application information holds no value for \"FLASH_ID\"\n",
            missing.err);

  // A missing file ends with the same status as a missing value.
  root.remove("/proc/app_info");
  EXPECT_EQ(1, runConsole({"tag", "hw_version"}).status);
  EXPECT_EQ(Lines{}, log.lines()) << describe(log.lines());
}

TEST_F(Console, BoardPrintsTheBoardIdLine) {
  // The second line must not be printed: the answer is the first line alone.
  root.write("/sys/kernel/debug/boardid/id", "board id: 0x213\nsecond line\n");
  const ConsoleRun found = runConsole({"board"});
  EXPECT_EQ(0, found.status) << found.err;
  EXPECT_EQ("board id: 0x213\n", found.out);
  EXPECT_EQ("", found.err);

  // The file can be opened but holds no line, which counts as a failure and not as an empty board
  // id.
  root.write("/sys/kernel/debug/boardid/id", "");
  const ConsoleRun empty = runConsole({"board"});
  EXPECT_EQ(1, empty.status);
  EXPECT_EQ("", empty.out);
  EXPECT_EQ("orvalex-console: board: the board-id line could not be read\n", empty.err);
  EXPECT_EQ(Lines{}, log.lines()) << describe(log.lines());
}

#endif

}  // namespace
}  // namespace orvalex::testing
