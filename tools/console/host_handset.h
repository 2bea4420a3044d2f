// SPDX-License-Identifier: Apache-2.0
// The console on a simulated handset (host build only): what it says about
// the handset it works on before a command runs, so that a root that is not
// what the user thinks, or a modem that nobody serves, is never met in
// silence.
#pragma once

namespace orvalex::console {

// Warns on standard error about ORVALEX_DEVICE_ROOT (not set: the machine's
// own /; a folder that is no simulated handset) and, for a command that
// talks to the modem, about a tty that no live modem simulator serves.
// False, with the error said, when the root is no folder: nothing sensible
// can run.
bool checkSimulatedHandset(bool talksToModem);

}  // namespace orvalex::console
