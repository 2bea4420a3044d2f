// SPDX-License-Identifier: Apache-2.0
// Shared helpers of the native tests: a fresh device root, the log lines of
// a call, and the count of open descriptors.
#pragma once

#include <string>
#include <vector>

namespace orvalex::testing {

// A fresh, empty device root that ORVALEX_DEVICE_ROOT names while the object
// lives; removed with everything in it afterwards.
class TempDeviceRoot {
 public:
  TempDeviceRoot();
  ~TempDeviceRoot();
  TempDeviceRoot(const TempDeviceRoot&) = delete;
  TempDeviceRoot& operator=(const TempDeviceRoot&) = delete;

  const std::string& path() const { return root_; }
  // Host path of a device path such as "/dev/nve0".
  std::string hostPath(const std::string& devicePath) const;
  // Writes a file (and its folders) under the root.
  void write(const std::string& devicePath, const std::string& bytes) const;
  std::string read(const std::string& devicePath) const;
  void remove(const std::string& devicePath) const;

 private:
  std::string root_;
};

// One captured log entry, message unescaped.
struct LogLine {
  int priority;
  std::string tag;
  std::string message;
  bool operator==(const LogLine& other) const {
    return priority == other.priority && tag == other.tag && message == other.message;
  }
};

// The library's lines carry its tag, OEMINFO; the modem channel and the AT
// senders log with none. Error priority unless named.
inline LogLine tagged(const std::string& message) { return LogLine{6, "OEMINFO", message}; }
inline LogLine taggedDebug(const std::string& message) { return LogLine{3, "OEMINFO", message}; }
inline LogLine untagged(const std::string& message) { return LogLine{6, "", message}; }

// Captures what the host liblog writes while the object lives, through a
// fresh ORVALEX_LOG_FILE.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // Every entry since the capture began (or since the last clear()).
  std::vector<LogLine> lines() const;
  // Removes the file and tells the log (__android_log_close), so that the
  // next entry is in a new one.
  void clear();
  const std::string& file() const { return file_; }

 private:
  std::string file_;
};

// Number of descriptors this process has open now, those of the host log
// on the capture files of LogCapture and its inotify watch left out: the
// log holds both open between entries (its own tests count them with
// descriptorsOn).
int openDescriptorCount();

// Number of descriptors this process has open on the file `path` ("PATH
// (deleted)" for one that was removed).
int descriptorsOn(const std::string& path);

std::string describe(const std::vector<LogLine>& lines);

// The cases of a data file of tests/data/ that the native and the JVM tests
// both read: one case a line, `fieldCount` fields apart by a TAB, each in
// the escaped-text form; blank lines and lines starting with # are skipped.
// A line of another shape fails the calling test.
std::vector<std::vector<std::string>> readDataCases(const std::string& name, size_t fieldCount);

}  // namespace orvalex::testing
