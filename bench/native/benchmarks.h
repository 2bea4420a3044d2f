// SPDX-License-Identifier: Apache-2.0
// The native comparisons, registered before the run.
#pragma once

#include <string>

namespace orvalex::bench {

// The host log line against one bare write of the same line to the same
// file (ORVALEX_LOG_FILE, in `scratch`).
void registerLogPairs(const std::string& scratch);

// NV requests through velmOperaNVWR against the C floors: on the handset at
// `root`, and on images of growing size made in `scratch`.
void registerNvPairs(const std::string& root, const std::string& scratch);

// Prints the system calls of an NV read and an OEM read on every state of
// the handset at `root` (copies made in `scratch`) against a handset's.
void printRequestCounts(const std::string& root, const std::string& scratch);

}  // namespace orvalex::bench
