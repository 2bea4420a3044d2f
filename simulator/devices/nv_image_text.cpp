// SPDX-License-Identifier: Apache-2.0
// The NV image's text form. DATA is any mix of quoted texts ("SN0001", in
// the host tools' escaped-text form: \" \\ \n \r \t \s \0 \xHH) and hex
// bytes (01 or 0a0b0c), at most 104 bytes in all. Each line is parsed
// without copies, its item number kept in a hash index (a number seen
// twice makes the image malformed), and only the requested item's data
// decoded.

#include "simulator/devices/nv_image_text.h"

#include <errno.h>
#include <limits.h>
#include <string.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>
#include <vector>

#include "host/text/escaped_text.h"

namespace orvalex::sim::nvimage {

namespace {

// The most numbers the index makes room for before it reads the image.
constexpr size_t kIndexStart = 1 << 16;

constexpr char kHex[] = "0123456789abcdef";

// One line as parsed: views into the line. The data bytes are decoded
// only for the item a request asks for; of every other item only their
// count is taken.
struct LineParts {
  bool isItem = false;
  int32_t number = 0;
  std::string_view name;
  std::string_view comment;
  bool fails = false;
  std::optional<int> answer;
  size_t dataSize = 0;
};

// What each byte can be in a line, looked up rather than compared: the
// parser looks at every byte of the image.
enum ByteClass : uint8_t {
  kBlank = 1,     // between words
  kWordEnd = 2,   // ends a word: a blank, '#', '"' or the line's end
  kNameByte = 4,  // may be part of a name
};

constexpr std::array<uint8_t, 256> kByteClasses = [] {
  std::array<uint8_t, 256> classes{};
  for (int c = 0x21; c < 0x7f; ++c) classes[c] = kNameByte;
  for (char c : {' ', '\t', '\r'}) classes[static_cast<unsigned char>(c)] = kBlank | kWordEnd;
  classes['#'] = kWordEnd;
  classes['"'] = kWordEnd;
  classes['\n'] = kWordEnd;
  return classes;
}();

constexpr std::array<int8_t, 256> kHexValues = [] {
  std::array<int8_t, 256> values{};
  values.fill(-1);
  for (int c = 0; c < 10; ++c) values['0' + c] = static_cast<int8_t>(c);
  for (int c = 0; c < 6; ++c) values['a' + c] = values['A' + c] = static_cast<int8_t>(10 + c);
  return values;
}();

bool is(char c, ByteClass byteClass) {
  return (kByteClasses[static_cast<unsigned char>(c)] & byteClass) != 0;
}

bool isBlank(char c) { return is(c, kBlank); }

int hexValue(char c) { return kHexValues[static_cast<unsigned char>(c)]; }

bool isNameCharacter(char c) { return is(c, kNameByte); }

bool isName(std::string_view name) {
  if (name.empty() || name.size() >= kItemNameField) return false;
  for (char c : name) {
    if (!isNameCharacter(c)) return false;
  }
  return true;
}

// Appends the bytes of a word that hexEnd() took for hex digit pairs.
void appendHex(std::string_view word, std::string& data) {
  for (size_t i = 0; i < word.size(); i += 2) {
    data += static_cast<char>(hexValue(word[i]) * 16 + hexValue(word[i + 1]));
  }
}

// The image's lines are walked on pointers, each line up to the '\n' that
// ends it: the text read from the image is followed by a '\n' of its own,
// so that a walk through words needs no bound but that.

const char* skipBlanks(const char* at) {
  while (is(*at, kBlank)) ++at;
  return at;
}

// The end of the word at `at`: a blank, '#', '"' or the line's end.
const char* wordEnd(const char* at) {
  while (!is(*at, kWordEnd)) ++at;
  return at;
}

// The end of a number word at `at`, its value in `number`: a decimal
// number with an optional sign, in the int32 range, up to the word's end.
// Null when the word is no such number.
const char* numberEnd(const char* at, int32_t& number) {
  const char* const end = wordEnd(at);
  // from_chars takes a '-' but no '+'; after either, a digit must follow.
  const bool minus = *at == '-';
  const char* const digits = (*at == '+' || minus) ? at + 1 : at;
  if (static_cast<unsigned>(*digits - '0') >= 10) return nullptr;
  int32_t value = 0;
  const std::from_chars_result parsed = std::from_chars(minus ? at : digits, end, value);
  if (parsed.ec != std::errc{} || parsed.ptr != end) return nullptr;
  number = value;
  return end;
}

// The end of a name word at `at`: 1 to 7 name bytes up to the word's end.
// Null when the word is no name.
const char* nameEnd(const char* at) {
  const char* end = at;
  while (is(*end, kNameByte)) ++end;
  const size_t length = static_cast<size_t>(end - at);
  return length > 0 && length < kItemNameField && is(*end, kWordEnd) ? end : nullptr;
}

// The end of a word of hex digit pairs at `at`. Null when the word is not one.
const char* hexEnd(const char* at) {
  const char* end = at;
  while (hexValue(*end) >= 0) ++end;
  return (end - at) % 2 == 0 && is(*end, kWordEnd) ? end : nullptr;
}

// The quote that closes a quoted text starting at `at`, in a line that ends
// at `end`: the first quote that no backslash escapes, where a backslash
// escapes the byte after it, which is the first quote after an even run of
// backslashes. Null when there is none.
const char* closingQuote(const char* at, const char* end) {
  const char* const begin = at;
  while (const void* found = memchr(at, '"', static_cast<size_t>(end - at))) {
    const char* const quote = static_cast<const char*>(found);
    size_t backslashes = 0;
    while (quote - backslashes > begin && quote[-1 - static_cast<ptrdiff_t>(backslashes)] == '\\')
      ++backslashes;
    if (backslashes % 2 == 0) return quote;
    at = quote + 1;
  }
  return nullptr;
}

// One line of the image, from `at` to the '\n' at `end`: no item (blank or
// comment), an item, or malformed (false). An item line starts with two
// words, the number and the name; then come quoted texts, hex words and
// modifiers, and maybe a comment. The data of item `wanted` is decoded
// into `data`; `scratch` is the parser's.
bool parseLine(const char* at, const char* const end, int32_t wanted, LineParts& parts, std::string& data,
               std::string& scratch) {
  static constexpr std::string_view kAnswer = "@answer=";
  parts = LineParts{};
  at = skipBlanks(at);
  if (*at != '\n' && *at != '#') {
    // A quote where a word belongs ends it at once: a quoted number or
    // name is no number or name.
    const char* wordStop = numberEnd(at, parts.number);
    if (wordStop == nullptr) return false;
    at = skipBlanks(wordStop);
    wordStop = nameEnd(at);
    if (wordStop == nullptr) return false;
    parts.name = std::string_view(at, static_cast<size_t>(wordStop - at));
    parts.isItem = true;
    const bool decode = parts.number == wanted;
    for (at = skipBlanks(wordStop); *at != '\n' && *at != '#'; at = skipBlanks(at)) {
      if (*at == '"') {
        // The text up to the closing quote is in the escaped-text form of
        // the host tools.
        const char* quote = closingQuote(at + 1, end);
        if (quote == nullptr) return false;  // unterminated
        const std::string_view text(at + 1, static_cast<size_t>(quote - at - 1));
        if (decode) {
          const size_t before = data.size();
          hosttext::unescapeAppend(text, data);
          parts.dataSize += data.size() - before;
        } else if (memchr(text.data(), '\\', text.size()) != nullptr) {
          scratch.clear();
          hosttext::unescapeAppend(text, scratch);
          parts.dataSize += scratch.size();
        } else {
          parts.dataSize += text.size();
        }
        at = quote + 1;
        continue;
      }
      if (*at != '@') {
        wordStop = hexEnd(at);
        if (wordStop == nullptr) return false;
        const std::string_view word(at, static_cast<size_t>(wordStop - at));
        if (decode) appendHex(word, data);
        parts.dataSize += word.size() / 2;
        at = wordStop;
        continue;
      }
      wordStop = wordEnd(at);
      const std::string_view word(at, static_cast<size_t>(wordStop - at));
      at = wordStop;
      if (word == "@fail") {
        parts.fails = true;
      } else if (word.substr(0, kAnswer.size()) == kAnswer) {
        // The number runs to the word's end, as numberEnd() asks of it.
        int32_t answer = 0;
        if (numberEnd(word.data() + kAnswer.size(), answer) == nullptr) return false;
        parts.answer = answer;
      } else {
        return false;
      }
    }
    if (parts.dataSize > kItemDataSize) return false;
  }
  if (*at == '#') {
    const char* last = end;
    while (last > at && isBlank(last[-1])) --last;
    parts.comment = std::string_view(at, static_cast<size_t>(last - at));
  }
  return true;
}

// The item numbers of the lines read so far, so that a number seen twice
// is found at once, whatever the image's size. While the numbers ascend,
// as in an image kept in order, none can repeat and they are only kept;
// from the first one out of order on, they go into an open-addressing hash
// set.
class NumberIndex {
 public:
  explicit NumberIndex(size_t expected) { ascending_.reserve(expected); }

  // False when the number was there already.
  bool insert(int32_t number) {
    if (slots_.empty()) {
      if (ascending_.empty() || number > ascending_.back()) {
        ascending_.push_back(number);
        return true;
      }
      rehash(capacityFor(ascending_.size() + 1));
      for (int32_t seen : ascending_) place(seen);
      count_ = ascending_.size();
    }
    if (number == kEmpty) return !std::exchange(holdsEmptyValue_, true);
    if ((count_ + 1) * 2 > slots_.size()) rehash(slots_.size() * 2);
    if (!place(number)) return false;
    ++count_;
    return true;
  }

 private:
  static constexpr int32_t kEmpty = INT32_MIN;  // a free slot; that number itself is held apart

  static size_t capacityFor(size_t count) {
    size_t capacity = 16;
    while (capacity < count * 2) capacity *= 2;
    return capacity;
  }
  bool place(int32_t number) {
    if (number == kEmpty) return !std::exchange(holdsEmptyValue_, true);
    const size_t mask = slots_.size() - 1;
    const uint64_t hash = static_cast<uint64_t>(static_cast<uint32_t>(number)) * 0x9E3779B97F4A7C15ULL;
    size_t at = static_cast<size_t>(hash >> 32) & mask;
    while (slots_[at] != kEmpty) {
      if (slots_[at] == number) return false;
      at = (at + 1) & mask;
    }
    slots_[at] = number;
    return true;
  }
  void rehash(size_t capacity) {
    std::vector<int32_t> old(capacity, kEmpty);
    old.swap(slots_);
    for (int32_t number : old) {
      if (number != kEmpty) place(number);
    }
  }

  std::vector<int32_t> ascending_;  // while slots_ is empty
  std::vector<int32_t> slots_;
  size_t count_ = 0;
  bool holdsEmptyValue_ = false;
};

std::string encodeData(const std::string& data) {
  std::string out;
  size_t i = 0;
  while (i < data.size()) {
    if (!out.empty()) out += ' ';
    const unsigned char c = static_cast<unsigned char>(data[i]);
    if (c >= 0x20 && c <= 0x7e) {
      out += '"';
      for (; i < data.size() && static_cast<unsigned char>(data[i]) >= 0x20 &&
             static_cast<unsigned char>(data[i]) <= 0x7e;
           ++i) {
        if (data[i] == '"' || data[i] == '\\') out += '\\';
        out += data[i];
      }
      out += '"';
    } else {
      out += kHex[c >> 4];
      out += kHex[c & 0x0f];
      ++i;
    }
  }
  return out;
}

}  // namespace

Scan scanImage(std::string_view text, int32_t wanted) {
  // About one item per 48 bytes, for a start; the index grows when there
  // are more.
  NumberIndex numbers(std::min<size_t>(text.size() / 48, kIndexStart));
  LineParts parts;
  std::string data;
  std::string scratch;
  Scan scan;
  const char* const first = text.data();
  const char* const last = first + text.size();
  for (const char* start = first; start < last;) {
    const char* const end =
        static_cast<const char*>(memchr(start, '\n', static_cast<size_t>(last - start) + 1));
    data.clear();
    if (!parseLine(start, end, wanted, parts, data, scratch)) throw Refusal{EBADMSG};
    if (parts.isItem) {
      if (!numbers.insert(parts.number)) throw Refusal{EBADMSG};  // one line per item
      if (parts.number == wanted) {
        scan.item = Item{parts.number, std::string(parts.name),   data, parts.fails,
                         parts.answer, std::string(parts.comment)};
        scan.lineBegin = static_cast<size_t>(start - first);
        scan.lineEnd = static_cast<size_t>(end - first);
      }
    }
    start = end + 1;
  }
  return scan;
}

std::string itemLine(const Item& item) {
  std::string line = std::to_string(item.number) + " " + item.name;
  if (!item.data.empty()) {
    // Appended in two steps: GCC 12 at -O3 takes " " + a temporary for an
    // overlapping copy (a false -Wrestrict).
    line += ' ';
    line += encodeData(item.data);
  }
  if (item.fails) line += " @fail";
  if (item.answer) line += " @answer=" + std::to_string(*item.answer);
  if (!item.comment.empty()) line += "  " + item.comment;
  return line;
}

bool isItemName(std::string_view name) { return isName(name); }

}  // namespace orvalex::sim::nvimage
