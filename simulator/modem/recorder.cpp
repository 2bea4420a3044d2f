// SPDX-License-Identifier: Apache-2.0
// Appends "SECONDS<TAB>COMMAND" for each command line to the record file.

#include "simulator/modem/recorder.h"

#include <android-base/unique_fd.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "host/file/host_file.h"
#include "host/text/escaped_text.h"
#include "simulator/modem/options.h"

namespace orvalex::sim {

using android::base::unique_fd;

// Keeps the record of received commands, or does nothing when the path is empty. main() asks
// writable() before it serves, so that an unusable path stops the start; this creates the file if
// it is missing. Later failures in record() only bring a warning, and the modem goes on answering.
bool Recorder::writable(std::string& why) const {
  if (path_.empty()) return true;
  const unique_fd file(open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
  if (file.ok()) return true;
  why = "cannot write the record " + path_ + ": " + strerror(errno);
  return false;
}

void Recorder::record(const std::string& command) {
  if (path_.empty()) return;
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  char stamp[32];
  // Nanoseconds are cut to microseconds and padded to six digits: 5 s and 42000 ns give
  // "5.000042".
  snprintf(stamp, sizeof stamp, "%lld.%06ld\t", static_cast<long long>(now.tv_sec), now.tv_nsec / 1000);
  const std::string entry = stamp + hosttext::escape(command) + "\n";
  // Opened for every entry: a test may remove the record between commands.
  const unique_fd file(open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
  const bool written = file.ok() && hostfile::writeAll(file.get(), entry.data(), entry.size());
  if (!written && !warned_) {
    warn("cannot write the record " + path_ + ": " + strerror(errno) + "; commands go unrecorded");
  }
  // One warning covers a run of failures; an entry that succeeds makes the next failure heard
  // again.
  warned_ = !written;
}

}  // namespace orvalex::sim
