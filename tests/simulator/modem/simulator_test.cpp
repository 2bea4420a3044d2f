// SPDX-License-Identifier: Apache-2.0
// The modem simulator: its state file and flags, the commands it answers,
// its fault rules, its record, and how it starts and stops. A channel of
// the AT stand-in is the client.

#include <atchannel.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "host/file/host_file.h"
#include "tests/support/modem_sim.h"
#include "tests/support/own_terminal.h"
#include "tests/support/test_support.h"

namespace orvalex::testing {
namespace {

namespace fs = std::filesystem;

// Runs the simulator as a process of its own and checks it from outside: by exit status and
// output, by the files it leaves under a temporary device root, and by its answers on the terminal
// behind /dev/xmd-tty6. Tests on the Simulator fixture call serve(), which starts the process,
// opens the link as the AT channel and shakes hands; only then can ask(), linesOf() and finalOf()
// send commands, all over that one channel. Command line tests use runModemSim() and compare its
// status and text. The shared mode tests add RunHold, whose lock on the users file decides how
// long a simulator started with --shared may live.
struct Answer {
  int result;
  int success;
  std::vector<std::string> lines;
};

// Every line of the answer (the numeric call keeps them all).
Answer ask(const std::string& command) {
  ATResponse* response = nullptr;
  // The command is sent while this initializer runs, and its return code becomes the result.
  // Success 0 and no lines stand unless a response came back, so a timeout leaves both as they are
  // here.
  Answer answer{at_send_command_numeric(command.c_str(), &response), 0, {}};
  if (response != nullptr) {
    answer.success = response->success;
    for (const ATLine* line = response->p_intermediates; line != nullptr; line = line->p_next) {
      // Copied into a string of its own, because at_response_free() below releases the list.
      answer.lines.push_back(line->line);
    }
  }
  at_response_free(response);
  return answer;
}

// Drops the result and the success flag, so a failed command looks like one that answered with no
// lines. Use ask() where the difference matters.
std::vector<std::string> linesOf(const std::string& command) { return ask(command).lines; }

std::string finalOf(const std::string& command) {
  ATResponse* response = nullptr;
  // The response is read only when the send did not fail; a negative return gives "(none)"
  // instead. The final line is copied before the response is freed.
  std::string final = at_send_command(command.c_str(), &response) < 0 ? "(none)" : response->finalResponse;
  at_response_free(response);
  return final;
}

// Lists folders, files and links alike, as paths without a leading slash, such as "dev/xmd-tty6".
// Links to folders are listed but not entered. A set makes two snapshots comparable whatever order
// the folders are read in.
std::set<std::string> treeOf(const std::string& root) {
  std::set<std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    entries.insert(entry.path().lexically_relative(root).string());
  }
  return entries;
}

class Simulator : public ::testing::Test {
 protected:
  // Set before each test body and unset in TearDown, so that the value does not leak into other
  // tests of this process.
  void SetUp() override { setenv("ORVALEX_AT_TIMEOUT_MS", "400", 1); }
  void TearDown() override {
    at_close();
    unsetenv("ORVALEX_AT_TIMEOUT_MS");
  }

  void serve(const std::vector<std::string>& args = {}) {
    // The link has to be in place when this constructor returns, since the next line opens it
    // without waiting.
    sim = std::make_unique<ModemSim>(root.path(), args);
    ASSERT_EQ(0, at_open(::open(root.hostPath("/dev/xmd-tty6").c_str(), O_RDWR), nullptr));
    ASSERT_EQ(0, at_handshake());
    // The handshake sends commands too. Clearing the record here lets a test count its own alone,
    // as the one that expects exactly three does.
    sim->clearRecord();
  }

  // Declared before sim, so it is destroyed after it: the folder outlives the object that runs a
  // simulator in it.
  TempDeviceRoot root;
  std::unique_ptr<ModemSim> sim;
};

TEST(SimulatorInvocation, HelpDescribesTheOptions) {
  for (const char* help : {"--help", "-h"}) {
    const SimRun run = runModemSim({help});
    EXPECT_EQ(0, run.status) << help << ": " << run.output;
    // Looked up one by one as substrings, so the help text may be reworded or reordered as long as
    // each option is still named.
    for (const char* option : {"usage: orvalex-modem-sim", "--root", "--state", "--set", "--faults", "--fail",
                               "--record", "--exit-with-parent"}) {
      EXPECT_NE(std::string::npos, run.output.find(option)) << help << ": " << option;
    }
  }
}

// A root that is missing or no simulated handset is refused by name, and
// nothing is made in it.
TEST(SimulatorInvocation, ServesOnlyASimulatedHandset) {
  TempDeviceRoot plain;
  const std::string missing = plain.path() + "/missing";
  // The last case has an escape byte in its path. The message must show it as the four characters
  // \x1b, so that a terminal printing the message does not act on it.
  const struct {
    std::string root;
    std::string output;
  } cases[] = {
      {missing, "orvalex-modem-sim: the device root " + missing + " is no folder (see --help)\n"},
      {plain.path(), "orvalex-modem-sim: the device root " + plain.path() +
                         " is no simulated handset (it has no .sim folder; scripts/make-handset.sh DIR makes one)"
                         " (see --help)\n"},
      {plain.path() + "/\x1b[2J", "orvalex-modem-sim: the device root " + plain.path() +
                                       "/\\x1b[2J is no folder (see --help)\n"},
  };
  for (const auto& c : cases) {
    const SimRun run = runModemSim({"--root", c.root});
    EXPECT_EQ(2, run.status) << run.output;
    EXPECT_EQ(c.output, run.output);
  }
  EXPECT_TRUE(fs::is_empty(plain.path())) << "the simulator made files in a folder that is no handset";
}

TEST(SimulatorInvocation, RefusesWhatItCannotServe) {
  TempDeviceRoot root;
  // Makes the root a simulated handset, so that the cases with a root fail for their own reason
  // and not for a missing .sim folder.
  fs::create_directories(root.hostPath("/.sim"));
  // Keeps the environment from supplying a root to the first case, whose command line is empty.
  unsetenv("ORVALEX_DEVICE_ROOT");
  const struct {
    std::vector<std::string> args;
    // Status 2 is for a command line that is itself malformed, such as an unknown option or a
    // --fail rule with a bad action. Status 1 is for one that reads well but cannot be carried
    // out, such as ftxon=2 or a state file that is not there.
    int status;
  } cases[] = {
      {{}, 2},  // no root
      {{"--root", root.path(), "--bogus"}, 2},
      {{"--root", root.path(), "--fail", "AT+X explode"}, 2},
      {{"--root", root.path(), "--fail", "AT+X flood"}, 2},
      {{"--root", root.path(), "--fail", "AT+X noecho 1"}, 2},
      {{"--root", root.path(), "--set", "nosuchitem=1"}, 1},
      {{"--root", root.path(), "--set", "ftxon=2"}, 1},
      {{"--root", root.path(), "--set", "fchan=1,2"}, 1},
      {{"--root", root.path(), "--state", root.path() + "/missing.state"}, 1},
  };
  for (const auto& c : cases) {
    const SimRun run = runModemSim(c.args);
    EXPECT_EQ(c.status, run.status) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("orvalex-modem-sim: ")) << run.output;
  }
  // The cases share one root, so this one check after the loop covers them all: no refusal left a
  // modem link.
  EXPECT_FALSE(fs::exists(root.hostPath("/dev/xmd-tty6")));
}

// Each bad command line has its own message and exit status 2; a record
// that cannot be written stops the simulator before it serves.
TEST(SimulatorInvocation, SaysWhatIsWrongWithItsCommandLine) {
  TempDeviceRoot root;
  fs::create_directories(root.hostPath("/.sim"));
  const struct {
    std::vector<std::string> args;
    int status;
    // The whole output, compared for equality, so nothing may be printed besides this message.
    // Note that "--bogus=1" is reported by the option's name alone, without its value.
    std::string output;
  } cases[] = {
      {{"--root", root.path(), "--bogus=1"}, 2, "orvalex-modem-sim: unknown option '--bogus' (see --help)\n"},
      {{"--root"}, 2, "orvalex-modem-sim: --root needs a value (see --help)\n"},
      {{"--root", root.path(), "--set", "echo"}, 2, "orvalex-modem-sim: --set needs KEY=VALUE (see --help)\n"},
      {{"--root", root.path(), "extra"}, 2, "orvalex-modem-sim: unexpected argument 'extra' (see --help)\n"},
      {{"--root", root.path(), "--shared", "--exit-with-parent"},
       2,
       "orvalex-modem-sim: --shared and --exit-with-parent exclude each other (see --help)\n"},
      {{"--root", root.path(), "--record", root.path() + "/no/such/folder/record"},
       1,
       "orvalex-modem-sim: cannot write the record " + root.path() +
           "/no/such/folder/record: No such file or directory\n"},
  };
  for (const auto& c : cases) {
    const SimRun run = runModemSim(c.args);
    EXPECT_EQ(c.status, run.status) << run.output;
    EXPECT_EQ(c.output, run.output);
  }
  EXPECT_FALSE(fs::exists(root.hostPath("/dev/xmd-tty6")));
}

TEST_F(Simulator, AnswersFromTheStateFileWithFlagsOnTop) {
  // Covers the file's syntax: a comment line, blanks around the equals sign, quotes kept as part
  // of a value, and \s for a space that would otherwise be hard to see at the end of a value.
  root.write("/.sim/modem.state",
             "# a transmitter test in progress\n"
             "ftxon = 1\n"
             "fchan = 0,3,1412\n"
             "simless = 0\n"
             "cgclass = CG\n"
             "xlock = +XLOCK: \"PN\",1,0\n"
             "xgendata = +XGENDATA: \"V2\\s\"\n");
  // The file says simless = 0 and the flag says 1; the answer ^SIMLESS:1 below shows that the flag
  // wins.
  serve({"--set", "simless=1"});
  EXPECT_EQ(std::vector<std::string>{"^FTXON:1"}, linesOf("AT^FTXON?"));
  EXPECT_EQ(std::vector<std::string>{"^FCHAN:0,3,1412"}, linesOf("AT^FCHAN?"));
  EXPECT_EQ(std::vector<std::string>{"^SIMLESS:1"}, linesOf("AT^SIMLESS?"));
  EXPECT_EQ(std::vector<std::string>{"+CGCLASS: \"CG\""}, linesOf("AT+CGCLASS?"));
  // The xlock item has no query of its own here: its text comes as the second line of the answer
  // to AT+XSIMSTATE?.
  EXPECT_EQ((std::vector<std::string>{"+XSIMSTATE: 1,5,0,0", "+XLOCK: \"PN\",1,0"}),
            linesOf("AT+XSIMSTATE?"));
  // The \s of the file has become a real space before the closing quote. The command is sent in
  // lower case and is still recognised.
  EXPECT_EQ(std::vector<std::string>{"+XGENDATA: \"V2 \""}, linesOf("at+xgendata"));
}

TEST_F(Simulator, SetCommandsChangeWhatTheQueriesAnswer) {
  serve();
  // All cases run against one simulator, so each set command must replace whatever stood before.
  // AT+CGCLASS takes its value bare or quoted and answers it quoted either way; at+xsio=11 shows
  // that a lower case set reaches the item the upper case query reads.
  const struct {
    const char* set;
    const char* query;
    const char* answer;
  } cases[] = {
      {"AT^TMODE=1", "AT^TMODE?", "^TMODE:1"},
      {"AT^FCHAN=3,6,62", "AT^FCHAN?", "^FCHAN:3,6,62"},
      {"AT^FDAC=33", "AT^FDAC?", "^FDAC:33"},
      {"AT^FTXON=1", "AT^FTXON?", "^FTXON:1"},
      {"AT^SIMLESS=1", "AT^SIMLESS?", "^SIMLESS:1"},
      {"AT+CGCLASS=CC", "AT+CGCLASS?", "+CGCLASS: \"CC\""},
      {"AT+CGCLASS=\"A\"", "AT+CGCLASS?", "+CGCLASS: \"A\""},
      {"AT+TRACE=1", "AT+TRACE?", "+TRACE: 1"},
      {"at+xsio=11", "AT+XSIO?", "+XSIO: 11"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ("OK", finalOf(c.set)) << c.set;
    EXPECT_EQ(std::vector<std::string>{c.answer}, linesOf(c.query)) << c.set;
  }
}

TEST_F(Simulator, RefusesValuesAndCommandsItDoesNotKnow) {
  serve();
  // In order: a value out of range, two fields where three are needed, an unknown class, a value
  // that is no number, a name with neither = nor ?, two unknown commands, and a report item asked
  // without its question mark.
  for (const char* command : {"AT^FTXON=2", "AT^FCHAN=1,2", "AT+CGCLASS=Z", "AT^FDAC=x", "AT^FTXON",
                              "AT+XNOSUCH?", "ATX9", "AT+XCELLINFO"}) {
    EXPECT_EQ("ERROR", finalOf(command)) << command;
  }
  // The refused AT^FTXON=2 must leave the stored value alone, so the query still gives the initial
  // 0.
  EXPECT_EQ(std::vector<std::string>{"^FTXON:0"}, linesOf("AT^FTXON?"));
}

TEST_F(Simulator, AnEmptyReportItemAnswersWithoutALine) {
  serve({"--set", "xcellinfo="});
  // Uses ask() because linesOf() gives an empty list for a failure as well; only the success flag
  // shows that an empty item is answered and not refused.
  const Answer answer = ask("AT+XCELLINFO?");
  EXPECT_EQ(1, answer.success);
  EXPECT_TRUE(answer.lines.empty());
}

TEST_F(Simulator, FaultRulesReplaceTheAnswer) {
  // These rules rank below the fault file. AT+XSIO=1 fits both the file's rule and the wildcard
  // here, and gets the file's ERROR; AT+XSIO=11 does not fit the file's rule, which must match the
  // whole command, and falls through to cme 100. The lower case pattern matches upper case
  // commands.
  serve({"--fail", "AT^FTXON=1 ok", "--fail", "at+xsio=* cme 100"});
  // Rules are a pattern and an action. In a reply the two characters \n split the text, so
  // AT^SIMLESS? gets two lines.
  sim->setFaults(
      "# the fault file comes first\n"
      "AT^FTXON? error\n"
      "AT^SIMLESS? reply ^SIMLESS:7\\nextra\n"
      "AT+CGCLASS? cms 321\n"
      "AT+TRACE? silent\n"
      "AT+XSIO=1 error\n");
  EXPECT_EQ("ERROR", finalOf("AT^FTXON?"));
  EXPECT_EQ((std::vector<std::string>{"^SIMLESS:7", "extra"}), linesOf("AT^SIMLESS?"));
  EXPECT_EQ("+CMS ERROR: 321", finalOf("AT+CGCLASS?"));
  // The silent action sends nothing at all, not even a final line, so the client's own timeout
  // ends the wait.
  EXPECT_EQ(AT_ERROR_TIMEOUT, ask("AT+TRACE?").result);
  EXPECT_EQ("ERROR", finalOf("AT+XSIO=1"));
  EXPECT_EQ("+CME ERROR: 100", finalOf("AT+XSIO=11"));
  // A faulted command is not carried out.
  const Answer set = ask("AT^FTXON=1");
  EXPECT_EQ(1, set.success);
  // Removes the file's error rule for AT^FTXON?, which would hide the stored value. The --fail
  // rule remains but matches only the set command, so the query shows that the value is still 0
  // although the set was answered with success.
  sim->setFaults("");
  EXPECT_EQ(std::vector<std::string>{"^FTXON:0"}, linesOf("AT^FTXON?"));
}

TEST_F(Simulator, ReadsTheFaultFileBeforeEveryCommand) {
  serve();
  EXPECT_EQ("OK", finalOf("AT"));
  sim->setFaults("* cme 3\n");
  EXPECT_EQ("+CME ERROR: 3", finalOf("AT"));
  // A line that is no rule is reported and passed over, and the rules after it still hold: "AT
  // error" takes effect, and the complaint is looked for in the output at the end.
  sim->setFaults("not a rule\nAT error\n");
  EXPECT_EQ("ERROR", finalOf("AT"));
  sim->setFaults("");
  EXPECT_EQ("OK", finalOf("AT"));
  EXPECT_NE(std::string::npos, sim->output().find("unknown action")) << sim->output();
}

TEST_F(Simulator, TheHandsetsOwnFaultFileHoldsUnlessAnotherIsNamed) {
  root.write("/.sim/modem.faults", "AT^FCHAN? reply ^FCHAN:\\s3,6,62\n");
  serve({"--faults="});  // a later --faults wins; an empty one names no file
  EXPECT_EQ(std::vector<std::string>{"^FCHAN: 3,6,62"}, linesOf("AT^FCHAN?"));
  root.write("/.sim/modem.faults", "AT^FCHAN? error\n");
  EXPECT_EQ("ERROR", finalOf("AT^FCHAN?")) << "read again before every command";
  at_close();
  // Must come before serve(). Its assignment constructs the new simulator before it destroys the
  // old one, and a root that a live simulator still serves is refused.
  sim.reset();

  serve();  // names a fault file of its own: the handset's is not read
  EXPECT_EQ(std::vector<std::string>{"^FCHAN:0,0,9750"}, linesOf("AT^FCHAN?"));
}

TEST_F(Simulator, RecordsEveryCommandWithTheTimeItArrived) {
  serve();
  for (const char* command : {"AT", "AT^FTXON?", "at+xgendata"}) ask(command);
  const std::vector<ReceivedCommand> received = sim->received();
  ASSERT_EQ(3u, received.size());
  EXPECT_EQ("AT", received[0].command);
  EXPECT_EQ("AT^FTXON?", received[1].command);
  // The record keeps the command as it was sent, lower case included.
  EXPECT_EQ("at+xgendata", received[2].command);
  // Less or equal, not less: two commands may arrive within the clock's resolution.
  EXPECT_LE(received[0].seconds, received[1].seconds);
  EXPECT_LE(received[1].seconds, received[2].seconds);
}

TEST_F(Simulator, WritesOnlyItsLinkAndItsRecordAndRemovesThemOnSigterm) {
  root.write("/.sim/modem.state", "ftxon = 1\n");
  root.write("/dev/nve0", "kept\n");
  // Taken after the state and the node are written and before the simulator starts, so any
  // difference later is the simulator's doing.
  const std::set<std::string> before = treeOf(root.path());
  sim = std::make_unique<ModemSim>(root.path());
  std::set<std::string> serving = before;
  serving.insert({"dev/xmd-tty6", ".sim/modem", ".sim/modem/serving", ".sim/modem/starting"});
  EXPECT_EQ(serving, treeOf(root.path()));
  const std::string slave = fs::read_symlink(root.hostPath("/dev/xmd-tty6")).string();
  // The record is the process id, a space, the terminal's path and a newline. A simulator started
  // with --shared adds the word shared at the end, which this one must not have.
  EXPECT_EQ(std::to_string(sim->pid()) + " " + slave + "\n", root.read("/.sim/modem/serving"));
  EXPECT_EQ(0, sim->stop());
  // The start lock stays, as an empty file.
  std::set<std::string> after = before;
  after.insert({".sim/modem", ".sim/modem/starting"});
  EXPECT_EQ(after, treeOf(root.path()));
  // Serving must not write the state back: the file keeps its exact bytes.
  EXPECT_EQ("ftxon = 1\n", root.read("/.sim/modem.state"));
}

// The simulator's own files are the root's: a .sim that links out of the
// root holds none of them, and the simulator does not serve.
TEST(SimulatorInvocation, WritesNothingThroughASimFolderLinkedOutside) {
  TempDeviceRoot root;
  TempDeviceRoot outside;
  fs::create_symlink(outside.path(), root.hostPath("/.sim"));
  const SimRun run = runModemSim({"--root", root.path()});
  EXPECT_EQ(1, run.status) << run.output;
  EXPECT_EQ("orvalex-modem-sim: cannot read " + root.path() + "/.sim/modem.state: a link out of the root\n",
            run.output);
  EXPECT_TRUE(fs::is_empty(outside.path()));
  EXPECT_FALSE(fs::exists(root.hostPath("/dev/xmd-tty6")));
}

TEST_F(Simulator, ASecondSimulatorOnALiveRootIsRefused) {
  serve();
  // Kept to show, after the refusal, that the second process did not point the link at a terminal
  // of its own.
  const std::string slave = fs::read_symlink(root.hostPath("/dev/xmd-tty6")).string();
  const SimRun second = runModemSim({"--root", root.path()});
  EXPECT_EQ(1, second.status);
  EXPECT_EQ("orvalex-modem-sim: " + root.path() + "/dev/xmd-tty6 is served already by a live simulator (pid " +
                std::to_string(sim->pid()) + ", " + slave + ")\n",
            second.output);
  EXPECT_EQ(slave, fs::read_symlink(root.hostPath("/dev/xmd-tty6")).string());
  EXPECT_EQ("OK", finalOf("AT")) << "the first one serves on";
}

TEST_F(Simulator, ReplacesALinkThatAnEarlierRunLeftBehind) {
  fs::create_directories(root.hostPath("/dev"));
  // A dangling link: its target does not exist, and no serving record names a live owner.
  fs::create_symlink("/dev/pts/nosuch", root.hostPath("/dev/xmd-tty6"));
  serve();
  EXPECT_EQ("OK", finalOf("AT"));
}

// A run's hold on its handset's modem: a shared lock of
// ROOT/.sim/modem/users, as scripts/orvalex takes it for a run's length.
class RunHold {
 public:
  explicit RunHold(const TempDeviceRoot& root) {
    // A run may take its hold before any simulator has been started on the root, so the folder and
    // the lock file are made here if they are not there yet.
    fs::create_directories(root.hostPath("/.sim/modem"));
    // O_CLOEXEC matters: an flock belongs to the open file description, so a simulator started
    // with an inherited copy would keep the lock alive after this object is gone, and the root
    // would never look unused.
    users_.reset(::open(root.hostPath("/.sim/modem/users").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    // A shared lock, so that several runs can hold the root together. A constructor cannot use the
    // ASSERT macros, hence the exception.
    if (!users_.ok() || flock(users_.get(), LOCK_SH) != 0) throw std::runtime_error("cannot hold the users lock");
  }

 private:
  android::base::unique_fd users_;
};

// Call it only while the link is there; reading a link that is missing throws.
std::string servingLine(const TempDeviceRoot& root) {
  return "orvalex-modem-sim: serving " + root.hostPath("/dev/xmd-tty6") + " on " +
         fs::read_symlink(root.hostPath("/dev/xmd-tty6")).string() + "\n";
}

// Polls every 20 ms and returns false as soon as the link is gone, so the limit is only the
// longest wait. A true answer takes the whole limit: it says the link was still there at the end.
// If there is no link at the start, the answer is false at once.
bool servedWithin(const TempDeviceRoot& root, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (fs::is_symlink(root.hostPath("/dev/xmd-tty6")) && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return fs::is_symlink(root.hostPath("/dev/xmd-tty6"));
}

TEST(SharedSimulator, ServesEveryRunThatHoldsTheRootAndStopsAfterTheLast) {
  TempDeviceRoot root;
  // Taken before the start, because a shared simulator that finds no hold on the root stops by
  // itself.
  auto first = std::make_unique<RunHold>(root);
  const SimRun started = runModemSim({"--root", root.path(), "--shared"});
  ASSERT_EQ(0, started.status) << started.output;
  EXPECT_EQ(servingLine(root), started.output);
  const std::string record = root.read("/.sim/modem/serving");
  EXPECT_NE(std::string::npos, record.find(" shared\n")) << record;

  // A second run finds it serving, and starts none.
  auto second = std::make_unique<RunHold>(root);
  const SimRun found = runModemSim({"--root", root.path(), "--shared"});
  EXPECT_EQ(0, found.status);
  // The message names the terminal behind the link, so equal output means that the second start
  // found the same one.
  EXPECT_EQ(started.output, found.output);
  EXPECT_EQ(record, root.read("/.sim/modem/serving"));

  setenv("ORVALEX_AT_TIMEOUT_MS", "400", 1);
  ASSERT_EQ(0, at_open(::open(root.hostPath("/dev/xmd-tty6").c_str(), O_RDWR), nullptr));
  EXPECT_EQ(0, at_handshake());
  at_close();
  unsetenv("ORVALEX_AT_TIMEOUT_MS");

  // While any run holds the root, nothing stops it.
  first.reset();
  EXPECT_EQ(0, runModemSim({"--root", root.path(), "--stop-if-unused"}).status);
  EXPECT_TRUE(fs::is_symlink(root.hostPath("/dev/xmd-tty6")));
  second.reset();
  const SimRun stopped = runModemSim({"--root", root.path(), "--stop-if-unused"});
  EXPECT_EQ(0, stopped.status) << stopped.output;
  EXPECT_FALSE(fs::is_symlink(root.hostPath("/dev/xmd-tty6"))) << "it had stopped when the stop returned";
  EXPECT_FALSE(fs::exists(root.hostPath("/.sim/modem/serving")));
}

TEST(SharedSimulator, StopsOnItsOwnOnceNoRunHoldsTheRoot) {
  TempDeviceRoot root;
  auto run = std::make_unique<RunHold>(root);
  ASSERT_EQ(0, runModemSim({"--root", root.path(), "--shared"}).status);
  // Always takes the full 600 ms, time enough for a simulator that ignored the lock to stop.
  EXPECT_TRUE(servedWithin(root, std::chrono::milliseconds(600))) << "it stopped while a run held the root";
  run.reset();  // a run that was killed
  // No stop command is given here. The simulator has to notice by itself that the lock is free,
  // and the wait ends when its link goes.
  EXPECT_FALSE(servedWithin(root, std::chrono::seconds(10)));
}

TEST(SharedSimulator, TakesOverAStaleLinkAndLeavesAHandStartedSimulatorAlone) {
  TempDeviceRoot root;
  {
    ModemSim killed(root.path());
    // A killed process cannot remove its link, so the shared start below meets one whose owner is
    // dead.
    killed.kill();
  }
  auto run = std::make_unique<RunHold>(root);
  ASSERT_EQ(0, runModemSim({"--root", root.path(), "--shared"}).status);
  EXPECT_NE(std::string::npos, root.read("/.sim/modem/serving").find(" shared\n"));
  run.reset();
  EXPECT_EQ(0, runModemSim({"--root", root.path(), "--stop-if-unused"}).status);
  EXPECT_FALSE(fs::is_symlink(root.hostPath("/dev/xmd-tty6")));

  // One started by hand serves the runs too, and outlives them.
  ModemSim hand(root.path());
  const std::string slave = fs::read_symlink(root.hostPath("/dev/xmd-tty6")).string();
  run = std::make_unique<RunHold>(root);
  const SimRun shared = runModemSim({"--root", root.path(), "--shared"});
  EXPECT_EQ(0, shared.status);
  EXPECT_EQ(servingLine(root), shared.output);
  run.reset();
  // The stop ends with status 0 but spares this simulator, although no run holds the root any
  // more: its record lacks the word shared.
  EXPECT_EQ(0, runModemSim({"--root", root.path(), "--stop-if-unused"}).status);
  EXPECT_EQ(slave, fs::read_symlink(root.hostPath("/dev/xmd-tty6")).string()) << "the runs stopped it";
  EXPECT_EQ(0, hand.stop());
}

// A shared simulator stops once no run holds the users lock; one that
// cannot open that lock would serve for ever, so it does not serve at all.
TEST(SharedSimulator, DoesNotServeWithoutItsUsersLock) {
  TempDeviceRoot root;
  // Opening a folder for writing fails for every user, root included, which a file without write
  // permission would not ensure.
  fs::create_directories(root.hostPath("/.sim/modem/users"));  // a folder in its place
  const SimRun run = runModemSim({"--root", root.path(), "--shared"});
  EXPECT_EQ(1, run.status) << run.output;
  EXPECT_NE(std::string::npos, run.output.find("orvalex-modem-sim: cannot open " + root.path() + "/.sim/modem/users"))
      << run.output;
  EXPECT_FALSE(fs::is_symlink(root.hostPath("/dev/xmd-tty6")));
  EXPECT_FALSE(servedWithin(root, std::chrono::milliseconds(300)));
}

// A process that is no simulator and holds the serving record's lock, its
// record naming someone else's terminal, is no live simulator: no run links
// the modem to that terminal, and the stop signals nothing.
TEST(SharedSimulator, AStrangerHoldingTheServingLockIsNeitherFollowedNorSignalled) {
  TempDeviceRoot root;
  OwnTerminal other("");
  fs::create_directories(root.hostPath("/.sim/modem"));
  // The child sends one byte once it holds the lock, so the parent cannot run the simulator too
  // early.
  int ready[2];
  ASSERT_EQ(0, pipe(ready));
  const pid_t stranger = fork();
  ASSERT_GE(stranger, 0);
  // The child leaves only through _exit(), so it never returns into the test framework or runs the
  // parent's clean-up.
  if (stranger == 0) {
    const int record = ::open(root.hostPath("/.sim/modem/serving").c_str(), O_RDWR | O_CREAT, 0644);
    const std::string text = std::to_string(getpid()) + " " + other.slave() + " shared\n";
    // An fcntl lock belongs to a process and is not inherited over fork, so the child has to take
    // it itself. Start and length stay zero, which covers the file from its beginning to whatever
    // end it has.
    struct flock whole = {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (record < 0 || write(record, text.data(), text.size()) < 0 || fcntl(record, F_SETLK, &whole) != 0) _exit(1);
    if (write(ready[1], "r", 1) != 1) _exit(1);
    pause();
    _exit(0);
  }
  // Without this the parent would hold a writing end itself, and the read below would wait for
  // ever if the child exited early. With it, such a read returns 0 and the assertion fails.
  close(ready[1]);
  char byte = 0;
  ASSERT_EQ(1, read(ready[0], &byte, 1));
  close(ready[0]);

  const SimRun started = runModemSim({"--root", root.path(), "--shared"});
  EXPECT_EQ(1, started.status) << started.output;
  EXPECT_FALSE(fs::is_symlink(root.hostPath("/dev/xmd-tty6")) &&
               fs::read_symlink(root.hostPath("/dev/xmd-tty6")) == other.slave())
      << "the modem was linked to a stranger's terminal";
  // The record carries a living process id and the word shared, just as a real one would, so only
  // a check of who holds the lock can keep the stop from signalling it.
  const SimRun stopped = runModemSim({"--root", root.path(), "--stop-if-unused"});
  EXPECT_EQ(0, stopped.status) << stopped.output;
  // Gives a signal time to arrive and end the child before its state is looked at.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  int status = 0;
  // With WNOHANG, 0 means that the child has not ended; its own id would mean that it has.
  EXPECT_EQ(0, waitpid(stranger, &status, WNOHANG)) << "the stranger was signalled";
  kill(stranger, SIGKILL);
  waitpid(stranger, &status, 0);
  EXPECT_EQ("", other.received());
}

// The state and fault files of the root are taken only beneath it, as
// regular files of a sane size: a FIFO, a link to /dev/zero or out of the
// root, or a file beyond any handset's is one message and a clean stop,
// never a wait or an endless read.
TEST(SimulatorInvocation, TakesItsStateAndFaultFilesOnlyAsRegularFilesBeneathTheRoot) {
  TempDeviceRoot outside;
  // Would be a good state file if the link were followed, so the refusal is about where it lies
  // and not about what it says.
  outside.write("/state", "ftxon=1\n");
  for (const char* file : {"/.sim/modem.state", "/.sim/modem.faults"}) {
    for (const char* form : {"fifo", "zero", "outside", "huge"}) {
      SCOPED_TRACE(std::string(file) + " " + form);
      TempDeviceRoot root;
      fs::create_directories(root.hostPath("/.sim"));
      const std::string path = root.hostPath(file);
      if (std::string(form) == "fifo") {
        ASSERT_EQ(0, mkfifo(path.c_str(), 0600));
      } else if (std::string(form) == "zero") {
        fs::create_symlink("/dev/zero", path);
      } else if (std::string(form) == "outside") {
        fs::create_symlink(outside.hostPath("/state"), path);
      } else {
        root.write(file, "");
        // Grows the empty file to 64 MiB without writing data, so the case stays quick.
        fs::resize_file(path, 64 * 1024 * 1024);
      }
      const SimRun run = runModemSim({"--root", root.path()});
      EXPECT_EQ(1, run.status) << run.output;
      // Found at position 0, the only place this search looks: the output must start with the
      // program's name.
      EXPECT_EQ(0u, run.output.rfind("orvalex-modem-sim: ", 0)) << run.output;
      EXPECT_NE(std::string::npos, run.output.find(path)) << run.output;
      // One newline in the output means one message, with no second complaint after it.
      EXPECT_EQ(1, std::count(run.output.begin(), run.output.end(), '\n')) << run.output;
      EXPECT_FALSE(fs::exists(root.hostPath("/dev/xmd-tty6")));
    }
  }
}

TEST(SimulatorLifetime, StopsWhenItsParentEnds) {
  TempDeviceRoot root;
  fs::create_directories(root.hostPath("/.sim"));
  // A shell starts it, waits until it serves, and ends, leaving it behind.
  const std::string link = root.hostPath("/dev/xmd-tty6");
  std::string script;
  // Each word is put in single quotes, so blanks and other special characters reach the shell as
  // they are; a word must not contain a single quote itself.
  for (const std::string& word : modemSimCommand()) script += "'" + word + "' ";
  // The simulator runs in the background while the shell looks for the link up to 200 times, 0.05
  // s apart, about 10 s in all. The last test of the link gives the shell its exit status. -L
  // looks at the link itself, not at the terminal behind it.
  script += "--root '" + root.path() +
            "' --exit-with-parent >/dev/null 2>&1 & for i in $(seq 200); do [ -L '" + link +
            "' ] && break; sleep 0.05; done; [ -L '" + link + "' ]";
  // The shell's own status says the simulator served before the shell
  // ended: once it has ended, the link may go at any moment.
  ASSERT_EQ(0, system(script.c_str())) << "the simulator never served";
  // system() returns once the shell has ended, so by now the simulator has lost its parent and has
  // 10 s to remove its link.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (fs::is_symlink(link) && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_FALSE(fs::is_symlink(link)) << "the simulator outlived its parent";
}

}  // namespace
}  // namespace orvalex::testing
