// SPDX-License-Identifier: Apache-2.0
#include <android/log.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "bench/native/benchmarks.h"
#include "bench/native/paired.h"

namespace orvalex::bench {

namespace {

constexpr char kMessage[] = "velmOperaNVWR read or write nv file ok";
// The line the host log writes for it.
constexpr char kLine[] = "6\tOEMINFO\tvelmOperaNVWR read or write nv file ok\n";

}  // namespace

void registerLogPairs(const std::string& scratch) {
  const std::string logFile = scratch + "/log";
  setenv("ORVALEX_LOG_FILE", logFile.c_str(), 1);
  // Held for the whole run, as a program that writes its own lines would.
  const int fd = ::open(logFile.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  registerPair({
      .name = "host log line / one bare write of the line to the same file",
      .target = {1.3, ""},
      .subject = [] { return __android_log_print(ANDROID_LOG_ERROR, "OEMINFO", "%s", kMessage) >= 0; },
      .floor =
          [fd] { return ::write(fd, kLine, sizeof kLine - 1) == static_cast<ssize_t>(sizeof kLine - 1); },
      .prepare = [fd] { (void)!::ftruncate(fd, 0); },
  });
}

}  // namespace orvalex::bench
