// SPDX-License-Identifier: Apache-2.0
// Carries out a request through liborvalex's exported C interface, and
// nothing else of the library: answers go to standard output, errors to
// standard error.
#pragma once

#include "tools/console/arguments.h"

namespace orvalex::console {

// The exit status (ExitStatus) of a request other than Help.
int run(const Request& request);

}  // namespace orvalex::console
