#include "tools/console/arguments.h"

#include <limits.h>
#include <stdio.h>

#include <algorithm>
#include <charconv>
#include <initializer_list>

namespace orvalex::console {

namespace {

// An option a command takes: --NAME, with or without a value.
struct OptionRule {
  const char* name;
  bool takesValue;
};

// A command's words after its name, options apart from the rest.
struct CommandWords {
  std::vector<std::string> positionals;
  std::vector<std::pair<std::string, std::string>> options;  // name, value ("" for a flag)
  std::string error;

  bool has(const std::string& name) const { return value(name) != nullptr; }
  const std::string* value(const std::string& name) const {
    for (const auto& option : options) {
      if (option.first == name) return &option.second;
    }
    return nullptr;
  }
};

bool isHelp(const std::string& word) { return word == "--help" || word == "-h"; }

// A word that starts with '-' is an option, but for "-" alone and a
// negative number.
bool looksLikeOption(const std::string& word) {
  return word.size() > 1 && word[0] == '-' && !(word[1] >= '0' && word[1] <= '9');
}

// Whether --help stands among the words, before any "--".
bool asksForHelp(const std::vector<std::string>& words) {
  for (const std::string& word : words) {
    if (word == "--") return false;
    if (isHelp(word)) return true;
  }
  return false;
}

// Options may stand anywhere among the command's words; "--" ends them.
CommandWords splitWords(const std::vector<std::string>& words, size_t first,
                        std::initializer_list<OptionRule> rules) {
  CommandWords split;
  bool optionsEnded = false;
  for (size_t i = first; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (optionsEnded || !looksLikeOption(word)) {
      split.positionals.push_back(word);
      continue;
    }
    if (word == "--") {
      optionsEnded = true;
      continue;
    }
    const size_t equals = word.find('=');
    const std::string name = word.substr(0, equals);
    const OptionRule* rule = nullptr;
    for (const OptionRule& candidate : rules) {
      if (name == candidate.name) rule = &candidate;
    }
    if (rule == nullptr) {
      split.error = "unknown option " + quoted(name);
      return split;
    }
    if (split.has(name)) {
      split.error = name + " given twice";
      return split;
    }
    std::string value;
    if (rule->takesValue) {
      if (equals != std::string::npos) {
        value = word.substr(equals + 1);
      } else if (i + 1 < words.size()) {
        value = words[++i];
      } else {
        split.error = name + " needs a value";
        return split;
      }
    } else if (equals != std::string::npos) {
      split.error = name + " takes no value";
      return split;
    }
    split.options.emplace_back(name, value);
  }
  return split;
}

ParsedCommandLine failure(Topic topic, const std::string& error) {
  ParsedCommandLine parsed;
  parsed.topic = topic;
  const std::string words = topicWords(topic);
  parsed.error = words.empty() ? error : words + ": " + error;
  return parsed;
}

ParsedCommandLine success(Topic topic, const Request& request) {
  ParsedCommandLine parsed;
  parsed.ok = true;
  parsed.topic = topic;
  parsed.request = request;
  return parsed;
}

ParsedCommandLine help(Topic topic) {
  Request request;
  request.command = Command::Help;
  request.topic = topic;
  return success(topic, request);
}

bool hasControlCharacter(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const unsigned char byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
  });
}

// Checks the number and count words of an NV command; "" when they are good.
std::string numberError(const char* what, const std::string& word, int& value) {
  switch (parseNumber(word, value)) {
    case NumberParse::Ok:
      return "";
    case NumberParse::OutOfRange:
      return std::string(what) + " " + quoted(word) + " does not fit in a 32-bit signed number";
    case NumberParse::NotANumber:
      break;
  }
  return std::string(what) + " " + quoted(word) + " is not a number (decimal, or hex after 0x)";
}

std::string itemNameError(const std::string& name) {
  if (name.empty()) return "NAME is empty";
  if (name.size() > kNvNameMax) {
    return "NAME " + quoted(name) + " is longer than " + std::to_string(kNvNameMax) + " characters";
  }
  const bool printable = std::all_of(name.begin(), name.end(), [](char c) { return c > 0x20 && c < 0x7f; });
  if (!printable) return "NAME " + quoted(name) + " may hold only printable characters, no blanks";
  return "";
}

ParsedCommandLine parseAt(const std::vector<std::string>& words) {
  const Topic topic = Topic::At;
  const CommandWords split =
      splitWords(words, 1, {{"--prefix", true}, {"--no-prefix", false}, {"--lines", false}});
  if (!split.error.empty()) return failure(topic, split.error);
  if (split.positionals.empty()) return failure(topic, "missing COMMAND");
  if (split.positionals.size() > 1)
    return failure(topic, "too many arguments: " + quoted(split.positionals[1]));
  if (split.has("--prefix") && split.has("--no-prefix")) {
    return failure(topic, "--prefix and --no-prefix exclude each other");
  }

  Request request;
  request.command = Command::At;
  request.atCommand = split.positionals[0];
  if (request.atCommand.empty()) return failure(topic, "COMMAND is empty");
  // A line end inside would end the command line early on the wire.
  if (hasControlCharacter(request.atCommand)) {
    return failure(topic, "COMMAND " + quoted(request.atCommand) + " holds a control character");
  }
  if (const std::string* prefix = split.value("--prefix")) {
    request.prefix = *prefix;
  } else if (!split.has("--no-prefix")) {
    request.prefix = defaultPrefix(request.atCommand);
  }
  request.eachLine = split.has("--lines");
  return success(topic, request);
}

ParsedCommandLine parseNvRead(const std::vector<std::string>& words) {
  const Topic topic = Topic::NvRead;
  const CommandWords split = splitWords(words, 2, {});
  if (!split.error.empty()) return failure(topic, split.error);
  const std::vector<std::string>& args = split.positionals;
  if (args.size() < 2) return failure(topic, args.empty() ? "missing NUMBER and NAME" : "missing NAME");
  if (args.size() > 3) return failure(topic, "too many arguments: " + quoted(args[3]));

  Request request;
  request.command = Command::NvRead;
  std::string error = numberError("NUMBER", args[0], request.itemNumber);
  if (error.empty()) error = itemNameError(args[1]);
  if (error.empty() && args.size() == 3) {
    error = numberError("COUNT", args[2], request.byteCount);
    if (error.empty() && (request.byteCount < 0 || request.byteCount > kNvDataMax)) {
      error = "COUNT " + quoted(args[2]) + " is outside 0.." + std::to_string(kNvDataMax);
    }
  }
  if (!error.empty()) return failure(topic, error);
  request.itemName = args[1];
  return success(topic, request);
}

ParsedCommandLine parseNvWrite(const std::vector<std::string>& words) {
  const Topic topic = Topic::NvWrite;
  const CommandWords split = splitWords(words, 2, {{"--text", true}, {"--yes", false}});
  if (!split.error.empty()) return failure(topic, split.error);
  const std::vector<std::string>& args = split.positionals;
  const std::string* text = split.value("--text");
  const size_t wanted = text != nullptr ? 2 : 3;
  if (args.size() < 2) return failure(topic, args.empty() ? "missing NUMBER and NAME" : "missing NAME");
  if (args.size() < wanted) return failure(topic, "missing the bytes: HEX or --text TEXT");
  if (args.size() > wanted) {
    return failure(topic, text != nullptr && args.size() == 3
                              ? "give the bytes as HEX or as --text TEXT, not both"
                              : "too many arguments: " + quoted(args[wanted]));
  }

  Request request;
  request.command = Command::NvWrite;
  request.confirmed = split.has("--yes");
  std::string error = numberError("NUMBER", args[0], request.itemNumber);
  if (error.empty()) error = itemNameError(args[1]);
  if (!error.empty()) return failure(topic, error);
  request.itemName = args[1];

  if (text != nullptr) {
    request.data.assign(text->begin(), text->end());
  } else {
    std::string why;
    std::optional<std::vector<unsigned char>> bytes = parseHexBytes(args[2], why);
    if (!bytes) return failure(topic, "HEX " + quoted(args[2]) + " " + why);
    request.data = *bytes;
  }
  if (request.data.size() > static_cast<size_t>(kNvDataMax)) {
    return failure(topic, std::to_string(request.data.size()) + " bytes are more than an item holds (" +
                              std::to_string(kNvDataMax) + ")");
  }
  request.byteCount = static_cast<int>(request.data.size());
  return success(topic, request);
}

ParsedCommandLine parseNv(const std::vector<std::string>& words) {
  const std::string operation = words.size() > 1 ? words[1] : "";
  if (operation == "read") {
    if (asksForHelp(words)) return help(Topic::NvRead);
    return parseNvRead(words);
  }
  if (operation == "write") {
    if (asksForHelp(words)) return help(Topic::NvWrite);
    return parseNvWrite(words);
  }
  if (asksForHelp(words)) return help(Topic::Nv);
  if (words.size() == 1) return failure(Topic::Nv, "missing the operation: read or write");
  return failure(Topic::Nv, "unknown operation " + quoted(operation) + " (read or write)");
}

ParsedCommandLine parseTag(const std::vector<std::string>& words) {
  const Topic topic = Topic::Tag;
  const CommandWords split = splitWords(words, 1, {});
  if (!split.error.empty()) return failure(topic, split.error);
  if (split.positionals.empty()) return failure(topic, "missing NAME");
  if (split.positionals.size() > 1)
    return failure(topic, "too many arguments: " + quoted(split.positionals[1]));
  const std::string& name = split.positionals[0];
  if (name.empty()) return failure(topic, "NAME is empty");
  if (name.size() > kTagMax) {
    return failure(topic,
                   "NAME " + quoted(name) + " is longer than " + std::to_string(kTagMax) + " characters");
  }
  Request request;
  request.command = Command::Tag;
  request.tag = name;
  return success(topic, request);
}

ParsedCommandLine parseBoard(const std::vector<std::string>& words) {
  const CommandWords split = splitWords(words, 1, {});
  if (!split.error.empty()) return failure(Topic::Board, split.error);
  if (!split.positionals.empty()) {
    return failure(Topic::Board, "too many arguments: " + quoted(split.positionals[0]));
  }
  Request request;
  request.command = Command::Board;
  return success(Topic::Board, request);
}

ParsedCommandLine parseOemRead(const std::vector<std::string>& words) {
  const Topic topic = Topic::OemRead;
  const CommandWords split = splitWords(words, 2, {});
  if (!split.error.empty()) return failure(topic, split.error);
  if (split.positionals.empty()) return failure(topic, "missing TYPE");
  if (split.positionals.size() > 1)
    return failure(topic, "too many arguments: " + quoted(split.positionals[1]));
  Request request;
  request.command = Command::OemRead;
  const std::string error = numberError("TYPE", split.positionals[0], request.oemType);
  if (!error.empty()) return failure(topic, error);
  return success(topic, request);
}

ParsedCommandLine parseOem(const std::vector<std::string>& words) {
  const std::string operation = words.size() > 1 ? words[1] : "";
  if (operation == "read") {
    if (asksForHelp(words)) return help(Topic::OemRead);
    return parseOemRead(words);
  }
  if (asksForHelp(words)) return help(Topic::Oem);
  if (words.size() == 1) return failure(Topic::Oem, "missing the operation: read");
  return failure(Topic::Oem, "unknown operation " + quoted(operation) + " (read)");
}

ParsedCommandLine parseInput(const std::vector<std::string>& words) {
  const Topic topic = Topic::Input;
  const CommandWords split = splitWords(words, 1, {});
  if (!split.error.empty()) return failure(topic, split.error);
  if (split.positionals.size() > 1)
    return failure(topic, "too many arguments: " + quoted(split.positionals[1]));
  Request request;
  request.command = Command::Input;
  if (!split.positionals.empty()) {
    request.inputNode = split.positionals[0];
    if (request.inputNode.empty() || request.inputNode[0] != '/') {
      return failure(topic, "NODE " + quoted(request.inputNode) + " is no device path (/dev/input/event0)");
    }
  }
  return success(topic, request);
}

ParsedCommandLine parseCamera(const std::vector<std::string>& words) {
  const Topic topic = Topic::Camera;
  const CommandWords split = splitWords(words, 1, {});
  if (!split.error.empty()) return failure(topic, split.error);
  if (split.positionals.size() > 1)
    return failure(topic, "too many arguments: " + quoted(split.positionals[1]));
  Request request;
  request.command = Command::Camera;
  if (!split.positionals.empty()) {
    int index = 0;
    std::string error = numberError("INDEX", split.positionals[0], index);
    if (error.empty() && (index < 0 || index >= kCameraCount)) {
      error = "INDEX " + quoted(split.positionals[0]) + " is no camera (0.." +
              std::to_string(kCameraCount - 1) + ")";
    }
    if (!error.empty()) return failure(topic, error);
    request.cameraIndex = index;
  }
  return success(topic, request);
}

ParsedCommandLine parseAtLock(const std::vector<std::string>& words) {
  const Topic topic = Topic::AtLock;
  const CommandWords split = splitWords(words, 1, {});
  if (!split.error.empty()) return failure(topic, split.error);
  if (split.positionals.empty()) return failure(topic, "missing the query: state");
  if (split.positionals[0] != "state") {
    return failure(topic, "unknown query " + quoted(split.positionals[0]) + " (state)");
  }
  if (split.positionals.size() > 1)
    return failure(topic, "too many arguments: " + quoted(split.positionals[1]));
  Request request;
  request.command = Command::AtLockState;
  return success(topic, request);
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool isPunctuation(char c) {
  const unsigned char byte = static_cast<unsigned char>(c);
  return byte > 0x20 && byte < 0x7f &&
         !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
}

}  // namespace

ParsedCommandLine parseCommandLine(const std::vector<std::string>& words) {
  if (words.empty()) return failure(Topic::Console, "no command given");
  const std::string& command = words[0];
  if (isHelp(command)) return help(Topic::Console);
  if (command == "nv") return parseNv(words);
  if (command == "oem") return parseOem(words);

  struct Entry {
    const char* name;
    Topic topic;
    ParsedCommandLine (*parse)(const std::vector<std::string>&);
  };
  static const Entry kCommands[] = {
      {"at", Topic::At, parseAt},
      {"tag", Topic::Tag, parseTag},
      {"board", Topic::Board, parseBoard},
      {"input", Topic::Input, parseInput},
      {"camera", Topic::Camera, parseCamera},
      {"atlock", Topic::AtLock, parseAtLock},
  };
  for (const Entry& entry : kCommands) {
    if (command != entry.name) continue;
    if (asksForHelp(words)) return help(entry.topic);
    return entry.parse(words);
  }
  return failure(Topic::Console, "unknown command " + quoted(command));
}

NumberParse parseNumber(const std::string& word, int& value) {
  const char* const end = word.data() + word.size();
  const bool hex = word.size() > 1 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
  const int base = hex ? 16 : 10;
  // from_chars takes a '-' but no '+' and no "0x"; after a sign or "0x", a
  // digit must follow.
  const bool minus = !hex && !word.empty() && word[0] == '-';
  const char* const digits = word.data() + (hex ? 2 : (minus || (!word.empty() && word[0] == '+')) ? 1 : 0);
  if (digits == end || hexDigit(*digits) < 0 || hexDigit(*digits) >= base) return NumberParse::NotANumber;
  int number = 0;
  const std::from_chars_result parsed = std::from_chars(minus ? word.data() : digits, end, number, base);
  // Out of range, the digits are still all read: a word with a bad one is
  // no number.
  if (parsed.ptr != end) return NumberParse::NotANumber;
  if (parsed.ec != std::errc{}) return NumberParse::OutOfRange;
  value = number;
  return NumberParse::Ok;
}

std::optional<std::vector<unsigned char>> parseHexBytes(const std::string& word, std::string& why) {
  for (char c : word) {
    if (hexDigit(c) < 0) {
      why = "holds " + quoted(std::string(1, c)) + ", which is not a hex digit";
      return std::nullopt;
    }
  }
  if (word.size() % 2 != 0) {
    why = "has an odd number of hex digits";
    return std::nullopt;
  }
  std::vector<unsigned char> bytes;
  for (size_t i = 0; i < word.size(); i += 2) {
    bytes.push_back(static_cast<unsigned char>(hexDigit(word[i]) * 16 + hexDigit(word[i + 1])));
  }
  return bytes;
}

std::optional<std::string> defaultPrefix(const std::string& command) {
  // "AT", the extended command's mark (+, ^, %, ...) and at least one
  // character of its name.
  if (command.size() < 4 || upper(command[0]) != 'A' || upper(command[1]) != 'T') return std::nullopt;
  const char mark = command[2];
  if (!isPunctuation(mark) || mark == '&' || mark == '=' || mark == '?' || mark == ';') return std::nullopt;
  const size_t nameEnd = std::min(command.find_first_of("=?;", 3), command.size());
  if (nameEnd < 4) return std::nullopt;
  const std::string rest = command.substr(nameEnd);
  if (!(rest.empty() || rest == "?" || rest == "=?")) return std::nullopt;
  std::string prefix = command.substr(2, nameEnd - 2);
  std::transform(prefix.begin(), prefix.end(), prefix.begin(), upper);
  return prefix + ":";
}

std::string quoted(const std::string& word) {
  std::string text = "\"";
  for (char c : word) {
    const unsigned char byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        text += "\\\"";
        break;
      case '\\':
        text += "\\\\";
        break;
      case '\n':
        text += "\\n";
        break;
      case '\r':
        text += "\\r";
        break;
      case '\t':
        text += "\\t";
        break;
      default:
        if (byte < 0x20 || byte >= 0x7f) {
          char escape[5];
          snprintf(escape, sizeof escape, "\\x%02x", byte);
          text += escape;
        } else {
          text += c;
        }
    }
  }
  return text + "\"";
}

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
