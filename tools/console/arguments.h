// SPDX-License-Identifier: Apache-2.0
// The console's command line: what the user asked for, or why the words do
// not say it. Parsing touches nothing of the library, so that it can be
// tested on its own and a bad command line never reaches the handset.
#pragma once

#include <stddef.h>

#include <optional>
#include <string>
#include <vector>

namespace orvalex::console {

// Exit statuses of orvalex-console.
enum ExitStatus : int {
  kExitOk = 0,               // done
  kExitFailed = 1,           // the library reported a failure
  kExitUsage = 2,            // bad command line, or a device root that is no folder; nothing was done
  kExitNotConfirmed = 3,     // an NV write without --yes; nothing was written
  kExitReadBackDiffers = 4,  // an NV write the driver accepted that did not read back the same
};

// Limits of the exported interface, as its headers state them.
inline constexpr size_t kNvNameMax = 7;
inline constexpr int kNvDataMax = 104;
inline constexpr size_t kTagMax = 49;
// The cameras the library knows: /dev/msm_camera/msm_camera0 and 1.
inline constexpr int kCameraCount = 2;

enum class Command { Help, At, NvRead, NvWrite, Tag, Board, OemRead, Input, Camera, AtLockState };

// What a --help explains, and which usage a command-line error points to.
enum class Topic { Console, At, Nv, NvRead, NvWrite, Tag, Board, Oem, OemRead, Input, Camera, AtLock };

struct Request {
  Command command = Command::Help;
  Topic topic = Topic::Console;  // Help: the text to print

  // at
  std::string atCommand;
  std::optional<std::string> prefix;  // none: send_at_command, the final response only
  bool eachLine = false;

  // nv read, nv write
  int itemNumber = 0;
  std::string itemName;
  int byteCount = kNvDataMax;       // read
  std::vector<unsigned char> data;  // write
  bool confirmed = false;           // write: --yes

  // tag
  std::string tag;

  // oem read
  int oemType = 0;

  // input: one device node, or every entry of /dev/input when empty
  std::string inputNode;

  // camera: one camera, or every camera the library knows when none
  std::optional<int> cameraIndex;
};

struct ParsedCommandLine {
  bool ok = false;
  Request request;
  std::string error;  // when not ok: one line, without the program's name
  Topic topic = Topic::Console;
};

// The words after the program's name.
ParsedCommandLine parseCommandLine(const std::vector<std::string>& words);

enum class NumberParse { Ok, NotANumber, OutOfRange };

// A whole word as an int: decimal with an optional sign, or hex after 0x
// (at most 0x7fffffff). `value` is set only on Ok.
NumberParse parseNumber(const std::string& word, int& value);

// Pairs of hex digits, either case. None (and `why`) for an odd count or a
// character that is not a hex digit.
std::optional<std::vector<unsigned char>> parseHexBytes(const std::string& word, std::string& why);

// The response prefix of an extended command that answers with its own
// name: a read (AT+CGCLASS?), a test (AT+CGCLASS=?) or an action without
// parameters (AT+XGENDATA) gives "+CGCLASS:" or "+XGENDATA:", in
// capitals. None for other commands.
std::optional<std::string> defaultPrefix(const std::string& command);


// A word as every host tool shows a text to a person: in double quotes,
// escaped as the escaped-text form writes it (\\ \n \r \t, \xHH for every
// other byte outside 0x20..0x7e), with a quote inside as \".
std::string quoted(const std::string& word);

}  // namespace orvalex::console
