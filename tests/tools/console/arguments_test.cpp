// SPDX-License-Identifier: Apache-2.0
// The console's command line and output forms, without the library: what
// each command's words ask for, and the message of each bad word.

#include "tools/console/arguments.h"

#include <gtest/gtest.h>
#include <limits.h>

#include <string>
#include <vector>

#include "host/text/escaped_text.h"
#include "tools/console/format.h"
#include "tools/console/help_text.h"

namespace orvalex::console {
namespace {

using Words = std::vector<std::string>;
using Bytes = std::vector<unsigned char>;

// Shows a command line in a failure message. Each word goes through quoted(), so an empty word or
// a control character stays visible; no words at all give an empty text.
std::string describe(const Words& words) {
  std::string text;
  for (const std::string& word : words) text += quoted(word) + " ";
  return text;
}

// The table fixes two rules besides the values. A sign goes with decimal digits and not with 0x,
// and the shape of the whole word is judged before its range: a long run of digits is OutOfRange,
// but the same run with an x at its end is NotANumber.
TEST(ConsoleNumbers, DecimalWithSignOrHexAfter0xWithinInt) {
  const struct {
    const char* word;
    NumberParse parse;
    // Compared for the Ok rows alone; the 0 in the other rows is a filler.
    int value;
  } cases[] = {
      {"0", NumberParse::Ok, 0},
      {"208", NumberParse::Ok, 208},
      {"+7", NumberParse::Ok, 7},
      {"-5", NumberParse::Ok, -5},
      {"0xaf", NumberParse::Ok, 175},
      {"0XAF", NumberParse::Ok, 175},
      {"007", NumberParse::Ok, 7},
      {"2147483647", NumberParse::Ok, INT_MAX},
      {"-2147483648", NumberParse::Ok, INT_MIN},
      {"0x7fffffff", NumberParse::Ok, INT_MAX},
      {"2147483648", NumberParse::OutOfRange, 0},
      {"-2147483649", NumberParse::OutOfRange, 0},
      {"0x80000000", NumberParse::OutOfRange, 0},
      {"99999999999999999999999", NumberParse::OutOfRange, 0},
      {"", NumberParse::NotANumber, 0},
      {"-", NumberParse::NotANumber, 0},
      {"0x", NumberParse::NotANumber, 0},
      {"12x", NumberParse::NotANumber, 0},
      {"1a", NumberParse::NotANumber, 0},
      {" 1", NumberParse::NotANumber, 0},
      {"1 ", NumberParse::NotANumber, 0},
      {"-0x10", NumberParse::NotANumber, 0},
      {"0x-1", NumberParse::NotANumber, 0},
      {"0x+1", NumberParse::NotANumber, 0},
      {"+-1", NumberParse::NotANumber, 0},
      {"-+1", NumberParse::NotANumber, 0},
      {"--1", NumberParse::NotANumber, 0},
      {"99999999999999999999999x", NumberParse::NotANumber, 0},
  };
  for (const auto& c : cases) {
    // A start value that no row expects, so a write to the output by a failed parse shows up.
    int value = 12345;
    EXPECT_EQ(c.parse, parseNumber(c.word, value)) << quoted(c.word);
    // A refused word must leave the output as it was: for "12x" the expected value is the 12345
    // set above, for "0xaf" it is 175.
    EXPECT_EQ(c.parse == NumberParse::Ok ? c.value : 12345, value) << quoted(c.word);
  }
}

// The parser returns an optional. A list of bytes, even an empty one, is success, and no value
// means that `why` holds the reason.
TEST(ConsoleHexBytes, PairsOfDigitsInEitherCase) {
  std::string why;
  EXPECT_EQ(Bytes({0x5a, 0x00, 0xff, 0xab}), parseHexBytes("5a00FFaB", why));
  // An empty word is a valid list of no bytes, which differs from a refused word.
  EXPECT_EQ(Bytes{}, parseHexBytes("", why));

  // A wrong character is reported before an odd length: "5a 00" has five characters, yet the
  // reason names the blank. The odd-length reason is left for words such as "abc", whose
  // characters are all hex digits. There is no 0x form here, so "0x5a" is refused at its x.
  const struct {
    const char* word;
    // The second half of a message; the command line parser puts the command and the quoted word
    // before it, as in: nv write: HEX "abc" has an odd number of hex digits.
    const char* why;
  } bad[] = {
      {"abc", "has an odd number of hex digits"},           {"zz", "holds \"z\", which is not a hex digit"},
      {"5a 00", "holds \" \", which is not a hex digit"},   {"0x5a", "holds \"x\", which is not a hex digit"},
      {"5\n", "holds \"\\n\", which is not a hex digit"},
  };
  for (const auto& c : bad) {
    // The string is shared by the rows, so the reason of the row before is removed first; a parser
    // that failed without giving a reason would otherwise go unnoticed.
    why.clear();
    EXPECT_FALSE(parseHexBytes(c.word, why).has_value()) << quoted(c.word);
    EXPECT_EQ(c.why, why) << quoted(c.word);
  }
}

// A word in a message is quoted as every host tool shows a text: the
// escaped-text form, with a quote inside escaped.
TEST(ConsoleQuoted, IsTheEscapedTextFormInQuotes) {
  // A text of all 256 byte values, built a character at a time so that the zero byte is kept
  // instead of ending the text.
  std::string every;
  for (int c = 0; c < 256; ++c) every += static_cast<char>(c);
  std::string expected;
  // Quotes get their backslash after escape() has run. In the other order escape() would also
  // treat the added backslashes as text and double them.
  for (const char c : hosttext::escape(every)) expected += c == '"' ? std::string("\\\"") : std::string(1, c);
  EXPECT_EQ("\"" + expected + "\"", console::quoted(every));
  EXPECT_EQ("\"say \\\"hi\\\"\\n\"", console::quoted(std::string("say \"hi\"\n")));
}

// A default prefix needs AT in either case, then +, ^ or % with a name, then nothing, "?" or "=?".
// For "At%Xy?" the At and the ? are dropped, the name is put in capitals and a colon is added,
// which gives "%XY:". Sets, several commands joined by ";", and basic commands such as ATI or AT&F
// have none.
TEST(ConsoleDefaultPrefix, ReadsTestsAndBareExtendedCommandsAnswerUnderTheirName) {
  const struct {
    const char* command;
    const char* prefix;  // nullptr: none
  } cases[] = {
      {"AT+XGENDATA", "+XGENDATA:"},
      {"at+xgendata", "+XGENDATA:"},
      {"AT^FTXON?", "^FTXON:"},
      {"AT+CGCLASS=?", "+CGCLASS:"},
      {"At%Xy?", "%XY:"},
      {"AT+X", "+X:"},
      {"AT^FDAC=33", nullptr},
      {"AT+CGCLASS=\"A\"", nullptr},
      {"AT+CSQ;+CREG?", nullptr},
      {"ATI", nullptr},
      {"AT", nullptr},
      {"ATE0Q0V1", nullptr},
      {"AT&F", nullptr},
      {"AT+", nullptr},
      {"AT+?", nullptr},
      {"AT+=?", nullptr},
      {"XT+CSQ", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    const std::optional<std::string> prefix = defaultPrefix(c.command);
    if (c.prefix == nullptr) {
      // The message is built when the check fails, which is when a prefix exists to be shown.
      EXPECT_FALSE(prefix.has_value()) << c.command << " gives " << prefix.value_or("");
    } else {
      // The expected text is wrapped in an optional, so a missing prefix fails the comparison and
      // is not dereferenced.
      EXPECT_EQ(std::optional<std::string>(c.prefix), prefix) << c.command;
    }
  }
}

// The prefix has three states that must be kept apart: a text to look for, an empty text given
// with --prefix "", and no prefix at all. Without an option it comes from the command itself, so
// AT+XGENDATA gets "+XGENDATA:" and the set AT^FDAC=33 gets none.
TEST(ConsoleCommandLine, AtTakesTheSenderFromThePrefix) {
  const struct {
    Words words;
    std::optional<std::string> prefix;
    bool eachLine;
  } cases[] = {
      {{"at", "AT+XGENDATA"}, "+XGENDATA:", false},
      {{"at", "AT+XSIMSTATE?", "--prefix", "+X", "--lines"}, "+X", true},
      {{"at", "--lines", "--prefix=+X", "AT+XSIMSTATE?"}, "+X", true},
      {{"at", "ATI", "--prefix", ""}, "", false},
      {{"at", "AT+XGENDATA", "--no-prefix"}, std::nullopt, false},
      {{"at", "AT^FDAC=33"}, std::nullopt, false},
      {{"at", "--", "AT"}, std::nullopt, false},
  };
  for (const auto& c : cases) {
    const ParsedCommandLine parsed = parseCommandLine(c.words);
    // Stops at the first line that fails to parse, as its request would have nothing useful to
    // compare.
    ASSERT_TRUE(parsed.ok) << describe(c.words) << parsed.error;
    EXPECT_EQ(Command::At, parsed.request.command);
    EXPECT_EQ(c.prefix, parsed.request.prefix) << describe(c.words);
    EXPECT_EQ(c.eachLine, parsed.request.eachLine) << describe(c.words);
  }
  // The loop does not compare the command word. This row has it behind both options, so it shows
  // that options and their values are not mistaken for COMMAND.
  EXPECT_EQ("AT+XSIMSTATE?", parseCommandLine(cases[2].words).request.atCommand);
}

// One variable takes the result of each parse in turn, so each block checks a fresh request and
// nothing carries over from the block before.
TEST(ConsoleCommandLine, NvItemsTakeNumberNameAndBytes) {
  ParsedCommandLine parsed = parseCommandLine({"nv", "read", "0xaf", "FAC11"});
  ASSERT_TRUE(parsed.ok) << parsed.error;
  EXPECT_EQ(Command::NvRead, parsed.request.command);
  // Hex af is 10 * 16 + 15 = 175.
  EXPECT_EQ(175, parsed.request.itemNumber);
  EXPECT_EQ("FAC11", parsed.request.itemName);
  // Without a COUNT the whole data field is asked for.
  EXPECT_EQ(kNvDataMax, parsed.request.byteCount);

  // A negative NUMBER is an argument although it begins with a dash. A COUNT of 0 is kept as 0 and
  // does not fall back to the whole field.
  parsed = parseCommandLine({"nv", "read", "-1", "LOGCTL", "0"});
  ASSERT_TRUE(parsed.ok) << parsed.error;
  EXPECT_EQ(-1, parsed.request.itemNumber);
  EXPECT_EQ(0, parsed.request.byteCount);

  // Options may stand before the arguments. The count of a write follows from its data: "5a00" is
  // two bytes.
  parsed = parseCommandLine({"nv", "write", "--yes", "208", "LOGCTL", "5a00"});
  ASSERT_TRUE(parsed.ok) << parsed.error;
  EXPECT_EQ(Command::NvWrite, parsed.request.command);
  EXPECT_EQ(Bytes({0x5a, 0x00}), parsed.request.data);
  EXPECT_EQ(2, parsed.request.byteCount);
  EXPECT_TRUE(parsed.request.confirmed);

  // --text takes the next word as it stands, dashes included.
  parsed = parseCommandLine({"nv", "write", "2", "SN", "--text", "--yes"});
  ASSERT_TRUE(parsed.ok) << parsed.error;
  EXPECT_EQ(Bytes({'-', '-', 'y', 'e', 's'}), parsed.request.data);
  // The word --yes was used up as the text, so nothing confirms the write. The parse still
  // succeeds, because a missing confirmation is no error of the command line; the console refuses
  // it later with a status of its own.
  EXPECT_FALSE(parsed.request.confirmed);

  // With "=" the value ends inside the same word. The text is therefore empty, and the following
  // --yes counts as an option again.
  parsed = parseCommandLine({"nv", "write", "2", "SN", "--text=", "--yes"});
  ASSERT_TRUE(parsed.ok) << parsed.error;
  EXPECT_EQ(Bytes{}, parsed.request.data);
  EXPECT_TRUE(parsed.request.confirmed);

  // The longest data allowed: two hex digits a byte make 208 digits for 104 bytes. The table of
  // bad words has the case one byte longer.
  parsed = parseCommandLine({"nv", "write", "2", "SN", std::string(2 * kNvDataMax, 'f')});
  ASSERT_TRUE(parsed.ok) << parsed.error;
  EXPECT_EQ(static_cast<size_t>(kNvDataMax), parsed.request.data.size());
}

TEST(ConsoleCommandLine, TagAndBoard) {
  ParsedCommandLine parsed = parseCommandLine({"tag", "hw_version"});
  ASSERT_TRUE(parsed.ok) << parsed.error;
  EXPECT_EQ(Command::Tag, parsed.request.command);
  EXPECT_EQ("hw_version", parsed.request.tag);
  // A name of exactly kTagMax characters still passes; one more is refused in the table of bad
  // words.
  EXPECT_TRUE(parseCommandLine({"tag", std::string(kTagMax, 't')}).ok);
  parsed = parseCommandLine({"board"});
  ASSERT_TRUE(parsed.ok) << parsed.error;
  EXPECT_EQ(Command::Board, parsed.request.command);
}

// These commands share the number parser and the positional rules of the others. What differs is
// how a left-out argument is told: an empty node for input, an empty optional for camera.
TEST(ConsoleCommandLine, TheReadOnlyQueriesOfOemInputCameraAndLock) {
  ParsedCommandLine parsed = parseCommandLine({"oem", "read", "0x1c"});
  ASSERT_TRUE(parsed.ok) << parsed.error;
  EXPECT_EQ(Command::OemRead, parsed.request.command);
  // Hex 1c is 16 + 12 = 28, so TYPE takes the same number forms as an NV item's NUMBER.
  EXPECT_EQ(28, parsed.request.oemType);
  parsed = parseCommandLine({"input"});
  ASSERT_TRUE(parsed.ok) << parsed.error;
  EXPECT_EQ(Command::Input, parsed.request.command);
  // No node given is an empty text, which the command takes as a request to go through the whole
  // input folder.
  EXPECT_EQ("", parsed.request.inputNode);
  parsed = parseCommandLine({"input", "/dev/input/event1"});
  ASSERT_TRUE(parsed.ok) << parsed.error;
  EXPECT_EQ("/dev/input/event1", parsed.request.inputNode);
  parsed = parseCommandLine({"camera"});
  ASSERT_TRUE(parsed.ok) << parsed.error;
  EXPECT_EQ(Command::Camera, parsed.request.command);
  // An optional, because 0 is a real camera index and could not also stand for "none given".
  EXPECT_FALSE(parsed.request.cameraIndex.has_value());
  parsed = parseCommandLine({"camera", "1"});
  ASSERT_TRUE(parsed.ok) << parsed.error;
  // The fallback of -1 turns a missing index into a plain failed comparison.
  EXPECT_EQ(1, parsed.request.cameraIndex.value_or(-1));
  parsed = parseCommandLine({"atlock", "state"});
  ASSERT_TRUE(parsed.ok) << parsed.error;
  EXPECT_EQ(Command::AtLockState, parsed.request.command);
}

// A help word makes the parse succeed whatever else is wrong on the line. The topic is the deepest
// command recognised before it: "nv bogus" stays at nv, while "nv read x TOOLONGNAME" already
// belongs to nv read, although both of its arguments are bad.
TEST(ConsoleCommandLine, HelpWinsOverEveryOtherWord) {
  const struct {
    Words words;
    Topic topic;
  } cases[] = {
      {{"--help"}, Topic::Console},
      {{"-h"}, Topic::Console},
      {{"at", "--help"}, Topic::At},
      {{"at", "--bogus", "-h"}, Topic::At},
      {{"nv", "--help"}, Topic::Nv},
      {{"nv", "bogus", "--help"}, Topic::Nv},
      {{"nv", "read", "x", "TOOLONGNAME", "--help"}, Topic::NvRead},
      {{"nv", "write", "--help"}, Topic::NvWrite},
      {{"tag", "--help"}, Topic::Tag},
      {{"board", "--help"}, Topic::Board},
      {{"oem", "--help"}, Topic::Oem},
      {{"oem", "read", "x", "--help"}, Topic::OemRead},
      {{"input", "a", "b", "--help"}, Topic::Input},
      {{"camera", "-h"}, Topic::Camera},
      {{"atlock", "--help"}, Topic::AtLock},
  };
  for (const auto& c : cases) {
    const ParsedCommandLine parsed = parseCommandLine(c.words);
    ASSERT_TRUE(parsed.ok) << describe(c.words) << parsed.error;
    EXPECT_EQ(Command::Help, parsed.request.command) << describe(c.words);
    EXPECT_EQ(c.topic, parsed.request.topic) << describe(c.words);
    // Position 0 means that the help text begins with the usage line of its topic; a usage line
    // further down would not do.
    EXPECT_EQ(
        0u, std::string(helpText(c.topic)).find(std::string("usage: orvalex-console ") + topicWords(c.topic)))
        << describe(c.words);
  }
  // After "--" it is a word like any other.
  EXPECT_FALSE(parseCommandLine({"tag", "--", "--help", "x"}).ok);
}

// Each row has one mistake to report, with the exact message and the topic whose help the console
// then points to. The topic narrows with the words understood so far: an unknown command has that
// of the console, "nv erase" that of nv, and a bad NAME that of nv read or nv write.
TEST(ConsoleCommandLine, EveryBadWordHasItsMessage) {
  // 210 digits are an even number, so the word passes the check for pairs and is refused for its
  // 105 bytes.
  const std::string longHex(2 * kNvDataMax + 2, 'a');
  const std::string longText(kNvDataMax + 1, 't');
  const struct {
    Words words;
    Topic topic;
    // The message without the program's name, which the console puts before it when it prints.
    std::string error;
  } cases[] = {
      {{}, Topic::Console, "no command given"},
      {{"bogus"}, Topic::Console, "unknown command \"bogus\""},
      {{"at"}, Topic::At, "at: missing COMMAND"},
      {{"at", ""}, Topic::At, "at: COMMAND is empty"},
      {{"at", "AT\rATZ"}, Topic::At, "at: COMMAND \"AT\\rATZ\" holds a control character"},
      {{"at", "AT", "ATI"}, Topic::At, "at: too many arguments: \"ATI\""},
      {{"at", "AT", "--prefix"}, Topic::At, "at: --prefix needs a value"},
      {{"at", "AT", "--prefix", "+X", "--prefix", "+Y"}, Topic::At, "at: --prefix given twice"},
      {{"at", "AT", "--prefix", "+X", "--no-prefix"},
       Topic::At,
       "at: --prefix and --no-prefix exclude each other"},
      {{"at", "AT", "--lines=1"}, Topic::At, "at: --lines takes no value"},
      {{"at", "AT", "--yes"}, Topic::At, "at: unknown option \"--yes\""},
      {{"nv"}, Topic::Nv, "nv: missing the operation: read or write"},
      {{"nv", "erase"}, Topic::Nv, "nv: unknown operation \"erase\" (read or write)"},
      {{"nv", "read"}, Topic::NvRead, "nv read: missing NUMBER and NAME"},
      {{"nv", "read", "2"}, Topic::NvRead, "nv read: missing NAME"},
      {{"nv", "read", "2", "SN", "4", "5"}, Topic::NvRead, "nv read: too many arguments: \"5\""},
      {{"nv", "read", "12x", "SN"},
       Topic::NvRead,
       "nv read: NUMBER \"12x\" is not a number (decimal, or hex after 0x)"},
      {{"nv", "read", "99999999999", "SN"},
       Topic::NvRead,
       "nv read: NUMBER \"99999999999\" does not fit in a 32-bit signed number"},
      {{"nv", "read", "2", "TOOLONGN"},
       Topic::NvRead,
       "nv read: NAME \"TOOLONGN\" is longer than 7 characters"},
      {{"nv", "read", "2", ""}, Topic::NvRead, "nv read: NAME is empty"},
      {{"nv", "read", "2", "S N"},
       Topic::NvRead,
       "nv read: NAME \"S N\" may hold only printable characters, no blanks"},
      {{"nv", "read", "2", "SN", "105"}, Topic::NvRead, "nv read: COUNT \"105\" is outside 0..104"},
      {{"nv", "read", "2", "SN", "-1"}, Topic::NvRead, "nv read: COUNT \"-1\" is outside 0..104"},
      {{"nv", "read", "2", "SN", "ten"},
       Topic::NvRead,
       "nv read: COUNT \"ten\" is not a number (decimal, or hex after 0x)"},
      {{"nv", "read", "2", "SN", "--yes"}, Topic::NvRead, "nv read: unknown option \"--yes\""},
      {{"nv", "write", "2", "SN"}, Topic::NvWrite, "nv write: missing the bytes: HEX or --text TEXT"},
      {{"nv", "write", "2", "SN", "abc", "--yes"},
       Topic::NvWrite,
       "nv write: HEX \"abc\" has an odd number of hex digits"},
      {{"nv", "write", "2", "SN", "zz", "--yes"},
       Topic::NvWrite,
       "nv write: HEX \"zz\" holds \"z\", which is not a hex digit"},
      {{"nv", "write", "2", "SN", longHex, "--yes"},
       Topic::NvWrite,
       "nv write: 105 bytes are more than an item holds (104)"},
      {{"nv", "write", "2", "SN", "--text", longText},
       Topic::NvWrite,
       "nv write: 105 bytes are more than an item holds (104)"},
      {{"nv", "write", "2", "SN", "5a", "--text", "Z"},
       Topic::NvWrite,
       "nv write: give the bytes as HEX or as --text TEXT, not both"},
      {{"nv", "write", "2", "SN", "5a", "5b"}, Topic::NvWrite, "nv write: too many arguments: \"5b\""},
      {{"nv", "write", "2", "SN", "--text"}, Topic::NvWrite, "nv write: --text needs a value"},
      {{"nv", "write", "0x", "SN", "5a"},
       Topic::NvWrite,
       "nv write: NUMBER \"0x\" is not a number (decimal, or hex after 0x)"},
      {{"nv", "write", "2", "TOOLONGN", "5a", "--yes"},
       Topic::NvWrite,
       "nv write: NAME \"TOOLONGN\" is longer than 7 characters"},
      {{"nv", "write", "2", "SN", "5a", "--yes", "--yes"}, Topic::NvWrite, "nv write: --yes given twice"},
      {{"tag"}, Topic::Tag, "tag: missing NAME"},
      {{"tag", ""}, Topic::Tag, "tag: NAME is empty"},
      {{"tag", std::string(kTagMax + 1, 't')},
       Topic::Tag,
       "tag: NAME \"" + std::string(kTagMax + 1, 't') + "\" is longer than 49 characters"},
      {{"tag", "a", "b"}, Topic::Tag, "tag: too many arguments: \"b\""},
      {{"board", "x"}, Topic::Board, "board: too many arguments: \"x\""},
      {{"board", "--all"}, Topic::Board, "board: unknown option \"--all\""},
      {{"oem"}, Topic::Oem, "oem: missing the operation: read"},
      {{"oem", "write", "3"}, Topic::Oem, "oem: unknown operation \"write\" (read)"},
      {{"oem", "read"}, Topic::OemRead, "oem read: missing TYPE"},
      {{"oem", "read", "three"},
       Topic::OemRead,
       "oem read: TYPE \"three\" is not a number (decimal, or hex after 0x)"},
      {{"oem", "read", "3", "4"}, Topic::OemRead, "oem read: too many arguments: \"4\""},
      {{"input", "event0"}, Topic::Input, "input: NODE \"event0\" is no device path (/dev/input/event0)"},
      {{"input", "/dev/input/event0", "x"}, Topic::Input, "input: too many arguments: \"x\""},
      {{"camera", "2"}, Topic::Camera, "camera: INDEX \"2\" is no camera (0..1)"},
      {{"camera", "-1"}, Topic::Camera, "camera: INDEX \"-1\" is no camera (0..1)"},
      {{"camera", "rear"},
       Topic::Camera,
       "camera: INDEX \"rear\" is not a number (decimal, or hex after 0x)"},
      {{"atlock"}, Topic::AtLock, "atlock: missing the query: state"},
      {{"atlock", "open"}, Topic::AtLock, "atlock: unknown query \"open\" (state)"},
      {{"atlock", "state", "now"}, Topic::AtLock, "atlock: too many arguments: \"now\""},
  };
  // The checks in this loop do not stop the test, so one run reports all the rows that went wrong.
  for (const auto& c : cases) {
    const ParsedCommandLine parsed = parseCommandLine(c.words);
    EXPECT_FALSE(parsed.ok) << describe(c.words);
    EXPECT_EQ(c.error, parsed.error) << describe(c.words);
    // The topic is read from the result and not from its request, since a failed parse has no
    // request to go by.
    EXPECT_EQ(c.topic, parsed.topic) << describe(c.words);
  }
}

// The number is kept in front of the words, so a code outside the known ones, such as -4, can
// still be told from the text.
TEST(ConsoleFormat, ResultCodesInWords) {
  EXPECT_EQ("0 ok", atResultWords(0));
  EXPECT_EQ("-1 channel could not be opened", atResultWords(-1));
  EXPECT_EQ("-2 command failed", atResultWords(-2));
  EXPECT_EQ("-3 no response text", atResultWords(-3));
  EXPECT_EQ("-4 unknown result", atResultWords(-4));
}

// The library returns the matching lines joined without a separator, so the start of the prefix is
// the one place to cut. Text before the first prefix becomes a line of its own.
TEST(ConsoleFormat, TheJoinedAnswerSplitsWhereThePrefixBegins) {
  using Lines = std::vector<std::string>;
  // "+X" begins at offsets 0 and 13, so the text is cut once, at 13. The short prefix is what lets
  // two lines of different names be found.
  EXPECT_EQ((Lines{"+XSIMSTATE: 1", "+XLOCK: 0"}), splitAtPrefix("+XSIMSTATE: 1+XLOCK: 0", "+X"));
  EXPECT_EQ((Lines{"+C: 1", "+C: 2", "+C:"}), splitAtPrefix("+C: 1+C: 2+C:", "+C:"));
  // An empty prefix would match at each position, so it means no cut at all.
  EXPECT_EQ((Lines{"+C:+C:"}), splitAtPrefix("+C:+C:", ""));
  EXPECT_EQ((Lines{"cut", "+C: 1"}), splitAtPrefix("cut+C: 1", "+C:"));
  EXPECT_EQ((Lines{"+C+C+C"}), splitAtPrefix("+C+C+C", "+C+C+C"));
  // An empty answer gives no line, not one empty line.
  EXPECT_EQ(Lines{}, splitAtPrefix("", "+C:"));
}

// A row holds 16 bytes. A shorter last row is filled with blanks so that its text column stays in
// place, and bytes such as 00, ff and 7f show as a dot.
TEST(ConsoleFormat, HexDumpShowsOffsetsBytesAndText) {
  // The length of 16 keeps the two zero bytes after the 14 characters; without it the text would
  // end at the first of them. With the four bytes added there are 20, so the second row starts at
  // offset 0010.
  const std::string bytes = std::string("QX4A2409000123\0\0", 16) + "RF\xff\x7f";
  EXPECT_EQ(
      "0000  51 58 34 41 32 34 30 39 30 30 30 31 32 33 00 00  QX4A2409000123..\n"
      "0010  52 46 ff 7f                                      RF..\n",
      hexDump(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
  // No bytes give no row, not even an offset.
  EXPECT_EQ("", hexDump(reinterpret_cast<const unsigned char*>(bytes.data()), 0));
  EXPECT_EQ("1 byte", byteCount(1));
  EXPECT_EQ("0 bytes", byteCount(0));
}

}  // namespace
}  // namespace orvalex::console
