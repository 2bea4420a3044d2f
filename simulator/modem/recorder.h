// SPDX-License-Identifier: Apache-2.0
// The record of the commands a modem simulator received.
#pragma once

#include <string>
#include <utility>

namespace orvalex::sim {

// Appends "SECONDS<TAB>COMMAND" for each command line to the record file.
class Recorder {
 public:
  explicit Recorder(std::string path) : path_(std::move(path)) {}

  // Whether the record can be written now; the reason when not.
  bool writable(std::string& why) const;

  void record(const std::string& command);

 private:
  std::string path_;
  bool warned_ = false;  // a failure was reported and no entry has been written since
};

}  // namespace orvalex::sim
