// SPDX-License-Identifier: Apache-2.0
// The services a client asks for by name, as Debian's adb names them.
#include "simulator/adbd/service.h"

#include <gtest/gtest.h>

namespace orvalex::adbd {
namespace {

using Kind = Service::Kind;

// Each row is parsed on its own and compared field by field. A row's name goes in whole: the first
// colon ends the service and its options, so "shell:a:b" gives the command "a:b", and the double
// blank in "echo a  b" stays.
TEST(ServiceTest, ReadsServiceNames) {
  const struct {
    const char* name;
    // What the caller passes as the second argument. With it false, "shell,v2,raw:id" is refused
    // rather than run in the older form, while "shell:echo hi" needs no protocol.
    bool offersShellProtocol;
    Kind kind;
    bool shellProtocol;
    // Without the v2 options this follows from the command: "shell:" expects a pty and "shell:echo
    // hi" none.
    bool pty;
    const char* term;
    const char* command;
  } cases[] = {
      {"shell,v2,TERM=xterm,raw:echo a  b $((1+2))", true, Kind::kShell, true, false, "xterm", "echo a  b $((1+2))"},
      {"shell,v2,TERM=xterm-256color,pty:", true, Kind::kShell, true, true, "xterm-256color", ""},
      {"shell,v2,raw:", true, Kind::kShell, true, false, "", ""},
      {"shell:echo hi", false, Kind::kShell, false, false, "", "echo hi"},
      {"shell:", false, Kind::kShell, false, true, "", ""},
      {"shell:a:b", true, Kind::kShell, false, false, "", "a:b"},
      {"shell,v2,raw:id", false, Kind::kRefused, false, false, "", ""},  // an old handset
      {"exec:cat /dev/nve0", true, Kind::kExec, false, false, "", "cat /dev/nve0"},
      {"sync:", true, Kind::kSync, false, false, "", ""},
      {"shellx:id", true, Kind::kRefused, false, false, "", ""},
      {"shell", true, Kind::kRefused, false, false, "", ""},
      {"reboot:", true, Kind::kRefused, false, false, "", ""},
      {"root:", true, Kind::kRefused, false, false, "", ""},
      {"jdwp:1234", true, Kind::kRefused, false, false, "", ""},
      {"", true, Kind::kRefused, false, false, "", ""},
  };
  for (const auto& c : cases) {
    const Service service = parseService(c.name, c.offersShellProtocol);
    EXPECT_EQ(service.kind, c.kind) << c.name;
    // A refused service has no further fields worth comparing, so the rest of such a row is
    // filler.
    if (service.kind == Kind::kRefused) continue;
    EXPECT_EQ(service.shellProtocol, c.shellProtocol) << c.name;
    EXPECT_EQ(service.pty, c.pty) << c.name;
    EXPECT_EQ(service.term, c.term) << c.name;
    EXPECT_EQ(service.command, c.command) << c.name;
  }
}

}  // namespace
}  // namespace orvalex::adbd
