// SPDX-License-Identifier: Apache-2.0
// What a request costs on the simulated handset, in system calls, against
// the same request on a handset: an NV item read, an input device's name
// and a camera's sensor through the device seam (a handset opens the node,
// makes its ioctl and closes it), and an OEM record read through the OEM
// information library (a menu without the library looks at the area and
// the record, then opens, reads and closes the record). The simulated
// handset adds at most one call to each: the one look-up that finds its
// fault controls and journals, answered through the descriptor already
// open. On every state of the default handset: as it ships, after a run of
// the menu, with folders of controls and journals for other paths, and
// after every kind of write has gone through it.

#include <atpswdck.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <hardware/lights.h>
#include <oeminfo.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "device/device_seam.h"
#include "device/handles.h"
#include "tests/support/nv_requests.h"
#include "tests/support/system_calls.h"
#include "tests/support/test_support.h"

namespace orvalex {
namespace {

namespace fs = std::filesystem;
using testing::expectedNvRequest;
using testing::fewestSystemCalls;
using testing::TempDeviceRoot;

constexpr unsigned long kNvRequest = 0xC07C4D19UL;
constexpr unsigned long kInputNameRequest = 0x80284506UL;  // EVIOCGNAME(40)
constexpr unsigned long kCameraRequest = 0x80046D01UL;
constexpr size_t kReplyBytes = 128;  // room for every reply below
constexpr int kOemType = 1;

// A request through the seam, as the library makes it.
void seamRequest(const char* node, unsigned long request, void* arg) {
  const device::UniqueFd fd(device::openPath(node, O_RDWR | O_CLOEXEC));
  device::ioctlDevice(fd.get(), request, arg);
}

// The same request as the handset's seam makes it: straight to the kernel.
void handsetRequest(const std::string& hostNode, unsigned long request, void* arg) {
  const int fd = ::open(hostNode.c_str(), O_RDWR | O_CLOEXEC);
  ::ioctl(fd, request, arg);
  ::close(fd);
}

void oemRead(int type, char* bytes) {
  int first = 0;
  int size = 0;
  if (oeminfo_init_device() != 0 && oeminfo_get_info(type, &first, &size) != 0) {
    oeminfo_read(type, bytes, size);
  }
}

// A menu's own OEM read without the library: the area, the record's size,
// then the record.
void oemReadFloor(const std::string& area, const std::string& record, char* bytes) {
  struct stat status;
  if (::stat(area.c_str(), &status) != 0 || ::stat(record.c_str(), &status) != 0) return;
  const int fd = ::open(record.c_str(), O_RDONLY | O_CLOEXEC);
  (void)!::read(fd, bytes, static_cast<size_t>(status.st_size));
  ::close(fd);
}

// One write of each kind the simulated handset stores: NV, OEM, a light,
// the AT lock.
void writeOfEveryKind(const TempDeviceRoot& root) {
  testing::NvRequest write = expectedNvRequest(0, 208, "LOGCTL", 1, "\x02");
  seamRequest("/dev/nve0", kNvRequest, write.bytes.data());
  ASSERT_EQ(1, oeminfo_init(4, 3));
  ASSERT_EQ(1, oeminfo_program(4, "new", 3));
  ASSERT_EQ(1, oeminfo_finalize(4));
  const hw_module_t* module = nullptr;
  ASSERT_EQ(0, hw_get_module(LIGHTS_HARDWARE_MODULE_ID, &module));
  hw_device_t* device = nullptr;
  ASSERT_EQ(0, module->methods->open(module, LIGHT_ID_BACKLIGHT, &device));
  auto* backlight = reinterpret_cast<light_device_t*>(device);
  const light_state_t state = {0xff00ff00u, 0, 0, 0, 0};
  ASSERT_EQ(0, backlight->set_light(backlight, &state));
  std::string password = root.read("/data/atlock/password");
  if (!password.empty() && password.back() == '\n') password.pop_back();
  ASSERT_EQ(1, atlock_password_check(password.c_str(), ATLOCK_OP_CLOSE));
}

struct Request {
  const char* name;
  std::function<void()> simulated;
  std::function<void(const TempDeviceRoot&)> handset;
};

// A state of the handset that a request may meet.
struct HandsetState {
  const char* name;
  std::function<void(const TempDeviceRoot&)> make;
};

const HandsetState kHandsetStates[] = {
    {"AsItShips", [](const TempDeviceRoot&) {}},
    // What a run of the menu leaves: the modem simulator's folder.
    {"AfterTheMenuRan",
     [](const TempDeviceRoot& root) {
       for (const char* file : {"/.sim/modem/serving", "/.sim/modem/starting", "/.sim/modem/users"}) {
         root.write(file, "");
       }
     }},
    // Every folder of controls and journals there, none for these requests.
    {"WithControlFoldersForOtherPaths",
     [](const TempDeviceRoot& root) {
       root.write("/.sim/open-fail/dev/input/event9", "always");
       root.write("/.sim/open-fail/proc/app_info", "always");
       root.write("/.sim/oeminfo/calls.old", "");
       root.write("/.sim/atlock/calls", "");
       root.write("/.sim/lights/staged/.keep", "");
       fs::create_directories(root.hostPath("/.sim/nve0"));
       fs::create_directories(root.hostPath("/.sim/seam"));
       fs::create_directories(root.hostPath("/.sim/oeminfo/staged"));
     }},
    {"AfterAWriteOfEveryKind", [](const TempDeviceRoot& root) { writeOfEveryKind(root); }},
};

void PrintTo(const HandsetState& state, std::ostream* out) { *out << state.name; }

class RequestCost : public ::testing::TestWithParam<HandsetState> {
 protected:
  void SetUp() override {
#ifdef ORVALEX_UNDER_EMULATOR
    GTEST_SKIP() << "the emulator cannot trace a child's system calls";
#endif
    fs::copy(ORVALEX_DEFAULT_HANDSET, root.path(), fs::copy_options::recursive);
    GetParam().make(root);
  }

  TempDeviceRoot root;
};

TEST_P(RequestCost, AddsAtMostOneSystemCallToTheHandsetsRequest) {
  char reply[kReplyBytes] = {};
  testing::NvRequest read = expectedNvRequest(1, 2, "SN", 0, "");
  const Request requests[] = {
      {"NV item read", [&] { seamRequest("/dev/nve0", kNvRequest, read.bytes.data()); },
       [&](const TempDeviceRoot& r) {
         handsetRequest(r.hostPath("/dev/nve0"), kNvRequest, read.bytes.data());
       }},
      {"input device name", [&] { seamRequest("/dev/input/event0", kInputNameRequest, reply); },
       [&](const TempDeviceRoot& r) {
         handsetRequest(r.hostPath("/dev/input/event0"), kInputNameRequest, reply);
       }},
      {"camera sensor", [&] { seamRequest("/dev/msm_camera/msm_camera0", kCameraRequest, reply); },
       [&](const TempDeviceRoot& r) {
         handsetRequest(r.hostPath("/dev/msm_camera/msm_camera0"), kCameraRequest, reply);
       }},
      {"OEM record read", [&] { oemRead(kOemType, reply); },
       [&](const TempDeviceRoot& r) {
         oemReadFloor(r.hostPath("/dev/oeminfo"), r.hostPath("/dev/oeminfo/" + std::to_string(kOemType)),
                      reply);
       }},
  };
  for (const Request& request : requests) {
    SCOPED_TRACE(request.name);
    const std::optional<int> handset = fewestSystemCalls([&] { request.handset(root); });
    const std::optional<int> simulated = fewestSystemCalls(request.simulated);
    if (!handset || !simulated) GTEST_SKIP() << "this process cannot trace a child";
    printf("%s, %s: %d system calls on the simulated handset, %d on a handset\n", GetParam().name,
           request.name, *simulated, *handset);
    EXPECT_LE(*simulated, *handset + 1);
  }
}

INSTANTIATE_TEST_SUITE_P(DefaultHandset, RequestCost, ::testing::ValuesIn(kHandsetStates),
                         [](const ::testing::TestParamInfo<HandsetState>& info) { return info.param.name; });

}  // namespace
}  // namespace orvalex
