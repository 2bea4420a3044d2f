// SPDX-License-Identifier: Apache-2.0
#include "tools/console/arguments.h"

#include <limits.h>
#include <stdio.h>

#include <algorithm>
#include <charconv>
#include <initializer_list>

#include "tools/console/help_text.h"

namespace orvalex::console {

namespace {

// An option a command takes: --NAME, with or without a value.
struct OptionRule {
  // Spelled with its leading dashes, because splitWords compares it with the typed text up to the
  // first '='.
  const char* name;
  bool takesValue;
};

// A command's words after its name, options apart from the rest.
struct CommandWords {
  // In the order typed. Words after "--" land here too, even those that start with '-'.
  std::vector<std::string> positionals;
  std::vector<std::pair<std::string, std::string>> options;  // name, value ("" for a flag)
  // Empty when the split succeeded. Otherwise splitWords stopped at the offending word, so the
  // other two members hold just what came before it.
  std::string error;

  bool has(const std::string& name) const { return value(name) != nullptr; }
  // Null means the option was not given; a pointer to an empty string means a flag, or an option
  // given an empty value. The pointer leads into options, so it is good only while this object
  // lives and the vector is unchanged. splitWords refuses duplicates, so the first match is the
  // sole one.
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
  // "-5" is a positional, which lets a negative number reach the range checks, while "-x" and "--"
  // count as options. The size test comes first so that an empty word is never indexed.
  return word.size() > 1 && word[0] == '-' && !(word[1] >= '0' && word[1] <= '9');
}

// Whether --help stands among the words, before any "--".
bool asksForHelp(const std::vector<std::string>& words) {
  // Looks at raw words before they are split, so a --help meant as an option's value counts as
  // well: "--text --help" asks for help, while "--text=--help" does not, since whole words are
  // compared.
  for (const std::string& word : words) {
    if (word == "--") return false;
    if (isHelp(word)) return true;
  }
  return false;
}

// Options may stand anywhere among the command's words; "--" ends them.
CommandWords splitWords(const std::vector<std::string>& words, size_t first,
                        std::initializer_list<OptionRule> rules) {
  // first is the index of the first word after the command's name: 1 for "at", 2 for "nv read".
  // With an empty rule list every option is refused, yet "--" still works.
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
    // Split at the first '=' only, so "--prefix=+A=B" gives the name "--prefix" and the value
    // "+A=B". Without a '=', find returns npos and substr takes the whole word as the name.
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
    // Refusing a repeat spares the parsers a choice between two values, and it holds however each
    // is written: "--prefix A --prefix=B" fails here.
    if (split.has(name)) {
      split.error = name + " given twice";
      return split;
    }
    std::string value;
    if (rule->takesValue) {
      if (equals != std::string::npos) {
        value = word.substr(equals + 1);
      } else if (i + 1 < words.size()) {
        // Moving i on keeps the value from being read again as a word of its own. It is taken
        // whatever it looks like: in "--prefix --lines" the prefix is "--lines", and in "--prefix
        // --" the "--" does not end the options.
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

// Puts the topic's words before the message, as in "nv read: missing NAME"; the console topic has
// none, so its messages stand alone. Neither ok nor request is set here, so they keep their
// defaults.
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

// Help is a successful parse: the topic goes into the request as well, so whoever carries it out
// knows which text to show.
ParsedCommandLine help(Topic topic) {
  Request request;
  request.command = Command::Help;
  request.topic = topic;
  return success(topic, request);
}

bool hasControlCharacter(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    // Where char is signed, a byte from 0x80 up would be negative and pass for a control
    // character; the cast keeps UTF-8 text acceptable.
    const unsigned char byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
  });
}

// Checks the number and count words of an NV command; "" when they are good.
std::string numberError(const char* what, const std::string& word, int& value) {
  // value changes only in the Ok case, since parseNumber writes it just before it returns Ok. A
  // caller can therefore pass a field of its request directly and keep the field's default when
  // the word is bad.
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
  // A byte from 0x80 up fails this test whether char is signed or not: it is either negative, so
  // not above 0x20, or not below 0x7f. The space, 0x20, is shut out too.
  const bool printable = std::all_of(name.begin(), name.end(), [](char c) { return c > 0x20 && c < 0x7f; });
  if (!printable) return "NAME " + quoted(name) + " may hold only printable characters, no blanks";
  return "";
}

// Takes exactly one COMMAND. A command text with blanks must arrive as a single word, or its
// second part is reported as an extra argument.
ParsedCommandLine parseAt(const std::vector<std::string>& words) {
  const Topic topic = Topic::At;
  const CommandWords split =
      splitWords(words, 1, {{"--prefix", true}, {"--no-prefix", false}, {"--lines", false}});
  if (!split.error.empty()) return failure(topic, split.error);
  if (split.positionals.empty()) return failure(topic, "missing COMMAND");
  if (split.positionals.size() > 1)
    return failure(topic, "too many arguments: " + quoted(split.positionals[1]));
  // splitWords catches just the same option given twice, so a clash between two different ones has
  // to be found here, in whichever order they came.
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
  // Three outcomes must stay apart: a given prefix is kept even when empty, --no-prefix leaves the
  // field unset, and with neither option defaultPrefix decides, which may also leave it without a
  // prefix.
  if (const std::string* prefix = split.value("--prefix")) {
    request.prefix = *prefix;
  } else if (!split.has("--no-prefix")) {
    request.prefix = defaultPrefix(request.atCommand);
  }
  request.eachLine = split.has("--lines");
  return success(topic, request);
}

// Accepts two or three positionals and checks them from left to right, each check running only
// while error is still empty, so the message names the first bad word.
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
    // The lower bound is needed because "-1" counts as a positional and parses as a number. Zero
    // is allowed. Without a COUNT, byteCount keeps the default it has in Request.
    if (error.empty() && (request.byteCount < 0 || request.byteCount > kNvDataMax)) {
      error = "COUNT " + quoted(args[2]) + " is outside 0.." + std::to_string(kNvDataMax);
    }
  }
  if (!error.empty()) return failure(topic, error);
  request.itemName = args[1];
  return success(topic, request);
}

// The bytes come from one of two sources, a third positional in hex or the value of --text, and
// both end up in request.data under the same size limit.
ParsedCommandLine parseNvWrite(const std::vector<std::string>& words) {
  const Topic topic = Topic::NvWrite;
  const CommandWords split = splitWords(words, 2, {{"--text", true}, {"--yes", false}});
  if (!split.error.empty()) return failure(topic, split.error);
  const std::vector<std::string>& args = split.positionals;
  const std::string* text = split.value("--text");
  // With --text the bytes are already there, so NUMBER and NAME suffice. "nv write 5 AB 5a --text
  // x" has three positionals against two wanted and gets the message about giving both; a fourth
  // positional gets the general one.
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
  // A missing --yes is not a parse error: the request succeeds with confirmed false, and refusing
  // the write is left to the code that carries it out.
  request.confirmed = split.has("--yes");
  std::string error = numberError("NUMBER", args[0], request.itemNumber);
  if (error.empty()) error = itemNameError(args[1]);
  if (!error.empty()) return failure(topic, error);
  request.itemName = args[1];

  if (text != nullptr) {
    request.data.assign(text->begin(), text->end());
  } else {
    // parseHexBytes fills why with the end of a sentence, which the message below completes: HEX
    // "5a0" has an odd number of hex digits.
    std::string why;
    std::optional<std::vector<unsigned char>> bytes = parseHexBytes(args[2], why);
    if (!bytes) return failure(topic, "HEX " + quoted(args[2]) + " " + why);
    request.data = *bytes;
  }
  // Both sources are checked here, after decoding, so the limit counts bytes and not hex digits.
  // It also bounds the size before the narrowing to int below.
  if (request.data.size() > static_cast<size_t>(kNvDataMax)) {
    return failure(topic, std::to_string(request.data.size()) + " bytes are more than an item holds (" +
                              std::to_string(kNvDataMax) + ")");
  }
  request.byteCount = static_cast<int>(request.data.size());
  return success(topic, request);
}

// The operation has to be the word right after "nv": "nv --yes write" is an unknown operation
// "--yes". Help is looked for in each branch separately, so that "nv read --help" gets the text
// for read and "nv --help" the one for both.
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
  // An empty word still counts as a positional, so the test for a missing NAME above does not
  // catch it.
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

// Takes no arguments, so the first positional is already one too many; splitWords with no rules
// turns away the options.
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

// words[1] is "read", already matched by parseOem, so the split starts at index 2. TYPE may be any
// number that fits in an int, negative ones included.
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

// Works as parseNv does, with read as the sole operation. The size test before the last message
// tells a word left out from an empty one, since both make operation empty.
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
    // An empty NODE is refused rather than treated as left out, which would silently ask for
    // something else. The test for empty also has to come before the look at the first character.
    if (request.inputNode.empty() || request.inputNode[0] != '/') {
      return failure(topic, "NODE " + quoted(request.inputNode) + " is no device path (/dev/input/event0)");
    }
  }
  return success(topic, request);
}

// INDEX may be left out, in which case cameraIndex keeps its default. It is parsed into a local
// first, so the request receives it only after the range check.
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
    // Indexes count from 0, so the count itself is already too high: with two cameras, 1 passes
    // and 2 fails. "-1" gets this message too, not one about an unknown option.
    if (error.empty() && (index < 0 || index >= kCameraCount)) {
      error = "INDEX " + quoted(split.positionals[0]) + " is no camera (0.." +
              std::to_string(kCameraCount - 1) + ")";
    }
    if (!error.empty()) return failure(topic, error);
    request.cameraIndex = index;
  }
  return success(topic, request);
}

// The query is checked before the number of words, so "atlock foo bar" complains about "foo" and
// "atlock state bar" about "bar".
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

// Gives 0 to 15, or -1 for a character that is no hex digit. parseNumber also uses it for decimal
// words by comparing the result with the base.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Changes ASCII letters alone and ignores the locale, unlike toupper, so a command gives the same
// prefix on every machine.
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool isPunctuation(char c) {
  const unsigned char byte = static_cast<unsigned char>(c);
  return byte > 0x20 && byte < 0x7f &&
         !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
}

}  // namespace

// words starts with the command itself, not the program's name, and goes to the parsers whole,
// which is why they skip one or two words.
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
  // Commands without an operation share one path through this table, so a new one needs just an
  // entry here and its parser, along with its Topic and texts. nv and oem stay outside because
  // their help topic depends on the second word.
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
    // Help wins over errors elsewhere on the line: "camera 9 --help" shows the help and never
    // reaches the range check.
    if (asksForHelp(words)) return help(entry.topic);
    return entry.parse(words);
  }
  return failure(Topic::Console, "unknown command " + quoted(command));
}

// The whole word must be a number, with no blanks or trailing text. value is left alone unless the
// result is Ok.
NumberParse parseNumber(const std::string& word, int& value) {
  const char* const end = word.data() + word.size();
  // Hex takes no sign: "-0x5" and "+0x5" are read as decimal, stop at the 'x' and are therefore
  // not numbers.
  const bool hex = word.size() > 1 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
  const int base = hex ? 16 : 10;
  // from_chars takes a '-' but no '+' and no "0x"; after a sign or "0x", a
  // digit must follow.
  const bool minus = !hex && !word.empty() && word[0] == '-';
  // Steps over "0x" or a sign to the first digit. Testing that digit refuses "0x", "-", "+-5" and
  // "0x-5"; without the test, from_chars would accept the '-' in the last two.
  const char* const digits = word.data() + (hex ? 2 : (minus || (!word.empty() && word[0] == '+')) ? 1 : 0);
  if (digits == end || hexDigit(*digits) < 0 || hexDigit(*digits) >= base) return NumberParse::NotANumber;
  int number = 0;
  // A minus sign has to be part of what from_chars reads, so that the lowest int, -2147483648,
  // fits although its positive value does not. Hex is no bit pattern: "0xffffffff" is out of
  // range, not -1.
  const std::from_chars_result parsed = std::from_chars(minus ? word.data() : digits, end, number, base);
  // Out of range, the digits are still all read: a word with a bad one is
  // no number.
  if (parsed.ptr != end) return NumberParse::NotANumber;
  if (parsed.ec != std::errc{}) return NumberParse::OutOfRange;
  value = number;
  return NumberParse::Ok;
}

// Takes bare digit pairs without blanks or "0x": in "0x5a" the 'x' is reported. An empty word
// gives an empty vector, which is not the same as nullopt. why is written only on failure.
std::optional<std::vector<unsigned char>> parseHexBytes(const std::string& word, std::string& why) {
  for (char c : word) {
    if (hexDigit(c) < 0) {
      why = "holds " + quoted(std::string(1, c)) + ", which is not a hex digit";
      return std::nullopt;
    }
  }
  // Checked after the digits, so a word with both faults, such as "5g1", is reported for its bad
  // character. The loop below needs an even length, as it reads two characters at a time.
  if (word.size() % 2 != 0) {
    why = "has an odd number of hex digits";
    return std::nullopt;
  }
  std::vector<unsigned char> bytes;
  for (size_t i = 0; i < word.size(); i += 2) {
    // High digit first: "5a" gives 5 * 16 + 10 = 90. Neither digit can be -1 here, because the
    // first loop has turned such words away.
    bytes.push_back(static_cast<unsigned char>(hexDigit(word[i]) * 16 + hexDigit(word[i + 1])));
  }
  return bytes;
}

// Returns nullopt when the command is not an extended read, test or command without parameters;
// parseAt then sends it without a prefix. Case does not matter: "at+cgclass?" gives "+CGCLASS:".
std::optional<std::string> defaultPrefix(const std::string& command) {
  // "AT", the extended command's mark (+, ^, %, ...) and at least one
  // character of its name.
  if (command.size() < 4 || upper(command[0]) != 'A' || upper(command[1]) != 'T') return std::nullopt;
  const char mark = command[2];
  // '&' starts basic commands such as AT&F, and '=', '?' and ';' end a name rather than begin one.
  if (!isPunctuation(mark) || mark == '&' || mark == '=' || mark == '?' || mark == ';') return std::nullopt;
  // The search starts at 3, just past the mark. In "AT+CGCLASS?" it finds the '?' at 10, so the
  // prefix takes the 8 characters from index 2, "+CGCLASS". With nothing found, npos is cut down
  // to the command's size.
  const size_t nameEnd = std::min(command.find_first_of("=?;", 3), command.size());
  // The name is empty when its end comes right after the mark, as in "AT+=?", where nameEnd is 3.
  if (nameEnd < 4) return std::nullopt;
  const std::string rest = command.substr(nameEnd);
  // What follows the name decides: "AT^FDAC=33" leaves "=33", a set, and a command joined with ';'
  // leaves more than a '?', so both go without a prefix.
  if (!(rest.empty() || rest == "?" || rest == "=?")) return std::nullopt;
  std::string prefix = command.substr(2, nameEnd - 2);
  std::transform(prefix.begin(), prefix.end(), prefix.begin(), upper);
  return prefix + ":";
}

// Makes a word visible in a message whatever it holds: blanks at its ends show, an empty word
// appears as "", and control bytes cannot disturb the terminal. Escaping the quote and the
// backslash keeps the result unambiguous.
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
          // Room for the backslash, the 'x', two digits and the closing zero. byte is unsigned so
          // that two digits always suffice; a negative char would widen to int and print as eight.
          // The two bytes of a UTF-8 "é" come out as \xc3\xa9.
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

}  // namespace orvalex::console
