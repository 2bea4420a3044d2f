// SPDX-License-Identifier: Apache-2.0
// The simulated modem: its state items and the AT commands that read and
// set them. docs/modem-simulator.md lists both.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace orvalex::sim {

// What the modem sends back for one command line.
struct Answer {
  std::vector<std::string> lines;  // information text, one entry per line
  std::string final;               // final result code; empty: none at all
  bool rawOnly = false;            // send `raw` as it stands and nothing else
  std::string raw;
};

class Modem {
 public:
  Modem();

  // Sets one state item from its text, as a state file line or --set gives
  // it: false with a reason when the key or the value is not one the
  // modem knows.
  bool set(const std::string& key, const std::string& value, std::string& error);

  // Reads a state file: "key = value" lines, # comments, blank lines.
  bool load(const std::string& name, const std::string& text, std::string& error);

  const std::string& item(const std::string& key) const;

  // Carries out one command line (without its CR).
  Answer execute(const std::string& commandLine);

  // The bytes that go on the wire for an answer, in the current V.250
  // settings (verbose or numeric result codes, quiet or not).
  std::string format(const Answer& answer) const;

  bool echo() const { return item("echo") == "1"; }

 private:
  Answer executeBasic(const std::string& body);
  Answer executeExtended(const std::string& body);
  void resetSettings();

  std::map<std::string, std::string> items_;
  bool verbose_ = true;  // V1: verbose result codes, V0: numeric
  bool quiet_ = false;   // Q1: no result codes
};

// Answers with a final result code and no line.
Answer finalOnly(const std::string& final);

}  // namespace orvalex::sim
