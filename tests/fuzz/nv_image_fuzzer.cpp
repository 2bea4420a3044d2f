// SPDX-License-Identifier: Apache-2.0
// The simulated NV driver with any image and any request. Whatever the
// image holds, a request never crashes and fails only with the documented
// errors; a failed request leaves the image byte for byte; a successful
// write rewrites at most its own line (or appends one), leaves an image that
// still reads, and reads back as the record's data field; a successful read
// writes back unchanged. And the driver takes exactly the images that the
// format of docs/handset-formats.md allows, as a reading of its own judges.
//
// Input: a request line "OP NUMBER NAME [HEX]" (OP r for read, w for write,
// any other byte an operation of that value; HEX the data field), then the
// image.

#include <errno.h>
#include <fcntl.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "host/text/escaped_text.h"
#include "simulator/devices/nv_image.h"
#include "tests/fuzz/scratch_root.h"

namespace {

using orvalex::fuzz::fail;
using orvalex::fuzz::isDecimalInt;
using orvalex::sim::kNvImagePath;

constexpr size_t kRecordSize = 124;
constexpr size_t kNameOffset = 8;
constexpr size_t kNameSize = 8;
constexpr size_t kValidSizeOffset = 16;
constexpr size_t kDataOffset = 20;
constexpr size_t kDataSize = 104;

struct Record {
  unsigned char bytes[kRecordSize] = {};
  std::string_view data() const { return {reinterpret_cast<const char*>(bytes + kDataOffset), kDataSize}; }
};

orvalex::fuzz::ScratchRoot& root() {
  static orvalex::fuzz::ScratchRoot scratch;
  return scratch;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  size_t at = 0;
  while (at < line.size()) {
    const size_t begin = line.find_first_not_of(' ', at);
    if (begin == std::string_view::npos) break;
    const size_t end = std::min(line.find(' ', begin), line.size());
    out.push_back(line.substr(begin, end - begin));
    at = end;
  }
  return out;
}

// The request the first line describes.
Record requestFrom(std::string_view line) {
  Record record;
  const std::vector<std::string_view> parts = words(line);
  int32_t operation = 1;
  if (!parts.empty() && !parts[0].empty()) {
    operation = parts[0] == "r" ? 1 : parts[0] == "w" ? 0 : static_cast<unsigned char>(parts[0][0]);
  }
  const int32_t number =
      parts.size() > 1 ? static_cast<int32_t>(strtol(std::string(parts[1]).c_str(), nullptr, 10)) : 0;
  memcpy(record.bytes, &operation, sizeof operation);
  memcpy(record.bytes + 4, &number, sizeof number);
  if (parts.size() > 2)
    memcpy(record.bytes + kNameOffset, parts[2].data(), std::min(parts[2].size(), kNameSize));
  int32_t validSize = 0;
  if (parts.size() > 3) {
    const std::string_view hex = parts[3];
    for (size_t i = 0; i + 1 < hex.size() && static_cast<size_t>(validSize) < kDataSize; i += 2) {
      const int high = hexDigit(hex[i]);
      const int low = hexDigit(hex[i + 1]);
      record.bytes[kDataOffset + validSize++] =
          static_cast<unsigned char>(high < 0 || low < 0 ? 0 : high * 16 + low);
    }
  }
  memcpy(record.bytes + kValidSizeOffset, &validSize, sizeof validSize);
  return record;
}

// The image format, read independently of the driver.
namespace format {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

bool isName(std::string_view word) {
  if (word.empty() || word.size() > 7) return false;
  for (const char c : word) {
    if (c <= 0x20 || c >= 0x7f || c == '"' || c == '#') return false;
  }
  return true;
}

bool isHexRun(std::string_view word) {
  if (word.size() % 2 != 0) return false;
  for (const char c : word) {
    if (hexDigit(static_cast<char>(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c)) < 0) return false;
  }
  return true;
}

struct Token {
  bool quoted;
  std::string_view text;  // as written, quotes left out
};

// False for a line that does not parse; `numbers` collects the items'.
bool lineParses(std::string_view line, std::set<int64_t>& numbers) {
  std::vector<Token> tokens;
  size_t at = 0;
  while (at < line.size()) {
    if (isBlank(line[at])) {
      ++at;
    } else if (line[at] == '#') {
      break;
    } else if (line[at] == '"') {
      const size_t begin = ++at;
      while (at < line.size() && line[at] != '"') at += line[at] == '\\' ? 2 : 1;
      if (at >= line.size()) return false;
      tokens.push_back({true, line.substr(begin, at - begin)});
      ++at;
    } else {
      const size_t begin = at;
      while (at < line.size() && !isBlank(line[at]) && line[at] != '#' && line[at] != '"') ++at;
      tokens.push_back({false, line.substr(begin, at - begin)});
    }
  }
  if (tokens.empty()) return true;
  int64_t number = 0;
  if (tokens.size() < 2 || tokens[0].quoted || tokens[1].quoted ||
      !isDecimalInt(tokens[0].text, INT32_MIN, INT32_MAX, number) || !isName(tokens[1].text)) {
    return false;
  }
  size_t bytes = 0;
  for (size_t t = 2; t < tokens.size(); ++t) {
    const std::string_view text = tokens[t].text;
    int64_t answer = 0;
    if (tokens[t].quoted) {
      bytes += orvalex::hosttext::unescape(text).size();
    } else if (text == "@fail" || (text.substr(0, 8) == "@answer=" &&
                                   isDecimalInt(text.substr(8), INT32_MIN, INT32_MAX, answer))) {
    } else if (isHexRun(text)) {
      bytes += text.size() / 2;
    } else {
      return false;
    }
  }
  return bytes <= kDataSize && numbers.insert(number).second;
}

bool imageParses(std::string_view image) {
  std::set<int64_t> numbers;
  size_t start = 0;
  while (start < image.size()) {
    const size_t end = std::min(image.find('\n', start), image.size());
    if (!lineParses(image.substr(start, end - start), numbers)) return false;
    start = end + 1;
  }
  return true;
}

// Whether some item of the image is told to answer -1 (`@answer=-1`): a
// request on it is then carried out and still answers -1, with no errno of
// its own, so such an answer says nothing of success or failure.
bool mayAnswerMinusOne(std::string_view image) {
  static constexpr std::string_view kAnswer = "@answer=";
  for (size_t at = image.find(kAnswer); at != std::string_view::npos; at = image.find(kAnswer, at + 1)) {
    const size_t begin = at + kAnswer.size();
    size_t end = begin;
    while (end < image.size() && !isBlank(image[end]) && image[end] != '\n' && image[end] != '#') ++end;
    int64_t answer = 0;
    if (isDecimalInt(image.substr(begin, end - begin), INT32_MIN, INT32_MAX, answer) && answer == -1)
      return true;
  }
  return false;
}

}  // namespace format

struct Answer {
  int result;
  int error;
};

// One request as the library makes it: the node open, then the request
// through that descriptor.
Answer ask(Record& record) {
  orvalex::hostroot::Root handset;
  const int fd = handset.open(kNvImagePath, O_RDWR | O_CLOEXEC);
  if (fd < 0) fail("the image does not open");
  errno = 0;
  bool emulated = false;
  const int result = orvalex::sim::answerNvRequest(fd, handset, true, record.bytes, emulated);
  const Answer answer{result, result == -1 ? errno : 0};
  close(fd);
  if (!emulated) fail("the image is taken for no regular file");
  return answer;
}

std::string image() {
  std::string text;
  if (!root().read(kNvImagePath, text)) fail("the image is gone");
  return text;
}

std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = std::min(text.find('\n', start), text.size());
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

Record withOperation(const Record& request, int32_t operation) {
  Record record = request;
  memcpy(record.bytes, &operation, sizeof operation);
  memset(record.bytes + kDataOffset, 0, kDataSize);
  return record;
}

// A written image: every line of `before` but at most one stays byte for
// byte, or all stay and one is added.
void checkOnlyItsLine(std::string_view before, std::string_view after, std::string_view input) {
  const std::vector<std::string_view> old = lines(before);
  const std::vector<std::string_view> now = lines(after);
  if (now.size() == old.size()) {
    size_t changed = 0;
    for (size_t i = 0; i < old.size(); ++i) changed += old[i] != now[i] ? 1 : 0;
    if (changed > 1) fail("a write changed more than its own line:", input);
  } else if (now.size() == old.size() + 1) {
    for (size_t i = 0; i < old.size(); ++i) {
      if (old[i] != now[i]) fail("a write that adds an item changed another line:", input);
    }
  } else {
    fail("a write changed the number of lines by more than one:", input);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find('\n');
  if (split == std::string_view::npos) return 0;
  const std::string_view original = input.substr(split + 1);
  root().write(kNvImagePath, original);

  const Record request = requestFrom(input.substr(0, split));
  Record record = request;
  const Answer answer = ask(record);
  const std::string after = image();

  int32_t operation;
  memcpy(&operation, request.bytes, sizeof operation);
  // A request that is itself malformed fails before any image is read.
  const bool requestIsValid =
      (operation == 0 || operation == 1) && memchr(request.bytes + kNameOffset, '\0', kNameSize) != nullptr;
  if (!requestIsValid) {
    if (answer.result != -1 || answer.error != EINVAL) fail("a malformed request was not refused:", input);
  } else if (format::imageParses(original) != (answer.error != EBADMSG)) {
    fail(answer.error == EBADMSG ? "a well-formed image was refused:" : "a malformed image was taken:",
         input);
  }
  if (answer.result == -1) {
    if (requestIsValid && answer.error != EBADMSG && format::mayAnswerMinusOne(original)) return 0;
    if (answer.error != ENOENT && answer.error != EIO && answer.error != EINVAL && answer.error != EBADMSG) {
      fail("a request failed with an undocumented error:", input);
    }
    if (after != original) fail("a failed request changed the image:", input);
    if (answer.error == EBADMSG) {
      Record read = withOperation(request, 1);
      const Answer again = ask(read);
      if (again.result != -1 || again.error != EBADMSG) fail("a malformed image answered a read:", input);
    }
    return 0;
  }

  if (memcmp(record.bytes, request.bytes, kDataOffset) != 0) fail("the request's header changed:", input);

  if (operation == 0) {
    checkOnlyItsLine(original, after, input);
    Record read = withOperation(request, 1);
    const Answer readBack = ask(read);
    if (readBack.result != answer.result) fail("the written item does not read back:", input);
    if (read.data() != request.data()) fail("the item reads back other bytes than were written:", input);
    if (image() != after) fail("a read changed the image:", input);
  } else {
    if (after != original) fail("a read changed the image:", input);
    // What was read, written back, changes nothing the driver gives out.
    Record write = record;
    const int32_t kWrite = 0;
    memcpy(write.bytes, &kWrite, sizeof kWrite);
    if (ask(write).result != answer.result) fail("an item read could not be written back:", input);
    checkOnlyItsLine(original, image(), input);
    Record reread = withOperation(request, 1);
    if (ask(reread).result != answer.result || reread.data() != record.data()) {
      fail("an item written back reads otherwise:", input);
    }
  }
  return 0;
}
