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
// the image's folder dev/, write .sim/nve0/image.tmp, sync it and rename it
// over the image, so a writer that dies leaves the old image or the new
// one; readers take no lock. When .sim/nve0/requests exists, every request
// is appended to it as the record's 124 bytes in hex, as they reached the
// driver, and the result. The image is worked on at its own path in the
// root the library opened it in, every step of a write beneath that root.
//
// Every request reads the image afresh, through the descriptor the library
// opened, and parses it in one pass: each line without copies, its item
// number kept in a hash index (a number seen twice makes the image
// malformed), and only the requested item copied out. A request costs time
// in proportion to the image's size; a read of a small image costs one
// read (file_text.h).

#include "simulator/devices/nv_image.h"

#include <android-base/macros.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdint.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/text/escaped_text.h"
#include "host/file/file_text.h"
#include "host/file/host_file.h"
#include "host/root/host_root.h"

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

// The most numbers the index makes room for before it reads the image.
constexpr size_t kIndexStart = 1 << 16;

constexpr int32_t kOperationWrite = 0;
constexpr int32_t kOperationRead = 1;

// A refused request: -1 with this errno.
struct Refusal {
  int error;
};

// One item, copied out of its line.
struct Item {
  int32_t number = 0;
  std::string name;
  std::string data;
  bool fails = false;
  std::optional<int> answer;
  std::string comment;  // kept when the line is rewritten
};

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

// The image, and the files of the simulated driver that the handset has no
// counterpart of.
constexpr char kImagePath[] = "/dev/nve0";
constexpr char kImageFolder[] = "/dev";
constexpr char kImageName[] = "nve0";
constexpr char kSimFolder[] = "/.sim/nve0";
constexpr char kSimName[] = "nve0";
constexpr char kTemporaryFile[] = "image.tmp";
constexpr char kRequestJournal[] = "/.sim/nve0/requests";

constexpr char kHex[] = "0123456789abcdef";

int32_t load32(const unsigned char* bytes) {
  int32_t value;
  memcpy(&value, bytes, sizeof value);
  return value;
}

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
  if (name.empty() || name.size() >= kNameSize) return false;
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
  return length > 0 && length < kNameSize && is(*end, kWordEnd) ? end : nullptr;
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
    if (parts.dataSize > kDataSize) return false;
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

// What a pass over the image found of the requested item.
struct Scan {
  std::optional<Item> item;
  size_t lineBegin = 0;  // its line, without the newline
  size_t lineEnd = 0;
};

// Parses every line of the image, `text` followed by a '\n' of its own;
// the item `wanted`, when the image has it. A malformed line, or a number
// on two lines, refuses the request.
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

// What a request works on: the image as the library opened it, the root
// it was opened in, and whether the request's one look-up found simulator
// files (only then is the journal looked for).
struct Node {
  int fd;
  hostroot::Root& root;
  bool simFiles;
};

// The image at its path now, for a node that a writer replaced since the
// library opened it.
hostfile::FileText currentImage(hostroot::Root& root, int flags, android::base::unique_fd& current) {
  current.reset(root.open(kImagePath, flags | O_NONBLOCK | O_CLOEXEC));
  struct stat status;
  if (!current.ok() || ::fstat(current.get(), &status) != 0) throw Refusal{errno};
  hostfile::FileText text = hostfile::readText(current.get(), status);
  if (!text.regular) throw Refusal{ENOTTY};
  return text;
}

void refuseUnread(const hostfile::FileText& text) {
  if (text.error != 0) throw Refusal{text.error};
}

// The item a request names: found by number, with the same name.
Item& requestedItem(Scan& scan, const std::string& name) {
  if (!scan.item || scan.item->name != name) throw Refusal{ENOENT};
  if (scan.item->fails) throw Refusal{EIO};
  return *scan.item;
}

int readItem(Node& node, hostfile::FileText text, unsigned char* record, int32_t number,
             const std::string& name) {
  android::base::unique_fd current;
  if (text.replaced()) text = currentImage(node.root, O_RDONLY, current);
  refuseUnread(text);
  Scan scan = scanImage(text.view(), number);
  const Item& item = requestedItem(scan, name);
  memset(record + kDataOffset, 0, kDataSize);
  memcpy(record + kDataOffset, item.data.data(), item.data.size());
  return item.answer.value_or(0);
}

// Holds the image's folder, locked, for as long as the object lives:
// writers take turns on it.
class WriterLock {
 public:
  explicit WriterLock(hostroot::Root& root) : folder_(root.openFolder(kImageFolder)) {
    if (!folder_.ok()) throw Refusal{errno};
    if (TEMP_FAILURE_RETRY(::flock(folder_.get(), LOCK_EX)) != 0) throw Refusal{errno};
  }
  int folder() const { return folder_.get(); }

 private:
  android::base::unique_fd folder_;
};

int writeItem(Node& node, const unsigned char* record, int32_t number, const std::string& name) {
  // Every step of the write beneath one descriptor of the root: the one
  // the node was opened in, when its path held a link.
  if (!node.root.bind()) throw Refusal{errno};
  const WriterLock lock(node.root);
  // Looked at again under the lock: another writer may have replaced the
  // image since the library opened it.
  int imageFd = node.fd;
  android::base::unique_fd current;
  struct stat status;
  if (::fstat(imageFd, &status) != 0) throw Refusal{errno};
  hostfile::FileText text = hostfile::readText(imageFd, status);
  if (text.replaced()) {
    // Open for writing as well, to empty it once replaced (below), where
    // the image lets itself be.
    try {
      text = currentImage(node.root, O_RDWR, current);
    } catch (const Refusal& refusal) {
      if (refusal.error != EACCES) throw;
      text = currentImage(node.root, O_RDONLY, current);
    }
    imageFd = current.get();
  }
  refuseUnread(text);
  const std::string_view image = text.view();
  Scan scan = scanImage(image, number);
  size_t length = kDataSize;
  while (length > 0 && record[kDataOffset + length - 1] == 0) --length;
  const std::string data(reinterpret_cast<const char*>(record + kDataOffset), length);
  std::string replaced;
  int result = 0;
  if (!scan.item) {
    if (!isName(name)) throw Refusal{EINVAL};
    Item item;
    item.number = number;
    item.name = name;
    item.data = data;
    replaced.reserve(image.size() + kDataSize * 4);
    replaced.append(image);
    if (!image.empty() && image.back() != '\n') replaced += '\n';
    replaced += itemLine(item);
    replaced += '\n';
  } else {
    Item& item = requestedItem(scan, name);
    item.data = data;
    replaced.reserve(image.size() + kDataSize * 4);
    replaced.append(image.substr(0, scan.lineBegin));
    replaced += itemLine(item);
    replaced.append(image.substr(scan.lineEnd));
    result = item.answer.value_or(0);
  }
  {
    const android::base::unique_fd staging(node.root.openFolder(kSimFolder, true));
    if (!staging.ok() || !hostfile::replaceAt(lock.folder(), kImageName, staging.get(), kTemporaryFile,
                                                 replaced, text.status.st_mode & 07777)) {
      throw Refusal{errno};
    }
  }
  // The image replaced is emptied once no name links it: a descriptor
  // still open on it then reads nothing, looks at the node and reads the
  // new image at its path (file_text.h), as a driver would answer after the
  // write. Emptied whole, in one call, so that a read of it is either the
  // old image or nothing.
  struct stat old;
  if (::fstat(imageFd, &old) == 0 && old.st_nlink == 0) (void)!::ftruncate(imageFd, 0);
  // The folder of the temporary image goes again, unless a journal or a
  // dead writer's temporary image is in it: a handset whose .sim holds no
  // folder costs its readers one look-up.
  const android::base::unique_fd sim(node.root.openFolder(hostroot::kSimFolder));
  if (sim.ok()) ::unlinkat(sim.get(), kSimName, AT_REMOVEDIR);
  return result;
}

// Appends the request as received and its result to the request journal,
// when that file exists.
void journal(Node& node, const unsigned char* received, int result) {
  if (!node.simFiles) return;
  const android::base::unique_fd fd(node.root.open(kRequestJournal, O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC));
  if (!fd.ok()) return;
  std::string line;
  for (size_t i = 0; i < kRecordSize; ++i) {
    line += kHex[received[i] >> 4];
    line += kHex[received[i] & 0x0f];
  }
  line += ' ' + std::to_string(result) + '\n';
  const ssize_t ignored = ::write(fd.get(), line.data(), line.size());  // one write: lines never interleave
  (void)ignored;
}

std::string requestedName(const unsigned char* record) {
  const char* nameField = reinterpret_cast<const char*>(record + kNameOffset);
  if (memchr(nameField, '\0', kNameSize) == nullptr) throw Refusal{EINVAL};
  return std::string(nameField);
}

// The request's answer; `regular` false, and nothing answered, for a node
// that is no regular file.
int serve(Node& node, unsigned char* record, bool& regular) {
  const int32_t operation = load32(record + kOperationOffset);
  const int32_t number = load32(record + kNumberOffset);
  if (operation == kOperationRead) {
    // A read is answered from what one read of the node gives.
    hostfile::FileText text = hostfile::readText(node.fd);
    regular = text.regular;
    if (!regular) return -1;
    return readItem(node, std::move(text), record, number, requestedName(record));
  }
  struct stat status;
  if (::fstat(node.fd, &status) != 0) throw Refusal{errno};
  regular = S_ISREG(status.st_mode);
  if (!regular) return -1;
  const std::string name = requestedName(record);
  if (operation == kOperationWrite) return writeItem(node, record, number, name);
  throw Refusal{EINVAL};
}

}  // namespace

int answerNvRequest(int fd, hostroot::Root& root, bool simFiles, void* record, bool& emulated) noexcept {
  emulated = true;
  if (record == nullptr) {
    errno = EFAULT;
    return -1;
  }
  unsigned char* bytes = static_cast<unsigned char*>(record);
  unsigned char received[kRecordSize];
  memcpy(received, bytes, sizeof received);
  Node node{fd, root, simFiles};
  int result = -1;
  int error = 0;
  try {
    try {
      result = serve(node, bytes, emulated);
      if (!emulated) return -1;
    } catch (const Refusal& refusal) {
      error = refusal.error != 0 ? refusal.error : EIO;
    }
    journal(node, received, result);
  } catch (...) {
    error = ENOMEM;  // the only other failure: a buffer that could not grow
    result = -1;
  }
  if (result == -1 && error != 0) errno = error;
  return result;
}

}  // namespace orvalex::sim
