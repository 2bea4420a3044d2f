// SPDX-License-Identifier: Apache-2.0
//
// The services a handset is asked for by name in an OPEN, read as a
// handset's daemon reads them: "shell[,OPTION...]:COMMAND",
// "exec:COMMAND", "sync:". Everything else is refused.
#pragma once

#include <string>
#include <string_view>

namespace orvalex::adbd {

struct Service {
  enum class Kind { kRefused, kShell, kExec, kSync };
  Kind kind = Kind::kRefused;
  bool shellProtocol = false;  // "v2": packets, separate streams, an exit status
  bool pty = false;            // a terminal between the command and the stream
  std::string term;            // TERM=... of the options, "" for none
  std::string command;         // "" for an interactive shell
};

// The service that `name` (the OPEN's payload without its final NUL) asks
// for. `shellProtocol` says whether this handset offers the shell protocol:
// without it a "v2" request is refused, as an old handset refuses it.
Service parseService(std::string_view name, bool shellProtocol);

}  // namespace orvalex::adbd
