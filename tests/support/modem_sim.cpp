// SPDX-License-Identifier: Apache-2.0
#include "tests/support/modem_sim.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace orvalex::testing {

namespace fs = std::filesystem;

namespace {

constexpr auto kStartLimit = std::chrono::seconds(10);

// A file that does not exist reads as empty text, so received() gives an empty list while there is
// no record.
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

pid_t spawn(const std::vector<std::string>& args, const std::string& outputPath) {
  std::vector<std::string> words = modemSimCommand();
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of `words`, so that list must be complete before this loop
  // and outlive the spawn call.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  // Must follow the open above: it copies descriptor 1 as it is by then, so both streams land in
  // the output file.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = -1;
  // Returns an error number instead of setting errno. The actions are destroyed before the check
  // so that the throw does not leak them.
  const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) throw std::runtime_error(std::string("cannot start ") + argv[0]);
  return pid;
}

int exitStatus(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

}  // namespace

std::vector<std::string> modemSimCommand() {
  std::vector<std::string> words;
  std::istringstream emulator(ORVALEX_MODEM_SIM_EMULATOR);
  std::string word;
  // For instance "emu;-x" gives the words emu and -x, and the simulator's path comes after them.
  while (std::getline(emulator, word, ';')) {
    if (!word.empty()) words.push_back(word);
  }
  words.push_back(ORVALEX_MODEM_SIM_PATH);
  return words;
}

ModemSim::ModemSim(const std::string& root, const std::vector<std::string>& args) {
  // The simulator serves a simulated handset only: a root with its .sim folder.
  fs::create_directories(root + "/.sim");
  std::string pattern = (fs::temp_directory_path() / "orvalex-modem-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  dir_ = pattern;
  std::vector<std::string> all = {
      "--root", root, "--record", dir_ + "/record", "--faults", dir_ + "/faults", "--exit-with-parent"};
  all.insert(all.end(), args.begin(), args.end());
  pid_ = spawn(all, dir_ + "/output");

  // It announces itself once its link is in place.
  const auto until = std::chrono::steady_clock::now() + kStartLimit;
  while (output().find(": serving ") == std::string::npos) {
    int exited = 0;
    const bool stopped = waitpid(pid_, &exited, WNOHANG) == pid_;
    if (stopped || std::chrono::steady_clock::now() > until) {
      if (stopped) pid_ = -1;
      const std::string why =
          (stopped ? "the modem simulator stopped: " : "the modem simulator did not start: ") + output();
      kill();  // no destructor runs for an object whose constructor throws
      std::error_code ignored;
      fs::remove_all(dir_, ignored);
      throw std::runtime_error(why);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

ModemSim::~ModemSim() {
  stop();
  std::error_code ignored;
  fs::remove_all(dir_, ignored);
}

int ModemSim::stop() {
  // After kill() this gives -1, since kill() leaves status_ unset.
  if (pid_ < 0) return status_;
  ::kill(pid_, SIGTERM);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
  status_ = exitStatus(status);
  return status_;
}

void ModemSim::kill() {
  if (pid_ < 0) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

std::vector<ReceivedCommand> ModemSim::received() const {
  std::vector<ReceivedCommand> commands;
  std::istringstream in(readAll(dir_ + "/record"));
  std::string entry;
  while (std::getline(in, entry)) {
    // Only the first tab splits: "12.5", a tab and "AT" give 12.5 and AT, and later tabs stay in
    // the command.
    const size_t tab = entry.find('\t');
    if (tab == std::string::npos) throw std::runtime_error("malformed record entry: " + entry);
    commands.push_back({std::stod(entry.substr(0, tab)), entry.substr(tab + 1)});
  }
  return commands;
}

std::vector<std::string> ModemSim::commands() const {
  std::vector<std::string> texts;
  for (const ReceivedCommand& command : received()) texts.push_back(command.command);
  return texts;
}

void ModemSim::clearRecord() const {
  std::error_code ignored;
  fs::remove(dir_ + "/record", ignored);
}

void ModemSim::setFaults(const std::string& rules) const {
  // Replaced in one step, so the simulator never reads half a file.
  const std::string next = dir_ + "/faults.next";
  // The temporary stream closes at the end of this statement, so the rules are written out before
  // the rename.
  std::ofstream(next, std::ios::binary | std::ios::trunc) << rules;
  fs::rename(next, dir_ + "/faults");
}

std::string ModemSim::output() const { return readAll(dir_ + "/output"); }

SimRun runModemSim(const std::vector<std::string>& args) {
  std::string pattern = (fs::temp_directory_path() / "orvalex-modem-run-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  const pid_t pid = spawn(args, pattern + "/output");
  int status = 0;
  // Waits without a limit, so `args` must make the simulator end by itself.
  waitpid(pid, &status, 0);
  SimRun run{exitStatus(status), readAll(pattern + "/output")};
  std::error_code ignored;
  fs::remove_all(pattern, ignored);
  return run;
}

}  // namespace orvalex::testing
