// SPDX-License-Identifier: Apache-2.0
// The simulator's own input files: the state file and the fault file. Those
// of the root (.sim/modem.state, .sim/modem.faults) are found beneath the
// root by the host side's one rule (host/root/host_root.h), never through a
// link out of it; one named on the command line is the caller's choice.
// Either is taken only when it is a regular file of a sane size, opened
// without waiting: a FIFO, a device or an endless file in its place is
// refused with one message, never waited on or read for ever.
#pragma once

#include <stddef.h>

#include <string>
#include <vector>

#include "simulator/modem/faults.h"
#include "simulator/modem/options.h"

namespace orvalex::sim {

// The root's own state and fault files, as device paths.
inline constexpr char kRootStateFile[] = "/.sim/modem.state";
inline constexpr char kRootFaultsFile[] = "/.sim/modem.faults";

// The largest state or fault file taken: far more than any handset's (a
// test's fault rule may carry a mebibyte of answer).
inline constexpr size_t kInputFileMax = 16 * 1024 * 1024;

enum class InputFile {
  kRead,     // `text` holds it
  kMissing,  // there is none
  kRefused,  // `error` says why
};

// The file at `devicePath` beneath the root (as "/.sim/modem.state").
InputFile readRootFile(const Options& options, const char* devicePath, std::string& text, std::string& error);

// The file at the host path `path`, as the command line named it.
InputFile readGivenFile(const std::string& path, std::string& text, std::string& error);

// The fault file of `options` (none, when it names none or it is missing),
// its rules added to `rules` when given, each bad line warned of; false
// with `error` when the file is refused.
bool readFaults(const Options& options, std::string& error, std::vector<FaultRule>* rules = nullptr);

}  // namespace orvalex::sim
