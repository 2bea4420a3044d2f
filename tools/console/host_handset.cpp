// SPDX-License-Identifier: Apache-2.0
#include "tools/console/host_handset.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>

#include "host/root/host_root.h"
#include "host/text/escaped_text.h"
#include "simulator/modem/live_modem.h"

namespace orvalex::console {

namespace {

void say(const std::string& text) { fprintf(stderr, "orvalex-console: %s\n", text.c_str()); }

// stat follows links, so a link to a folder counts as one; a path that cannot be examined does
// not.
bool isFolder(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace

bool checkSimulatedHandset(bool talksToModem) {
  const char* value = getenv(hostroot::kRootVariable);
  if (value == nullptr || value[0] == '\0') {
    say(std::string("warning: ") + hostroot::kRootVariable + " is not set: the console works on this machine's own /");
    return true;
  }
  const std::string root = value;
  // The root as the messages show it: a user's word, its control characters escaped.
  const std::string shown = hosttext::escape(root);
  if (!isFolder(root)) {
    say(std::string(hostroot::kRootVariable) + "=" + shown + " is no folder; nothing was done");
    return false;
  }
  if (!isFolder(root + hostroot::kSimFolder)) {
    say("warning: " + shown + " is no simulated handset (it has no .sim folder; scripts/make-handset.sh DIR makes one)");
  }
  if (!talksToModem) return true;
  const std::string tty = root + sim::kModemTtyPath;
  struct stat link;
  const std::string start = "start one first: orvalex-modem-sim --root " + shown + " &";
  if (lstat(tty.c_str(), &link) != 0) {
    say("warning: no modem simulator serves " + shown + " (" + start + ")");
  } else if (sim::modemTtyFault(tty, root + sim::kServingRecordPath) != 0) {
    say("warning: the modem simulator that served " + shown + " is gone, its link is stale (" + start + ")");
  }
  return true;
}

}  // namespace orvalex::console
