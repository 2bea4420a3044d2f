// SPDX-License-Identifier: Apache-2.0
// How a modem simulator serves a root: alone (--serve, the default), as
// the shared simulator of the menu's runs (--shared), and the stop of an
// unused shared one (--stop-if-unused). One live simulator serves a root:
// it holds the lock of its serving record (live_modem.h) for its whole
// life; the start lock makes starting and stopping take turns.
#pragma once

#include <signal.h>

#include "simulator/modem/modem.h"
#include "simulator/modem/options.h"

namespace orvalex::sim {

// The stop signal that arrived (SIGTERM, SIGINT or SIGHUP), 0 while none has.
extern volatile sig_atomic_t gStopSignal;

// Serves the root in this process until a stop signal; the exit status.
int serveHere(const Options& options, Modem& modem);

// Makes sure a live shared simulator serves the root (this one, started
// in the background, when none does); prints its ready line.
int startShared(const Options& options, Modem& modem);

// Stops the root's shared simulator when no run holds its users lock.
int stopIfUnused(const Options& options);

}  // namespace orvalex::sim
