// SPDX-License-Identifier: Apache-2.0
// orvalex-modem-sim: the simulated handset's modem.
//
// Makes a pseudo-terminal, links its slave at ROOT/dev/xmd-tty6 and answers
// the AT commands that arrive on it from a state (a state file and --set
// items), until SIGTERM, SIGINT or SIGHUP; then it removes the link. It
// holds the slave open itself, so the library may close and reopen the tty
// any number of times. Every command line received can be recorded with
// the time it arrived, and fault rules replace the answers of chosen
// commands.
//
// One live simulator serves a root: it holds the lock of its serving record
// (live_modem.h) for its whole life, a second one is refused, and a link
// left by one that was killed is replaced. With --shared it serves the
// runs of the menu: it starts in the background unless a live simulator
// serves the root already, and stops once no run holds the root's users
// lock; --stop-if-unused stops it at once when the last run has ended.
// docs/modem-simulator.md describes the options and the files.
//
// options.cpp reads the command line, server.cpp answers the tty,
// recorder.cpp keeps the record and serving.cpp the simulator's life on
// its root.

#include <signal.h>
#include <unistd.h>

#include <string>

#include "simulator/modem/input_file.h"
#include "simulator/modem/modem.h"
#include "simulator/modem/options.h"
#include "simulator/modem/recorder.h"
#include "simulator/modem/serving.h"

namespace {

using namespace orvalex::sim;


void onStopSignal(int signal) { gStopSignal = signal; }

}  // namespace

int main(int argc, char** argv) {
  Options options;
  const int parsed = parseOptions(argc, argv, options);
  if (parsed >= 0) return parsed;
  if (options.mode == Mode::StopIfUnused) return stopIfUnused(options);

  Modem modem;
  std::string error;
  std::string state;
  const InputFile stateRead = options.stateGiven ? readGivenFile(options.statePath, state, error)
                                                 : readRootFile(options, kRootStateFile, state, error);
  if (stateRead == InputFile::kRefused) return fail(error);
  if (stateRead == InputFile::kMissing && options.stateGiven) return fail("cannot read state file " + options.statePath);
  const std::string stateName = options.stateGiven ? options.statePath : options.path(kRootStateFile);
  if (stateRead == InputFile::kRead && !modem.load(stateName, state, error)) return fail(error);
  // The handset's own fault file, which a captured handset's odd answers
  // live in; read before every command like any other, so it may come later.
  if (options.faultsPath.empty()) {
    options.faultsPath = options.path(kRootFaultsFile);
    options.faultsOfRoot = true;
  }
  if (!readFaults(options, error)) return fail(error);
  for (const auto& item : options.items) {
    if (!modem.set(item.first, item.second, error)) return fail("--set: " + error);
  }
  if (!Recorder(options.recordPath).writable(error)) return fail(error);

  struct sigaction action = {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    sigaction(signal, &action, nullptr);
    sigaddset(&stopSignals, signal);
  }
  sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);
  return options.mode == Mode::Shared ? startShared(options, modem) : serveHere(options, modem);
}
