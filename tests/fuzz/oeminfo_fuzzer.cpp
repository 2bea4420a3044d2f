// SPDX-License-Identifier: Apache-2.0
// The OEM information stand-in's control file and record reading, through
// the library's own read and write of a record. With any control file and
// any record, the library's read gives exactly what the documented rules of
// docs/handset-formats.md say (read here independently: one directive a
// line, '#' comments, an unknown line failing every call), its write
// succeeds exactly when no directive stands in its way, the record is then
// the old or the new one as the steps that ran decide, and no staged file
// is left behind.
//
// Input: one byte L, then the L bytes of record 3 (L = 255: no record),
// then one byte giving the length of the text to write, then the control
// file.

#include <dirent.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nvdata/oem_records.h"
#include "tests/fuzz/scratch_root.h"

namespace {

using orvalex::fuzz::fail;
using orvalex::fuzz::isDecimalInt;

constexpr int kType = 3;
constexpr unsigned char kNoRecord = 255;
constexpr char kRecordPath[] = "/dev/oeminfo/3";
constexpr char kControlPath[] = "/.sim/oeminfo/control";
constexpr char kStagedPath[] = "/.sim/oeminfo/staged";

orvalex::fuzz::ScratchRoot& root() {
  static orvalex::fuzz::ScratchRoot scratch;
  return scratch;
}

// The control file as the documented rules read it.
struct Control {
  bool understood = true;
  std::vector<std::pair<std::string, std::optional<int64_t>>> failures;
  std::vector<std::pair<int64_t, int64_t>> sizes;
  std::vector<std::pair<int64_t, int64_t>> corruptions;

  bool fails(std::string_view call, std::optional<int64_t> type) const {
    if (!understood) return true;
    for (const auto& [failing, only] : failures) {
      if (failing == call && (!only || only == type)) return true;
    }
    return false;
  }
};

bool isCall(std::string_view word) {
  for (const char* call : {"oeminfo_init_device", "oeminfo_get_info", "oeminfo_read", "oeminfo_init",
                           "oeminfo_program", "oeminfo_finalize"}) {
    if (word == call) return true;
  }
  return false;
}

Control readControl(std::string_view text) {
  Control control;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = std::min(text.find('\n', start), text.size());
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    line = line.substr(0, line.find('#'));
    std::vector<std::string_view> words;
    size_t at = 0;
    while (at < line.size()) {
      const size_t begin = line.find_first_not_of(" \t\r", at);
      if (begin == std::string_view::npos) break;
      const size_t stop = std::min(line.find_first_of(" \t\r", begin), line.size());
      words.push_back(line.substr(begin, stop - begin));
      at = stop;
    }
    if (words.empty()) continue;
    int64_t a = 0;
    int64_t b = 0;
    if (words[0] == "fail" && words.size() == 2 && isCall(words[1])) {
      control.failures.emplace_back(std::string(words[1]), std::nullopt);
    } else if (words[0] == "fail" && words.size() == 3 && isCall(words[1]) &&
               isDecimalInt(words[2], INT32_MIN, INT32_MAX, a)) {
      control.failures.emplace_back(std::string(words[1]), a);
    } else if (words[0] == "size" && words.size() == 3 && isDecimalInt(words[1], INT32_MIN, INT32_MAX, a) &&
               isDecimalInt(words[2], INT32_MIN, INT32_MAX, b)) {
      control.sizes.emplace_back(a, b);
    } else if (words[0] == "corrupt" && words.size() == 3 &&
               isDecimalInt(words[1], INT32_MIN, INT32_MAX, a) && isDecimalInt(words[2], 0, INT32_MAX, b)) {
      control.corruptions.emplace_back(a, b);
    } else {
      control.understood = false;
    }
  }
  return control;
}

// The size get_info reports for the record, or none when it fails.
std::optional<int64_t> reportedSize(const Control& control, const std::optional<std::string>& record) {
  if (control.fails("oeminfo_get_info", kType) || !record) return std::nullopt;
  int64_t size = static_cast<int64_t>(record->size());
  for (const auto& [type, reported] : control.sizes) {
    if (type == kType) size = reported;
  }
  return size;
}

// The first `count` bytes read of the record, or none when the read fails.
std::optional<std::string> readBytes(const Control& control, const std::string& record, int64_t count) {
  if (control.fails("oeminfo_read", kType) || count > static_cast<int64_t>(record.size()))
    return std::nullopt;
  std::string bytes = record.substr(0, static_cast<size_t>(count));
  for (const auto& [type, offset] : control.corruptions) {
    if (type == kType && offset < count) bytes[offset] = static_cast<char>(~bytes[offset]);
  }
  return bytes;
}

// What the library's read of the record gives: the bytes before the
// buffer's zeros, or none.
std::optional<std::string> expectedRead(const Control& control, const std::optional<std::string>& record) {
  if (control.fails("oeminfo_init_device", std::nullopt)) return std::nullopt;
  const std::optional<int64_t> size = reportedSize(control, record);
  if (!size || *size < 0 || *size > orvalex::nvdata::kOemRecordMax) return std::nullopt;
  return readBytes(control, *record, *size);
}

std::optional<std::string> currentRecord() {
  std::string bytes;
  if (!root().read(kRecordPath, bytes)) return std::nullopt;
  return bytes;
}

bool stagedFolderIsEmpty() {
  DIR* dir = opendir(root().host(kStagedPath).c_str());
  if (dir == nullptr) return true;
  bool empty = true;
  while (const dirent* entry = readdir(dir)) {
    if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) empty = false;
  }
  closedir(dir);
  return empty;
}

void checkRead(const Control& control, const std::optional<std::string>& record, std::string_view input) {
  const std::unique_ptr<char[]> buffer = orvalex::nvdata::readOemRecord(kType);
  const std::optional<std::string> expected = expectedRead(control, record);
  if ((buffer != nullptr) != expected.has_value()) {
    fail(expected ? "the record did not read:" : "the record read although it should not:", input);
  }
  if (buffer == nullptr) return;
  if (memcmp(buffer.get(), expected->data(), expected->size()) != 0)
    fail("the record read otherwise:", input);
  if (buffer[expected->size()] != '\0') fail("the read buffer's text does not end with the record:", input);
}

void checkWrite(const Control& control, const std::optional<std::string>& before, int length,
                std::string_view input) {
  const std::string text(static_cast<size_t>(length), 'w');
  const bool written = orvalex::nvdata::writeOemRecord(kType, length, text.c_str());

  const bool staged = !control.fails("oeminfo_init", kType) && !control.fails("oeminfo_program", kType) &&
                      !control.fails("oeminfo_finalize", kType) && length > 0;
  const std::optional<std::string> after = currentRecord();
  if (staged ? after != text : after != before) fail("the record is not the one the steps decide:", input);
  const bool expected = staged && !control.fails("oeminfo_init_device", std::nullopt) &&
                        reportedSize(control, after) == length && readBytes(control, *after, length) == text;
  if (written != expected)
    fail(expected ? "a write that should succeed failed:" : "a write wrongly succeeded:", input);
  if (!stagedFolderIsEmpty()) fail("a staged file was left behind:", input);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (input.size() < 2) return 0;
  const unsigned char recordLength = static_cast<unsigned char>(input[0]);
  std::string_view rest = input.substr(1);
  std::optional<std::string> record;
  if (recordLength != kNoRecord) {
    record = std::string(rest.substr(0, recordLength));
    rest.remove_prefix(record->size());
  }
  if (rest.empty()) return 0;
  const int writeLength = static_cast<unsigned char>(rest[0]);
  const std::string_view controlText = rest.substr(1);

  root().write(kControlPath, controlText);
  if (record) {
    root().write(kRecordPath, *record);
  } else {
    root().write("/dev/oeminfo/.keep", "");
    root().remove(kRecordPath);
  }
  const Control control = readControl(controlText);
  checkRead(control, record, input);
  checkWrite(control, record, writeLength, input);
  return 0;
}
