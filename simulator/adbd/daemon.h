// SPDX-License-Identifier: Apache-2.0
//
// The simulated handset's adb daemon: one poll loop that serves every
// connection of the adb transport on a loopback port, each with its
// streams (a command in the handset's sandbox, or a sync session), until
// SIGTERM, SIGINT or SIGHUP. A connection that breaks the protocol is
// closed with one line on standard error; the others go on.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "simulator/adbd/sandbox.h"

namespace orvalex::adbd {

// What clients may hold at once: streams on one connection (an OPEN past
// them is refused), connections (one past them is closed at once).
inline constexpr size_t kStreamsMax = 128;
inline constexpr size_t kConnectionsMax = 64;

struct DaemonOptions {
  HandsetLayout handset;
  uint16_t port = 0;         // 0: one the kernel picks
  bool legacyShell = false;  // an old handset: no shell protocol
  std::string modemSimulator;  // orvalex-modem-sim, "" for none
};

// The banner of the handset's CNXN: its product, model and device from the
// properties of the handset ORVALEX_DEVICE_ROOT names, and the features it
// serves.
std::string deviceBanner(bool legacyShell);

// Listens, and serves until a stop signal; the exit status. A port in use
// or a socket that cannot be made is said on standard error, status 2.
// The ready line goes to standard output once it listens.
int serve(const DaemonOptions& options);

}  // namespace orvalex::adbd
