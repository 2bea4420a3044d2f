// SPDX-License-Identifier: Apache-2.0
// The console's reads of what liborvalex does not export: OEM information
// records through the OEM information library, the AT-port lock's state
// through the AT-lock library, and the input devices and cameras through
// the library's device seam, which the console is built with, so that on
// the host they reach the simulated handset's emulated nodes as the
// library's own requests do. None of them changes anything.
#pragma once

#include "tools/console/arguments.h"

namespace orvalex::console {

int runOemRead(const Request& request);
int runInput(const Request& request);
int runCamera(const Request& request);
int runAtLockState();

}  // namespace orvalex::console
