// SPDX-License-Identifier: Apache-2.0
// What a modem simulator does with the bytes that arrive on its tty: it
// answers every whole command line from the modem's state, or as a fault
// rule says, and records it.
#pragma once

#include <stddef.h>

#include <string>

#include "simulator/modem/modem.h"
#include "simulator/modem/options.h"
#include "simulator/modem/recorder.h"

namespace orvalex::sim {

class Server {
 public:
  Server(const Options& options, Modem& modem) : options_(options), modem_(modem), recorder_(options.recordPath) {}

  // Takes the bytes read from the tty and answers every whole command line.
  void take(int master, const char* bytes, size_t size);

  bool flooding() const { return !flood_.empty(); }

  // Puts as much of the flood on the tty as it takes now, without waiting.
  void floodSome(int master);

 private:
  // An answer goes out after the flood's block in progress, so that the
  // flood's lines and the answer's stay whole.
  void send(int master, const std::string& bytes);

  void answer(int master, const std::string& line);

  const Options& options_;
  Modem& modem_;
  Recorder recorder_;
  std::string line_;
  std::string flood_;       // sent over and over once a flood rule matched; empty: no flood
  std::string floodBlock_;  // the rest of the flood block being written
};

}  // namespace orvalex::sim
