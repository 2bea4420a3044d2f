// The NV partition driver of the host build. The NV image is a text file,
// one item per line:
//
//   NUMBER NAME DATA... [@fail] [@answer=N]   [# comment]
//
// DATA is any mix of quoted texts ("SN0001", in the host tools' escaped-text
// form: \" \\ \n \r \t \s \0 \xHH)
// and hex bytes (01 or 0a0b0c), at most 104 bytes in all. Items are found
// by number, and the request's name must be the item's. A read fills the
// request's data field with the item's bytes and zeros after them; a write
// stores the whole data field (its trailing zeros dropped, since a read
// gives them back), whatever the request's valid size says, and adds the
// item when the image has none of that number. A write rewrites only its
// item's line; every other line stays as it was. Writers hold an flock on
// .sim/nve0/lock, write .sim/nve0/image.tmp, sync it and rename it over the
// image, so a writer that dies leaves the old image or the new one; readers
// take no lock. When .sim/nve0/requests exists, every request is appended to
// it as the record's 124 bytes in hex, as they reached the driver, and the
// result. The image is worked on at its own path under the device root.

#include "nv_image.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "escaped_text.h"
#include "host_file.h"
#include "host_root.h"

namespace orvalex::sim {

namespace {

// The request record as the driver reads it, field by field.
constexpr size_t kRecordSize = 124;
constexpr size_t kOperationOffset = 0;
constexpr size_t kNumberOffset = 4;
constexpr size_t kNameOffset = 8;
constexpr size_t kNameSize = 8;
constexpr size_t kDataOffset = 20;
constexpr size_t kDataSize = 104;
static_assert(kNameOffset + kNameSize + 4 == kDataOffset && kDataOffset + kDataSize == kRecordSize);

constexpr int32_t kOperationWrite = 0;
constexpr int32_t kOperationRead = 1;

// A refused request: -1 with this errno.
struct Refusal {
  int error;
};

struct Item {
  int32_t number = 0;
  std::string name;
  std::string data;
  bool fails = false;
  std::optional<int> answer;
  std::string comment;  // kept when the line is rewritten
  size_t line = 0;
};

struct Image {
  std::vector<std::string> lines;
  bool endsWithNewline = true;
  std::vector<Item> items;
  std::unordered_map<int32_t, size_t> itemByNumber;  // index into items

  Item* find(int32_t number) {
    const auto found = itemByNumber.find(number);
    return found == itemByNumber.end() ? nullptr : &items[found->second];
  }
  // False when the image already has an item of that number.
  bool add(Item item) {
    if (!itemByNumber.emplace(item.number, items.size()).second) return false;
    items.push_back(std::move(item));
    return true;
  }
};

// Files of the simulated driver that the handset has no counterpart of.
constexpr char kSimFolder[] = ORVALEX_SIM_FOLDER "/nve0";
constexpr char kLockFile[] = "lock";
constexpr char kTemporaryFile[] = "image.tmp";
constexpr char kRequestJournal[] = "requests";

// Host path of one of those files; empty when it does not fit.
std::string simFile(const char* name) {
  char path[PATH_MAX];
  const std::string devicePath = std::string(kSimFolder) + "/" + name;
  if (orvalex_host_resolve(devicePath.c_str(), path, sizeof path) != 0) return std::string();
  return path;
}

int32_t load32(const unsigned char* bytes) {
  int32_t value;
  memcpy(&value, bytes, sizeof value);
  return value;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// What ends a word of a line: a blank (as isBlank), a comment, a quote.
constexpr char kWordEnds[] = {' ', '\t', '\r', '#', '"'};

// Where the word that starts at `begin` ends: at the first of kWordEnds or
// at the end of the line. Searched with memchr, so that a huge line (a node
// that is 100 MiB of zero bytes) is refused at once in any build.
size_t wordEnd(const std::string& line, size_t begin) {
  size_t end = line.size();
  for (const char stop : kWordEnds) {
    const void* found = memchr(line.data() + begin, stop, end - begin);
    if (found != nullptr) end = static_cast<size_t>(static_cast<const char*>(found) - line.data());
  }
  return end;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool isNameCharacter(unsigned char c) { return c > 0x20 && c < 0x7f && c != '"' && c != '#'; }

bool isName(const std::string& name) {
  if (name.empty() || name.size() >= kNameSize) return false;
  for (unsigned char c : name) {
    if (!isNameCharacter(c)) return false;
  }
  return true;
}

// Decimal digits after an optional sign, and nothing else: strtoll alone
// would skip leading white space and stop at a zero byte.
bool parseInt32(const std::string& word, int32_t& value) {
  const size_t sign = !word.empty() && (word[0] == '+' || word[0] == '-') ? 1 : 0;
  if (word.size() == sign || word.find_first_not_of("0123456789", sign) != std::string::npos) return false;
  char* end = nullptr;
  errno = 0;
  const long long parsed = strtoll(word.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || parsed < INT32_MIN || parsed > INT32_MAX) return false;
  value = static_cast<int32_t>(parsed);
  return true;
}

struct Token {
  bool quoted;
  std::string text;  // a quoted text's bytes, escapes resolved
};

// Splits a line into words and quoted texts, and its comment.
bool tokenize(const std::string& line, std::vector<Token>& tokens, std::string& comment) {
  size_t i = 0;
  while (i < line.size()) {
    if (isBlank(line[i])) {
      ++i;
    } else if (line[i] == '#') {
      comment = line.substr(i);
      while (!comment.empty() && isBlank(comment.back())) comment.pop_back();
      return true;
    } else if (line[i] == '"') {
      // The closing quote is the first one no backslash escapes; the text
      // between is in the escaped-text form of the host tools.
      const size_t begin = ++i;
      while (i < line.size() && line[i] != '"') i += line[i] == '\\' ? 2 : 1;
      if (i >= line.size()) return false;  // unterminated
      const std::string text = hosttext::unescape(std::string_view(line).substr(begin, i - begin));
      ++i;  // the closing quote
      tokens.push_back({true, text});
    } else {
      const size_t begin = i;
      i = wordEnd(line, begin);
      tokens.push_back({false, line.substr(begin, i - begin)});
    }
  }
  return true;
}

bool appendHex(const std::string& word, std::string& data) {
  if (word.size() % 2 != 0) return false;
  for (size_t i = 0; i < word.size(); i += 2) {
    const int high = hexValue(word[i]);
    const int low = hexValue(word[i + 1]);
    if (high < 0 || low < 0) return false;
    data += static_cast<char>(high * 16 + low);
  }
  return true;
}

// One line of the image: no item (blank or comment), an item, or malformed.
bool parseLine(const std::string& line, std::optional<Item>& item) {
  std::vector<Token> tokens;
  std::string comment;
  if (!tokenize(line, tokens, comment)) return false;
  item.reset();
  if (tokens.empty()) return true;
  if (tokens.size() < 2 || tokens[0].quoted || tokens[1].quoted) return false;
  Item parsed;
  if (!parseInt32(tokens[0].text, parsed.number) || !isName(tokens[1].text)) return false;
  parsed.name = tokens[1].text;
  parsed.comment = comment;
  static const std::string kAnswer = "@answer=";
  for (size_t t = 2; t < tokens.size(); ++t) {
    const Token& token = tokens[t];
    if (token.quoted) {
      parsed.data += token.text;
    } else if (token.text == "@fail") {
      parsed.fails = true;
    } else if (token.text.compare(0, kAnswer.size(), kAnswer) == 0) {
      int32_t answer = 0;
      if (!parseInt32(token.text.substr(kAnswer.size()), answer)) return false;
      parsed.answer = answer;
    } else if (!appendHex(token.text, parsed.data)) {
      return false;
    }
  }
  if (parsed.data.size() > kDataSize) return false;
  item = parsed;
  return true;
}

std::string encodeData(const std::string& data) {
  static const char kHex[] = "0123456789abcdef";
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

std::string itemLine(const Item& item) {
  std::string line = std::to_string(item.number) + " " + item.name;
  if (!item.data.empty()) line += " " + encodeData(item.data);
  if (item.fails) line += " @fail";
  if (item.answer) line += " @answer=" + std::to_string(*item.answer);
  if (!item.comment.empty()) line += "  " + item.comment;
  return line;
}

Image loadImage(const std::string& path) {
  std::string text;
  if (!hostfile::readWholeFile(path, text)) throw Refusal{errno};
  Image image;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      if (start < text.size()) image.lines.push_back(text.substr(start));
      image.endsWithNewline = start == text.size();
      break;
    }
    image.lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  for (size_t i = 0; i < image.lines.size(); ++i) {
    std::optional<Item> item;
    if (!parseLine(image.lines[i], item)) throw Refusal{EBADMSG};
    if (!item) continue;
    item->line = i;
    if (!image.add(std::move(*item))) throw Refusal{EBADMSG};  // one line per item
  }
  return image;
}

// Replaces the image with `image`, atomically.
void saveImage(const std::string& path, const Image& image) {
  std::string text;
  for (size_t i = 0; i < image.lines.size(); ++i) {
    text += image.lines[i];
    if (i + 1 < image.lines.size() || image.endsWithNewline) text += '\n';
  }
  const std::string temporary = simFile(kTemporaryFile);
  if (temporary.empty()) throw Refusal{ENAMETOOLONG};
  if (!hostfile::replaceFile(path, temporary, text)) throw Refusal{errno};
}

// Takes the image's writer lock for as long as the object lives.
class WriterLock {
 public:
  WriterLock() {
    const std::string lock = simFile(kLockFile);
    if (lock.empty() || !hostfile::makeFolders(hostfile::folderOf(lock))) throw Refusal{errno};
    fd_.reset(::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    if (!fd_.valid()) throw Refusal{errno};
    while (::flock(fd_.get(), LOCK_EX) != 0) {
      if (errno != EINTR) throw Refusal{errno};
    }
  }

 private:
  hostfile::Fd fd_;
};

// The item a request names: found by number, with the same name.
Item& requestedItem(Image& image, int32_t number, const std::string& name) {
  Item* item = image.find(number);
  if (item == nullptr || item->name != name) throw Refusal{ENOENT};
  if (item->fails) throw Refusal{EIO};
  return *item;
}

int readItem(const std::string& path, unsigned char* record, int32_t number, const std::string& name) {
  Image image = loadImage(path);
  const Item& item = requestedItem(image, number, name);
  memset(record + kDataOffset, 0, kDataSize);
  memcpy(record + kDataOffset, item.data.data(), item.data.size());
  return item.answer.value_or(0);
}

int writeItem(const std::string& path, const unsigned char* record, int32_t number, const std::string& name) {
  const WriterLock lock;
  Image image = loadImage(path);
  size_t length = kDataSize;
  while (length > 0 && record[kDataOffset + length - 1] == 0) --length;
  const std::string data(reinterpret_cast<const char*>(record + kDataOffset), length);
  int result = 0;
  if (image.find(number) == nullptr) {
    if (!isName(name)) throw Refusal{EINVAL};
    Item item;
    item.number = number;
    item.name = name;
    item.data = data;
    image.lines.push_back(itemLine(item));
    image.endsWithNewline = true;
  } else {
    Item& item = requestedItem(image, number, name);
    item.data = data;
    image.lines[item.line] = itemLine(item);
    result = item.answer.value_or(0);
  }
  saveImage(path, image);
  return result;
}

// Appends the request as received and its result to the request journal,
// when that file exists.
void journal(const unsigned char* received, int result) {
  const hostfile::Fd fd(::open(simFile(kRequestJournal).c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
  if (!fd.valid()) return;
  static const char kHex[] = "0123456789abcdef";
  std::string line;
  for (size_t i = 0; i < kRecordSize; ++i) {
    line += kHex[received[i] >> 4];
    line += kHex[received[i] & 0x0f];
  }
  line += ' ' + std::to_string(result) + '\n';
  const ssize_t ignored = ::write(fd.get(), line.data(), line.size());  // one write: lines never interleave
  (void)ignored;
}

int serve(const std::string& path, unsigned char* record) {
  const int32_t operation = load32(record + kOperationOffset);
  const int32_t number = load32(record + kNumberOffset);
  const char* nameField = reinterpret_cast<const char*>(record + kNameOffset);
  if (memchr(nameField, '\0', kNameSize) == nullptr) throw Refusal{EINVAL};
  const std::string name(nameField);
  if (operation == kOperationRead) return readItem(path, record, number, name);
  if (operation == kOperationWrite) return writeItem(path, record, number, name);
  throw Refusal{EINVAL};
}

}  // namespace

int answerNvRequest(const char* imagePath, void* record) noexcept {
  if (imagePath == nullptr || record == nullptr) {
    errno = EFAULT;
    return -1;
  }
  unsigned char* bytes = static_cast<unsigned char*>(record);
  unsigned char received[kRecordSize];
  memcpy(received, bytes, sizeof received);
  int result = -1;
  int error = 0;
  try {
    const std::string path(imagePath);
    try {
      result = serve(path, bytes);
    } catch (const Refusal& refusal) {
      error = refusal.error != 0 ? refusal.error : EIO;
    }
    journal(received, result);
  } catch (...) {
    error = ENOMEM;  // the only other failure: a std::string or vector that could not grow
    result = -1;
  }
  if (result == -1 && error != 0) errno = error;
  return result;
}

}  // namespace orvalex::sim
