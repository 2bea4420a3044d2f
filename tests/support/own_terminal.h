// SPDX-License-Identifier: Apache-2.0
// A pseudo-terminal of the test's own, standing for someone else's
// terminal (a shell's): what reaches it, and whether its mode was changed.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/file/host_file.h"

namespace orvalex::testing {

class OwnTerminal {
 public:
  // One whose slave is `wanted` ("/dev/pts/N") when the system hands that
  // number out again within a few hundred tries (it gives the lowest free
  // number; another process may hold it meanwhile), else one of any number.
  explicit OwnTerminal(const std::string& wanted);

  const std::string& slave() const { return slave_; }
  bool tookNumber() const { return tookNumber_; }

  // What was written to the terminal so far, taken without waiting.
  std::string received() const;

  // Whether it is still in canonical mode, as a shell's terminal is (a
  // channel that took it would have put it in raw mode).
  bool canonical() const;

 private:
  android::base::unique_fd master_;
  android::base::unique_fd slaveSide_;
  std::string slave_;
  bool tookNumber_ = false;
};

}  // namespace orvalex::testing
