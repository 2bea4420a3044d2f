// SPDX-License-Identifier: Apache-2.0
#include "simulator/modem/modem.h"

#include <ctype.h>

#include <sstream>

#include "host/text/escaped_text.h"
#include "simulator/modem/text.h"

namespace orvalex::sim {

namespace {

// Answers AT command lines from a map of state items held as text. The constructor fills the map
// from kItems, and set() checks a value by its item's Kind before storing it, so state files,
// --set and AT writes with "=" keep to the same rules. execute() takes off the AT prefix and hands
// the rest to executeBasic() or executeExtended(), which build an Answer. format() then turns that
// into bytes under the verbose and quiet flags, which the command may just have changed: ATQ1
// already gets no result code of its own.
enum class Kind { Bit, Integer, Channel, Class, Line };

struct ItemDefinition {
  const char* key;
  Kind kind;
  // Goes into the map without passing through valid(), so a new entry must hold a value that its
  // kind accepts.
  const char* initial;
};

// Every state item, with the value it has when neither a state file nor a
// flag sets it.
const ItemDefinition kItems[] = {
    {"echo", Kind::Bit, "1"},
    {"tmode", Kind::Integer, "0"},
    {"fchan", Kind::Channel, "0,0,9750"},
    {"fdac", Kind::Integer, "24"},
    {"ftxon", Kind::Bit, "0"},
    {"simless", Kind::Bit, "0"},
    {"cgclass", Kind::Class, "B"},
    {"trace", Kind::Bit, "0"},
    {"xsio", Kind::Integer, "0"},
    {"xcellinfo", Kind::Line, "+XCELLINFO: 0,460,01,2A3F,0C51,62,-71"},
    {"xsimstate", Kind::Line, "+XSIMSTATE: 1,5,0,0"},
    {"xlock", Kind::Line, "+XLOCK: \"PN\",0,0;\"PU\",0,0;\"PP\",0,0;\"PC\",0,0;\"PS\",0,0"},
    {"xgendata", Kind::Line, "+XGENDATA: \"VLXM-2 ORVALEX-SIM 1.0.0\""},
};

// A setting that an extended command reads with "?" and sets with "=".
struct Setting {
  const char* name;    // command name, upper case
  const char* key;     // state item
  const char* answer;  // read answer: this text, then the value
  bool quoted;         // the value is quoted in the read answer
};

// Each key must also stand in kItems, or item() throws on a read and set() refuses a write. The
// value follows the answer text directly, so a space after the colon belongs in the table: ^FDAC?
// gives "^FDAC:24", +TRACE? gives "+TRACE: 0".
const Setting kSettings[] = {
    {"^TMODE", "tmode", "^TMODE:", false},       {"^FCHAN", "fchan", "^FCHAN:", false},
    {"^FDAC", "fdac", "^FDAC:", false},          {"^FTXON", "ftxon", "^FTXON:", false},
    {"^SIMLESS", "simless", "^SIMLESS:", false}, {"+CGCLASS", "cgclass", "+CGCLASS: ", true},
    {"+TRACE", "trace", "+TRACE: ", false},      {"+XSIO", "xsio", "+XSIO: ", false},
};

// A report that a command answers with state lines: read form "NAME?" or,
// for an action command, the bare "NAME".
struct Report {
  const char* name;
  bool action;
  // Sent in this order: +XSIMSTATE? gives the xsimstate line, then the xlock line.
  std::vector<const char*> keys;
};

const Report kReports[] = {
    {"+XCELLINFO", false, {"xcellinfo"}},
    {"+XSIMSTATE", false, {"xsimstate", "xlock"}},
    {"+XGENDATA", true, {"xgendata"}},
};

const ItemDefinition* findItem(const std::string& key) {
  for (const ItemDefinition& definition : kItems) {
    if (key == definition.key) return &definition;
  }
  return nullptr;
}

bool valid(Kind kind, const std::string& value) {
  switch (kind) {
    case Kind::Bit:
      return value == "0" || value == "1";
    case Kind::Integer:
      return isInteger(value);
    case Kind::Channel: {
      const std::vector<std::string> numbers = split(value, ',');
      // Exactly three integers are needed: "0,0,9750" passes, "0,9750" does not.
      if (numbers.size() != 3) return false;
      for (const std::string& number : numbers) {
        if (!isInteger(number)) return false;
      }
      return true;
    }
    case Kind::Class:
      // Compared with case, unlike command names: AT+CGCLASS="b" gets ERROR.
      return value == "A" || value == "B" || value == "CG" || value == "CC";
    case Kind::Line:
      // Even an empty text is accepted; executeExtended() then leaves that line out of its report.
      return true;
  }
  return false;
}

// Result codes of V.250 in numeric form (V0).
std::string numericCode(const std::string& final) {
  static const struct {
    const char* verbose;
    const char* numeric;
  } kCodes[] = {{"OK", "0"},          {"CONNECT", "1"}, {"NO CARRIER", "3"}, {"ERROR", "4"},
                {"NO DIALTONE", "6"}, {"BUSY", "7"},    {"NO ANSWER", "8"}};
  for (const auto& code : kCodes) {
    if (final == code.verbose) return code.numeric;
  }
  // A text outside the table, such as "+CME ERROR: 10", keeps its words even under V0.
  return final;
}

}  // namespace

Answer finalOnly(const std::string& final) {
  Answer answer;
  answer.final = final;
  return answer;
}

Modem::Modem() {
  for (const ItemDefinition& definition : kItems) items_[definition.key] = definition.initial;
}

bool Modem::set(const std::string& key, const std::string& value, std::string& error) {
  const ItemDefinition* definition = findItem(key);
  if (definition == nullptr) {
    error = "unknown state item '" + key + "'";
    return false;
  }
  if (!valid(definition->kind, value)) {
    error = "'" + value + "' is not a value of " + key;
    return false;
  }
  // Reached only after both checks, so a refused value leaves the old one in place.
  items_[key] = value;
  return true;
}

// Lines take effect as they are read: an item given twice keeps the later value, and a load that
// fails may already have changed items named further up.
bool Modem::load(const std::string& name, const std::string& text, std::string& error) {
  std::istringstream in(text);
  return forEachContentLine(in, [&](int number, const std::string& content) {
    // Only the first '=' splits the line, so a value may hold more of them. It is trimmed before
    // it is unescaped, so that blanks written as escapes are kept.
    const size_t equals = content.find('=');
    std::string reason;
    if (equals == std::string::npos) {
      reason = "no '='";
    } else if (set(trim(content.substr(0, equals)), hosttext::unescape(trim(content.substr(equals + 1))),
                   reason)) {
      return true;
    }
    error = name + ":" + std::to_string(number) + ": " + reason;
    return false;
  });
}

// at() throws for a key outside kItems. Known keys are always present, since the constructor
// enters them all and nothing erases one.
const std::string& Modem::item(const std::string& key) const { return items_.at(key); }

// Touches only echo, verbose and quiet. Items such as fdac keep their values through ATZ, while
// echo returns to 1 even if the state file set it to 0.
void Modem::resetSettings() {
  // Whole strings assigned: GCC 12 at -O3 warns falsely (-Wrestrict) of a
  // literal assigned into a map's string.
  items_["echo"] = std::string("1");
  verbose_ = true;
  quiet_ = false;
}

Answer Modem::execute(const std::string& commandLine) {
  const std::string line = trim(commandLine);
  if (!startsWithNoCase(line, "AT")) return finalOnly("ERROR");
  const std::string body = line.substr(2);
  if (body.empty()) return finalOnly("OK");
  // The first character alone decides, so ATE0+TRACE? goes to executeBasic(), which turns echo off
  // and then answers ERROR at the '+'.
  if (body[0] == '+' || body[0] == '^') return executeExtended(body);
  return executeBasic(body);
}

// Basic commands, several in a row as in "E0Q0V1": E echo, Q quiet, V
// verbose, Z reset, I identification.
Answer Modem::executeBasic(const std::string& body) {
  Answer answer = finalOnly("OK");
  size_t i = 0;
  // Each command takes effect as it is reached, and an error further on does not undo it: ATV0X
  // answers ERROR with numeric codes already on.
  while (i < body.size()) {
    const char command = static_cast<char>(toupper(static_cast<unsigned char>(body[i++])));
    std::string digits;
    while (i < body.size() && isdigit(static_cast<unsigned char>(body[i]))) digits += body[i++];
    // At most three digits get through, which keeps std::stoi from throwing on a number too large
    // for an int.
    if (digits.size() > 3) return finalOnly("ERROR");
    // A missing number counts as 0, so ATE means ATE0.
    const int value = digits.empty() ? 0 : std::stoi(digits);
    const bool bit = value == 0 || value == 1;
    switch (command) {
      case 'E':
        if (!bit) return finalOnly("ERROR");
        items_["echo"] = std::string(value == 1 ? "1" : "0");
        break;
      case 'Q':
        if (!bit) return finalOnly("ERROR");
        quiet_ = value == 1;
        break;
      case 'V':
        if (!bit) return finalOnly("ERROR");
        verbose_ = value == 1;
        break;
      case 'Z':
        resetSettings();
        break;
      case 'I':
        answer.lines.push_back("Orvalex modem simulator");
        break;
      default:
        return finalOnly("ERROR");
    }
  }
  return answer;
}

Answer Modem::executeExtended(const std::string& body) {
  // "+CGCLASS=?" splits into the name "+CGCLASS" and the rest "=?". Without either sign the whole
  // body is the name and the rest is empty.
  const size_t end = body.find_first_of("=?");
  const std::string name = upper(body.substr(0, end));
  const std::string rest = end == std::string::npos ? std::string() : body.substr(end);

  for (const Setting& setting : kSettings) {
    if (name != setting.name) continue;
    if (rest == "?") {
      Answer answer = finalOnly("OK");
      const std::string& value = item(setting.key);
      answer.lines.push_back(setting.answer + (setting.quoted ? "\"" + value + "\"" : value));
      return answer;
    }
    // Must come before the write below, which would take the "?" for a value and refuse it.
    if (rest == "=?") {
      Answer answer = finalOnly("OK");
      if (name == "+CGCLASS") answer.lines.push_back("+CGCLASS: (\"A\",\"B\",\"CG\",\"CC\")");
      return answer;
    }
    // Turns away the bare name, a "=" with nothing after it and anything else that is not a write.
    if (rest.size() < 2 || rest[0] != '=') return finalOnly("ERROR");
    std::string value = rest.substr(1);
    // The size test keeps a lone quote from counting as both the opening and the closing one.
    // Quotes are optional: CG and "CG" both store CG.
    if (setting.quoted && value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    std::string ignored;
    return finalOnly(set(setting.key, value, ignored) ? "OK" : "ERROR");
  }

  for (const Report& report : kReports) {
    if (name != report.name) continue;
    // Bare AT+XGENDATA reports but AT+XGENDATA? is an ERROR; for +XCELLINFO it is the other way
    // round.
    if (rest != (report.action ? "" : "?")) return finalOnly(rest == "=?" ? "OK" : "ERROR");
    Answer answer = finalOnly("OK");
    for (const char* key : report.keys) {
      if (!item(key).empty()) answer.lines.push_back(item(key));
    }
    return answer;
  }
  return finalOnly("ERROR");
}

std::string Modem::format(const Answer& answer) const {
  // Raw bytes go out even under Q1, with no line ends added.
  if (answer.rawOnly) return answer.raw;
  std::string wire;
  for (const std::string& line : answer.lines) {
    wire += verbose_ ? "\r\n" + line + "\r\n" : line + "\r\n";
  }
  // Quiet drops only the result code; information lines still go out. OK is sent as "\r\nOK\r\n"
  // under V1 and as "0\r" under V0.
  if (!answer.final.empty() && !quiet_) {
    wire += verbose_ ? "\r\n" + answer.final + "\r\n" : numericCode(answer.final) + "\r";
  }
  return wire;
}

}  // namespace orvalex::sim
