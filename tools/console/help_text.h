// SPDX-License-Identifier: Apache-2.0
// The console's help: the --help text of each command, and the words that
// name it in a usage line.
#pragma once

#include "tools/console/arguments.h"

namespace orvalex::console {

// The --help text of a topic.
const char* helpText(Topic topic);

// The words that name a topic's command ("nv read"); empty for the console.
const char* topicWords(Topic topic);

}  // namespace orvalex::console
