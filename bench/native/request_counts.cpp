// SPDX-License-Identifier: Apache-2.0
// System calls per request on every state of the simulated handset, against
// the same request as a handset makes it: counted, not timed (the fewest of
// a few traced runs, tests/support/system_calls.h), so that a row reads the
// same on any machine. The simulated handset may add one call: the look-up
// of the files its request may consult. A line the request logs goes
// through the host log on both sides, so that its calls count on both.
#include <android/log.h>
#include <fcntl.h>
#include <oeminfo.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bench/native/benchmarks.h"
#include "bench/native/paired.h"
#include "orvalex/nvdata.h"
#include "simulator/devices/nv_image.h"
#include "simulator/devices/nv_image_text.h"
#include "tests/support/system_calls.h"

namespace orvalex::bench {

namespace {

namespace fs = std::filesystem;

constexpr int kRead = 1;
constexpr int kSerialItem = 2;
constexpr char kSerialName[] = "SN";
// The driver's request record, as long as its request number says.
constexpr size_t kRecordSize = _IOC_SIZE(sim::kNvDriverRequest);
constexpr int kOemType = 2;
constexpr size_t kOemBytesMax = 4096;
// The most calls more than the handset's that a simulated request may make.
constexpr int kCallsMore = 1;

// A state of the handset: the files (empty) and folders its .sim holds
// besides what the handset was made with.
struct HandsetState {
  const char* name;
  std::vector<const char*> files;
  std::vector<const char*> folders;
};

const HandsetState kStates[] = {
    {"fresh", {}, {}},
    {"after a menu run", {"/.sim/modem/serving", "/.sim/modem/starting", "/.sim/modem/users"}, {}},
    {"controls for other paths",
     {"/.sim/open-fail/dev/input/event9", "/.sim/open-fail/proc/app_info", "/.sim/atlock/calls",
      "/.sim/oeminfo/calls.old"},
     {"/.sim/nve0", "/.sim/seam", "/.sim/oeminfo/staged", "/.sim/lights/staged"}},
};

std::string makeState(const std::string& handset, const std::string& scratch, const HandsetState& state) {
  const std::string root = scratch + "/state-" + std::to_string(&state - kStates);
  fs::copy(handset, root, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  for (const char* folder : state.folders) fs::create_directories(root + folder);
  for (const char* file : state.files) {
    fs::create_directories(fs::path(root + file).parent_path());
    FILE* made = fopen((root + file).c_str(), "w");
    if (made != nullptr) fclose(made);
  }
  return root;
}

// The line the library logs for the request, through the same log.
void logTheRequestsLine() {
  __android_log_print(ANDROID_LOG_ERROR, "OEMINFO", "velmOperaNVWR read or write nv file ok");
}

struct Request {
  const char* name;
  std::function<void()> simulated;
  std::function<void(const std::string& root)> handset;
};

void printCountRow(const std::string& name, int simulated, int handset) {
  char counts[32];
  snprintf(counts, sizeof counts, "%d against %d", simulated, handset);
  char verdict[64];
  snprintf(verdict, sizeof verdict, "<= %d more %s", kCallsMore,
           simulated <= handset + kCallsMore ? "met" : "MISSED");
  printRow(name, static_cast<double>(simulated) / handset, counts, verdict);
}

}  // namespace

void printRequestCounts(const std::string& handset, const std::string& scratch) {
  const Request requests[] = {
      {"NV item read (velmOperaNVWR)",
       [] {
         unsigned char data[sim::nvimage::kItemDataSize];
         velmOperaNVWR(kRead, kSerialItem, kSerialName, sizeof data, data);
       },
       [](const std::string& root) {
         unsigned char record[kRecordSize] = {};
         const int fd = ::open((root + sim::kNvImagePath).c_str(), O_RDWR | O_CLOEXEC);
         ::ioctl(fd, sim::kNvDriverRequest, record);
         ::close(fd);
         logTheRequestsLine();
       }},
      {"OEM record read (oeminfo_get_info, oeminfo_read)",
       [] {
         static char bytes[kOemBytesMax];
         int first = 0;
         int size = 0;
         if (oeminfo_init_device() != 0 && oeminfo_get_info(kOemType, &first, &size) != 0) {
           oeminfo_read(kOemType, bytes, size);
         }
       },
       [](const std::string& root) {
         static char bytes[kOemBytesMax];
         const std::string record = root + "/dev/oeminfo/" + std::to_string(kOemType);
         struct stat status;
         if (::stat((root + "/dev/oeminfo").c_str(), &status) != 0 || ::stat(record.c_str(), &status) != 0) return;
         const int fd = ::open(record.c_str(), O_RDONLY | O_CLOEXEC);
         (void)!::read(fd, bytes, sizeof bytes);
         ::close(fd);
       }},
  };
  printf("\nsystem calls per request: the fewest of a few traced runs on each state of the handset\n\n");
  printTableHeader("request, state: simulated handset / handset", "ratio", "calls");
  for (const HandsetState& state : kStates) {
    std::string root;
    try {
      root = makeState(handset, scratch, state);
    } catch (const std::exception& error) {
      printf("%s: FAILED: the state could not be made: %s\n", state.name, error.what());
      continue;
    }
    setenv("ORVALEX_DEVICE_ROOT", root.c_str(), 1);
    for (const Request& request : requests) {
      const std::string name = std::string(request.name) + ", " + state.name;
      const std::optional<int> simulated = testing::fewestSystemCalls(request.simulated);
      const std::optional<int> onHandset = testing::fewestSystemCalls([&] { request.handset(root); });
      if (!simulated || !onHandset) {
        printFailedRow(name, "this process cannot trace a child");
        continue;
      }
      printCountRow(name, *simulated, *onHandset);
    }
  }
  setenv("ORVALEX_DEVICE_ROOT", handset.c_str(), 1);
  fflush(stdout);
}

}  // namespace orvalex::bench
