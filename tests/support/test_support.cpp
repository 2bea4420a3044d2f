// SPDX-License-Identifier: Apache-2.0
#include "tests/support/test_support.h"

#include <dirent.h>
#include <log/log.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "host/text/escaped_text.h"

namespace orvalex::testing {

namespace fs = std::filesystem;

namespace {

std::string makeTempDir(const char* prefix) {
  std::string pattern = (fs::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

}  // namespace

TempDeviceRoot::TempDeviceRoot() : root_(makeTempDir("orvalex-root-")) {
  setenv("ORVALEX_DEVICE_ROOT", root_.c_str(), 1);
}

TempDeviceRoot::~TempDeviceRoot() {
  unsetenv("ORVALEX_DEVICE_ROOT");
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

// Plain joining, so `devicePath` must start with a slash. The path operator / would drop the root
// before an absolute path.
std::string TempDeviceRoot::hostPath(const std::string& devicePath) const { return root_ + devicePath; }

void TempDeviceRoot::write(const std::string& devicePath, const std::string& bytes) const {
  const fs::path file = hostPath(devicePath);
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// A missing file gives empty text, the same as an empty file.
std::string TempDeviceRoot::read(const std::string& devicePath) const {
  std::ifstream in(hostPath(devicePath), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void TempDeviceRoot::remove(const std::string& devicePath) const {
  std::error_code ignored;
  fs::remove(hostPath(devicePath), ignored);
}

// Only the folder is made here; until something writes the file, lines() returns an empty list.
LogCapture::LogCapture() : file_(makeTempDir("orvalex-log-") + "/log") {
  setenv("ORVALEX_LOG_FILE", file_.c_str(), 1);
}

LogCapture::~LogCapture() {
  unsetenv("ORVALEX_LOG_FILE");
  std::error_code ignored;
  fs::remove_all(fs::path(file_).parent_path(), ignored);
}

std::vector<LogLine> LogCapture::lines() const {
  std::vector<LogLine> lines;
  std::ifstream in(file_, std::ios::binary);
  std::string entry;
  while (std::getline(in, entry)) {
    const size_t firstTab = entry.find('\t');
    // Without a first tab, npos + 1 wraps to 0 and this search finds nothing either; the check
    // below covers both.
    const size_t secondTab = entry.find('\t', firstTab + 1);
    if (firstTab == std::string::npos || secondTab == std::string::npos) {
      throw std::runtime_error("malformed log entry: " + entry);
    }
    // "6", "OEMINFO" and "failed" parted by tabs give priority 6, that tag and that message.
    // Unescaping comes after the split, so a tab it produces is not taken for a separator.
    lines.push_back({std::stoi(entry.substr(0, firstTab)),
                     hosttext::unescape(entry.substr(firstTab + 1, secondTab - firstTab - 1)),
                     hosttext::unescape(entry.substr(secondTab + 1))});
  }
  return lines;
}

void LogCapture::clear() {
  std::error_code ignored;
  fs::remove(file_, ignored);
  // As a program that moves its own capture does: the next entry opens a
  // new file at the path at once.
  __android_log_close();
}

namespace {

// Whether `target` is a capture file that a LogCapture made (removed or
// not), or the watch on it: the host log holds both open between entries.
bool isLogCapture(const std::string& target) {
  if (target == "anon_inode:inotify") return true;
  static const std::string kPrefix = (fs::temp_directory_path() / "orvalex-log-").string();
  if (target.compare(0, kPrefix.size(), kPrefix) != 0) return false;
  for (const std::string suffix : {"/log", "/log (deleted)"}) {
    if (target.size() >= suffix.size() &&
        target.compare(target.size() - suffix.size(), suffix.size(), suffix) == 0)
      return true;
  }
  return false;
}

}  // namespace

// Only the difference between two counts has a meaning: each total also includes ".", ".." and the
// descriptor that opendir() holds.
int openDescriptorCount() {
  int count = 0;
  DIR* dir = opendir("/proc/self/fd");
  // No count at all: a -1 on both sides of a comparison would hide a leak.
  if (dir == nullptr) throw std::runtime_error("/proc/self/fd cannot be read");
  while (const dirent* entry = readdir(dir)) {
    char target[PATH_MAX];
    // readlinkat() adds no terminating zero, so the text is built from the returned length.
    const ssize_t length = readlinkat(dirfd(dir), entry->d_name, target, sizeof target - 1);
    if (length > 0 && isLogCapture(std::string(target, static_cast<size_t>(length)))) continue;
    ++count;
  }
  closedir(dir);
  return count;
}

int descriptorsOn(const std::string& path) {
  int count = 0;
  DIR* dir = opendir("/proc/self/fd");
  // No count at all: a -1 on both sides of a comparison would hide a leak.
  if (dir == nullptr) throw std::runtime_error("/proc/self/fd cannot be read");
  while (const dirent* entry = readdir(dir)) {
    char target[PATH_MAX];
    const ssize_t length = readlinkat(dirfd(dir), entry->d_name, target, sizeof target - 1);
    if (length > 0 && std::string(target, static_cast<size_t>(length)) == path) ++count;
  }
  closedir(dir);
  return count;
}

std::string describe(const std::vector<LogLine>& lines) {
  std::string text;
  for (const LogLine& line : lines) {
    text += std::to_string(line.priority) + " [" + line.tag + "] " + line.message + "\n";
  }
  return text;
}

std::vector<std::vector<std::string>> readDataCases(const std::string& name, size_t fieldCount) {
  const std::string path = std::string(ORVALEX_TEST_DATA_DIR) + "/" + name;
  std::ifstream in(path, std::ios::binary);
  // Does not stop the function: for a file that cannot be opened the test is marked failed and the
  // list comes back empty.
  EXPECT_TRUE(in.is_open()) << path;
  std::vector<std::vector<std::string>> cases;
  std::string line;
  // Counts skipped lines too, so the number in a failure message is the line's place in the file.
  for (int number = 1; std::getline(in, line); ++number) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    for (size_t start = 0;;) {
      const size_t tab = line.find('\t', start);
      // For the last field `tab` is npos and the length reaches past the end, so substr takes the
      // rest. Two tabs in a row give an empty field.
      fields.push_back(hosttext::unescape(std::string_view(line).substr(start, tab - start)));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    if (fields.size() != fieldCount) {
      ADD_FAILURE() << path << ":" << number << ": " << fields.size() << " fields, not " << fieldCount;
      // A bad line fails the test but is left out, so callers can index every case up to
      // fieldCount - 1.
      continue;
    }
    cases.push_back(std::move(fields));
  }
  return cases;
}

}  // namespace orvalex::testing
