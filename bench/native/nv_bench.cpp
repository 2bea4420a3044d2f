// SPDX-License-Identifier: Apache-2.0
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "bench/native/benchmarks.h"
#include "bench/native/floors.h"
#include "orvalex/nvdata.h"
#include "bench/native/paired.h"

namespace orvalex::bench {

namespace {

constexpr int kRead = 1;
constexpr int kWrite = 0;
// The log line velmOperaNVWR writes for an accepted request, as the host
// log writes it.
constexpr char kOkLine[] = "6\tOEMINFO\tvelmOperaNVWR read or write nv file ok\n";

// An image of `items` items, numbered from 1, in a root of its own.
std::string makeImage(const std::string& scratch, int items) {
  const std::string root = scratch + "/items-" + std::to_string(items);
  mkdir(root.c_str(), 0755);
  mkdir((root + "/dev").c_str(), 0755);
  FILE* image = fopen((root + "/dev/nve0").c_str(), "w");
  if (image == nullptr) return std::string();
  fprintf(image, "# NV image of %d items, made by the benchmark\n", items);
  for (int number = 1; number <= items; ++number) {
    // Number and name follow from the position, so registerScalingPairs can ask for an item
    // without looking into the image; item 7 is the line: 7 I7 "factory text 000007" 00ff.
    fprintf(image, "%d I%d \"factory text %06d\" 00ff\n", number, number, number);
  }
  fclose(image);
  return root;
}

// The log line's bare write, for the floors of methods that log.
bool bareLogWrite() {
  // Opened on the first call and kept, so later calls pay for the write alone. There is no
  // O_CREAT: without the variable or the file the descriptor is -1, the write fails and the pair
  // ends with an error.
  static const int fd = [] {
    const char* logFile = getenv("ORVALEX_LOG_FILE");
    return logFile != nullptr ? ::open(logFile, O_WRONLY | O_APPEND | O_CLOEXEC) : -1;
  }();
  return ::write(fd, kOkLine, sizeof kOkLine - 1) > 0;
}

void useRoot(const std::string& root) {
  setenv("ORVALEX_DEVICE_ROOT", root.c_str(), 1);
  const char* logFile = getenv("ORVALEX_LOG_FILE");
  // Emptying the file in place keeps the descriptor that bareLogWrite holds on it useful, and
  // O_APPEND puts that descriptor's next write at the new end.
  if (logFile != nullptr) (void)!truncate(logFile, 0);
}

void registerHandsetPairs(const std::string& root, const std::string& scratch) {
  const std::string image = root + "/dev/nve0";
  const std::string temporary = scratch + "/floor-image.tmp";
  // The three read pairs share this subject while their floors add one kind of work at a time: the
  // scan, then the log line, then the look-ups.
  const auto read = [] {
    unsigned char value = 0;
    return velmOperaNVWR(kRead, 208, "LOGCTL", 1, &value) == 0;
  };
  const auto scan = [image] {
    long offset = -1;
    return floor_nv_scan(image.c_str(), 208, &offset) > 0 && offset >= 0;
  };
  registerPair({
      .name = "NV read (velmOperaNVWR) / C open, read, scan, close",
      .target = {1.5, ""},
      .subject = read,
      .floor = scan,
      .prepare = [root] { useRoot(root); },
  });
  registerPair({
      .name = "NV read (velmOperaNVWR) / C floor + its log line as a bare write",
      .target = {0, "the floor with the line the request must log"},
      .subject = read,
      .floor = [scan] { return scan() && bareLogWrite(); },
      .prepare = [root] { useRoot(root); },
  });
  // The files a simulated handset may have for the request: its open-fault
  // control and its request journal, each looked for once.
  const std::string faultControl = root + "/.sim/open-fail/dev/nve0";
  const std::string journal = root + "/.sim/nve0/requests";
  registerPair({
      .name = "NV read (velmOperaNVWR) / C floor + log line + 2 control look-ups",
      .target = {0, "the floor with all a simulated request must do"},
      .subject = read,
      .floor =
          [scan, faultControl, journal] {
            const bool absent =
                ::access(faultControl.c_str(), F_OK) != 0 && ::access(journal.c_str(), F_OK) != 0;
            return scan() && bareLogWrite() && absent;
          },
      .prepare = [root] { useRoot(root); },
  });
  registerPair({
      .name = "NV write (velmOperaNVWR) / C crash-safe replace",
      .target = {0, "both sync the image and its folder"},
      .subject =
          [value = static_cast<unsigned char>(0)]() mutable {
            // Kept from call to call, so the written byte alternates 1, 0, 1 and no write repeats
            // the subject's last one; the floor below alternates the same way.
            value ^= 1;
            return velmOperaNVWR(kWrite, 208, "LOGCTL", 1, &value) == 0;
          },
      .floor =
          [image, temporary, value = 0]() mutable {
            value ^= 1;
            return floor_nv_replace(image.c_str(), temporary.c_str(), 208,
                                    value ? "208 LOGCTL 01" : "208 LOGCTL 00") == 0;
          },
      .prepare = [root] { useRoot(root); },
  });
}

void registerScalingPairs(const std::string& scratch, int items) {
  const std::string root = makeImage(scratch, items);
  const std::string image = root + "/dev/nve0";
  const std::string temporary = scratch + "/floor-image.tmp";
  // Items stand in number order, so this one is halfway through the file: number 500 of 1000.
  const int number = items / 2;
  char name[16];
  snprintf(name, sizeof name, "I%d", number);
  // Named with snprintf: GCC 12 at -O3 takes "literal" + a temporary
  // string for an overlapping copy (a false -Wrestrict).
  char label[96];
  const auto named = [&](const char* what) {
    snprintf(label, sizeof label, "NV image of %d items: %s", items, what);
    return std::string(label);
  };
  const auto scan = [image, number] {
    long offset = -1;
    return floor_nv_scan(image.c_str(), number, &offset) > 0 && offset >= 0;
  };
  // Only the largest image has a limit; a limit of 0 prints no verdict. This pair is registered
  // ahead of the two that change the item in the same image.
  registerPair({
      .name = named("read / C read and scan"),
      .target = {items == 100000 ? 2.0 : 0, ""},
      .subject =
          [number, name = std::string(name)] {
            unsigned char data[104];
            return velmOperaNVWR(kRead, number, name.c_str(), sizeof data, data) == 0;
          },
      .floor = scan,
      .prepare = [root] { useRoot(root); },
      .series = "NV image read",
      .size = static_cast<double>(items),
  });
  // Each pair below gets its own copy, with its own `flip` starting at 0: the first call writes
  // "abcd", the next "abce".
  const auto write = [number, name = std::string(name), flip = 0]() mutable {
    flip ^= 1;
    unsigned char data[4] = {'a', 'b', 'c', static_cast<unsigned char>(flip ? 'd' : 'e')};
    return velmOperaNVWR(kWrite, number, name.c_str(), sizeof data, data) == 0;
  };
  registerPair({
      .name = named("write / C read and scan"),
      .target = {0, "a write also syncs a new image"},
      .subject = write,
      .floor = scan,
      .prepare = [root] { useRoot(root); },
  });
  registerPair({
      .name = named("write / C crash-safe replace"),
      .target = {0, ""},
      .subject = write,
      .floor =
          [image, temporary, number, flip = 0]() mutable {
            // Flips once per iteration, as the subject's does, so both sides write the same four
            // characters in an iteration.
            flip ^= 1;
            char line[64];
            snprintf(line, sizeof line, "%d I%d \"%s\"", number, number, flip ? "abcd" : "abce");
            return floor_nv_replace(image.c_str(), temporary.c_str(), number, line) == 0;
          },
      .prepare = [root] { useRoot(root); },
  });
}

}  // namespace

void registerNvPairs(const std::string& root, const std::string& scratch) {
  registerHandsetPairs(root, scratch);
  for (int items : {10, 1000, 10000, 100000}) registerScalingPairs(scratch, items);
  // printGrowth finds its points by exact size, so both ends must be in the list above.
  registerGrowth("NV image read", 1000, 100000, {0.05, "linear"});
}

}  // namespace orvalex::bench
