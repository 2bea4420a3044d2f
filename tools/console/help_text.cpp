// SPDX-License-Identifier: Apache-2.0
// The console's help texts, one per topic.

#include "tools/console/help_text.h"

namespace orvalex::console {

const char* topicWords(Topic topic) {
  switch (topic) {
    case Topic::Console:
      return "";
    case Topic::At:
      return "at";
    case Topic::Nv:
      return "nv";
    case Topic::NvRead:
      return "nv read";
    case Topic::NvWrite:
      return "nv write";
    case Topic::Tag:
      return "tag";
    case Topic::Board:
      return "board";
    case Topic::Oem:
      return "oem";
    case Topic::OemRead:
      return "oem read";
    case Topic::Input:
      return "input";
    case Topic::Camera:
      return "camera";
    case Topic::AtLock:
      return "atlock";
  }
  return "";
}

const char* helpText(Topic topic) {
  switch (topic) {
    case Topic::Console:
      return R"(usage: orvalex-console COMMAND ARGS...

An engineering console on liborvalex's exported C interface. Every command
goes through the library, which logs as it always does; oem, input, camera
and atlock read what the library does not export through the platform
libraries and the device nodes it uses itself.

commands:
  at COMMAND [--prefix P | --no-prefix] [--lines]   one AT command to the modem
  nv read NUMBER NAME [COUNT]                        read one NV item
  nv write NUMBER NAME HEX|--text TEXT --yes         write one NV item, then read it back
  tag NAME                                           one value of the application information
  board                                              the board-id line
  oem read TYPE                                      one OEM information record
  input [NODE]                                       the input devices: name, key and axis bits
  camera [INDEX]                                     the camera sensors' names
  atlock state                                       the AT-port lock's state

Every command but nv write only reads.

COMMAND --help tells more.

On a simulated handset (the host build) the console works on the device
root that ORVALEX_DEVICE_ROOT names, and warns when it is not set, when it
is no simulated handset, and, for at, when no live modem simulator serves it.

exit status:
  0  done
  1  the library reported a failure
  2  bad command line, or a device root that is no folder; nothing was done
  3  an NV write without --yes; nothing was written
  4  an NV write that the driver accepted but that did not read back the same
)";
    case Topic::At:
      return R"(usage: orvalex-console at COMMAND [--prefix P | --no-prefix] [--lines]

Sends COMMAND, the whole command text (AT+XGENDATA), to the modem and
prints the answer, then the result code in words.

With a prefix, send_at_command_multiline delivers every response line that
begins with it, joined without a separator; without one, send_at_command
takes the final response only.

  --prefix P    the prefix of the wanted response lines; an empty P takes
                every response line
  --no-prefix   no response lines: only the final response counts
  --lines       print each response line on its own line (the answer is
                split where the prefix begins again; an empty prefix
                cannot be split)

By default a read (AT+CGCLASS?), a test (AT+CGCLASS=?) and an extended
command without parameters (AT+XGENDATA) take the command's own name and
a colon, in capitals, as the prefix: "+CGCLASS:". Other commands, a set
(AT^FDAC=33) or a basic command (ATI), have no prefix unless given.

result codes:
   0  ok
  -1  channel could not be opened
  -2  command failed (an error answer, or none within the time limit)
  -3  no response text (a success without a response line of the prefix)

The library's log lines name the AT channel's own error codes, which are
not these: "AT command(...) failed err: -3" and "AT error -3 on
at_handshake" are the channel's -3, no answer within the time limit (-1 an
error of the channel, -2 the channel closed, -5 a command it refuses); the
result of such a command is -2.

exit status: 0 for result 0, 1 for any other result, 2 for a bad command line.
)";
    case Topic::Nv:
      return R"(usage: orvalex-console nv read NUMBER NAME [COUNT]
       orvalex-console nv write NUMBER NAME HEX --yes
       orvalex-console nv write NUMBER NAME --text TEXT --yes

Reads or writes one NV item through velmOperaNVWR. nv read --help and
nv write --help tell more.
)";
    case Topic::NvRead:
      return R"(usage: orvalex-console nv read NUMBER NAME [COUNT]

Reads the first COUNT bytes (0..104, default 104) of NV item NUMBER named
NAME through velmOperaNVWR and prints them as a hex and text dump.

NUMBER and COUNT are decimal, or hex after 0x; NAME has 1 to 7 printable
characters.

exit status: 0 read, 1 the device did not open or the driver refused the
request, 2 bad command line.
)";
    case Topic::NvWrite:
      return R"(usage: orvalex-console nv write NUMBER NAME HEX --yes
       orvalex-console nv write NUMBER NAME --text TEXT --yes

Writes bytes (at most 104) to NV item NUMBER named NAME through
velmOperaNVWR, reads as many bytes back and says whether they match.
NV items hold the handset's factory data: without --yes nothing is written.

  HEX          pairs of hex digits (5a, 0a0b0c)
  --text TEXT  the bytes of TEXT as they stand
  --yes        confirms the write

NUMBER is decimal, or hex after 0x; NAME has 1 to 7 printable characters.

exit status: 0 written and read back the same, 1 the write failed, 2 bad
command line, 3 no --yes (nothing written), 4 written, but the read-back
failed or differs.
)";
    case Topic::Tag:
      return R"(usage: orvalex-console tag NAME

Prints the value that the application information (/proc/app_info) holds
for NAME, 1 to 49 characters, through read_file_tag: the line that follows
the first line beginning with NAME.

exit status: 0 found, 1 not found or not readable, 2 bad command line.
)";
    case Topic::Board:
      return R"(usage: orvalex-console board

Prints the board-id line (/sys/kernel/debug/boardid/id) through
read_board_id.

exit status: 0 read, 1 not readable, 2 bad command line.
)";
    case Topic::Oem:
    case Topic::OemRead:
      return R"(usage: orvalex-console oem read TYPE

Reads the whole OEM information record of TYPE through the OEM information
library (oeminfo_init_device, oeminfo_get_info, oeminfo_read), as
get_oeminfo does but up to 1 MiB, and prints it as a hex and text dump.

TYPE is decimal, or hex after 0x.

exit status: 0 read, 1 the area did not open, there is no record of TYPE
or it could not be read, 2 bad command line.
)";
    case Topic::Input:
      return R"(usage: orvalex-console input [NODE]

Asks the input event device at NODE, or each entry of /dev/input in the
order the folder lists them (as the library's touch screen scan does), for
what the library asks: its name (EVIOCGNAME, 40 bytes), its key bits
(EVIOCGBIT EV_KEY, 96 bytes) and its absolute axis bits (EVIOCGBIT
EV_ABS, 8 bytes). One line per answer, NODE first:

  /dev/input/event0 name "Velmor QX4 touch"
  /dev/input/event0 key 330
  /dev/input/event0 abs 0 1 47 48 53 54 57
  /dev/input/event2 open failed: errno 13 (Permission denied)
  /dev/input/event0 name failed: errno 5 (Input/output error)
  /dev/input/by-path folder

A name is in double quotes, with '"', '\' and every byte outside
0x20..0x7e escaped (\", \\, \xHH); bits are decimal, in rising order.

exit status: 0 every device answered every request, 1 a folder or device
did not open or a request failed, 2 bad command line.
)";
    case Topic::Camera:
      return R"(usage: orvalex-console camera [INDEX]

Asks camera INDEX (0 or 1: /dev/msm_camera/msm_camera0 or 1), or both,
for its sensor information record, as getCamSensorInfo does, and prints
the sensor's name (up to the record's first zero byte, at most 36 bytes),
quoted as input quotes a name:

  /dev/msm_camera/msm_camera0 sensor "vlx8m_qx4_rear"
  /dev/msm_camera/msm_camera1 open failed: errno 2 (No such file or directory)

exit status: 0 every camera answered, 1 one did not open or refused the
request, 2 bad command line.
)";
    case Topic::AtLock:
      return R"(usage: orvalex-console atlock state

Prints the AT-port lock's state as the AT-lock library's states_at_lock
gives it: "atlock state: 0 open", "1 locked", a negative state "cannot be
read". No password is asked for or checked.

exit status: 0 a state of 0 or more, 1 a negative state, 2 bad command line.
)";
  }
  return "";
}

}  // namespace orvalex::console
