// SPDX-License-Identifier: Apache-2.0
// orvalex-console: an engineering console on liborvalex's exported C
// interface (lib/include/orvalex/). `orvalex-console --help` lists the
// commands and the exit statuses.

#include <stdio.h>

#include <exception>
#include <string>
#include <vector>

#include "tools/console/arguments.h"
#include "tools/console/commands.h"
#include "tools/console/help_text.h"
#if ORVALEX_CONSOLE_ON_SIMULATED_HANDSET
#include "tools/console/host_handset.h"
#endif

int main(int argc, char** argv) {
  using namespace orvalex::console;
  try {
    const std::vector<std::string> words(argv + 1, argv + argc);
    const ParsedCommandLine parsed = parseCommandLine(words);
    if (!parsed.ok) {
      const std::string topic = topicWords(parsed.topic);
      fprintf(stderr, "orvalex-console: %s\n", parsed.error.c_str());
      fprintf(stderr, "try: orvalex-console %s--help\n", topic.empty() ? "" : (topic + " ").c_str());
      return kExitUsage;
    }
#if ORVALEX_CONSOLE_ON_SIMULATED_HANDSET
    if (parsed.request.command != Command::Help &&
        !checkSimulatedHandset(parsed.request.command == Command::At)) {
      return kExitUsage;
    }
#endif
    const int status = run(parsed.request);
    // An answer that did not reach its reader is no success.
    if (fflush(stdout) != 0 && status == kExitOk) return kExitFailed;
    return status;
  } catch (const std::exception& failure) {
    fprintf(stderr, "orvalex-console: %s\n", failure.what());
  } catch (...) {
    fprintf(stderr, "orvalex-console: unexpected failure\n");
  }
  return kExitFailed;
}
