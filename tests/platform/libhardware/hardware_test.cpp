// SPDX-License-Identifier: Apache-2.0
// The libhardware stand-in: which module file hw_get_module loads with
// dlopen, the checks of the module's record, and the no-module control.

#include <dlfcn.h>
#include <link.h>
#include <errno.h>
#include <gtest/gtest.h>
#include <hardware/hardware.h>
#include <hardware/lights.h>
#include <stddef.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using orvalex::testing::openDescriptorCount;
using orvalex::testing::TempDeviceRoot;

constexpr const char kHandsetModule[] = "/system/lib/hw/lights.default.so";

// The record layout every lights module and the library agree on: five
// 32-bit fields in this order, and the common head first in a device.
static_assert(sizeof(light_state_t) == 20);
static_assert(offsetof(light_state_t, color) == 0);
static_assert(offsetof(light_state_t, flashMode) == 4);
static_assert(offsetof(light_state_t, flashOnMS) == 8);
static_assert(offsetof(light_state_t, flashOffMS) == 12);
static_assert(offsetof(light_state_t, brightnessMode) == 16);
static_assert(offsetof(light_device_t, common) == 0);

// The file the object at `address` was mapped from, as the kernel names
// it (the loader knows it by the descriptor it was opened through).
fs::path loadedFrom(const void* address) {
  std::ifstream maps("/proc/self/maps");
  const auto at = reinterpret_cast<uintptr_t>(address);
  for (std::string line; std::getline(maps, line);) {
    std::istringstream fields(line);
    std::string range, permissions, offset, device, inode, path;
    fields >> range >> permissions >> offset >> device >> inode;
    std::getline(fields >> std::ws, path);
    const size_t dash = range.find('-');
    const uintptr_t start = std::stoull(range.substr(0, dash), nullptr, 16);
    const uintptr_t end = std::stoull(range.substr(dash + 1), nullptr, 16);
    if (at >= start && at < end) return path.empty() || path[0] != '/' ? fs::path() : fs::canonical(path);
  }
  return {};
}

const hw_module_t* const kUntouched = reinterpret_cast<const hw_module_t*>(&kHandsetModule);

struct Loaded {
  int result;
  const hw_module_t* module;
};

Loaded getModule(const char* id) {
  const hw_module_t* module = kUntouched;
  const int result = hw_get_module(id, &module);
  return {result, module};
}

void placeHandsetModule(const TempDeviceRoot& root, const fs::path& file) {
  const fs::path target = root.hostPath(kHandsetModule);
  fs::create_directories(target.parent_path());
  fs::copy_file(file, target);
}

TEST(HardwareModuleLoader, LoadsTheBuildsLightsModuleFromBesideItself) {
  TempDeviceRoot root;
  const int descriptors = openDescriptorCount();
  const Loaded lights = getModule(LIGHTS_HARDWARE_MODULE_ID);
  ASSERT_EQ(0, lights.result);
  EXPECT_EQ(HARDWARE_MODULE_TAG, lights.module->tag);
  EXPECT_STREQ("lights", lights.module->id);
  EXPECT_STREQ("Velmor simulated lights", lights.module->name);
  EXPECT_EQ(fs::canonical(ORVALEX_LIGHTS_MODULE), loadedFrom(lights.module));
  EXPECT_EQ(fs::canonical(ORVALEX_HARDWARE_LIBRARY).parent_path() / "hw/lights.default.so",
            loadedFrom(lights.module));
  EXPECT_EQ(descriptors, openDescriptorCount());
}

TEST(HardwareModuleLoader, TheHandsetsOwnModuleFileComesFirst) {
  TempDeviceRoot root;
  placeHandsetModule(root, ORVALEX_LIGHTS_MODULE);
  const Loaded lights = getModule(LIGHTS_HARDWARE_MODULE_ID);
  ASSERT_EQ(0, lights.result);
  EXPECT_EQ(fs::canonical(root.hostPath(kHandsetModule)), loadedFrom(lights.module));
  EXPECT_EQ(lights.module, getModule(LIGHTS_HARDWARE_MODULE_ID).module) << "loaded once, kept loaded";

  root.remove(kHandsetModule);
  EXPECT_EQ(fs::canonical(ORVALEX_LIGHTS_MODULE), loadedFrom(getModule(LIGHTS_HARDWARE_MODULE_ID).module))
      << "looked up afresh on every call";
}

// A faulty module of the handset is reported, never passed over for the
// build's good one.
TEST(HardwareModuleLoader, AHandsetModuleThatFailsItsChecksIsNoModule) {
  for (const char* fault : {"tag", "id", "methods", "open", "record"}) {
    SCOPED_TRACE(fault);
    TempDeviceRoot root;
    placeHandsetModule(root,
                       fs::path(ORVALEX_TEST_MODULE_DIR) / ("faulty-lights-" + std::string(fault) + ".so"));
    const Loaded lights = getModule(LIGHTS_HARDWARE_MODULE_ID);
    EXPECT_EQ(-EINVAL, lights.result);
    EXPECT_EQ(kUntouched, lights.module);
  }
  TempDeviceRoot root;
  root.write(kHandsetModule, "not a shared object\n");
  EXPECT_EQ(-EINVAL, getModule(LIGHTS_HARDWARE_MODULE_ID).result);
}

// Damaged files and records, and things that are no file, where the
// handset's module belongs: each is the handset's module, found first, and
// fails the call (-EINVAL) without faulting the loader or the caller, never
// passed over for the build's good module.
TEST(HardwareModuleLoader, ADamagedModuleOrNoFileInItsPlaceIsReportedNotFollowed) {
  struct Damage {
    const char* name;
    void (*place)(const TempDeviceRoot& root, const fs::path& module);
  };
  const auto faulty = [](const char* fault) {
    return fs::path(ORVALEX_TEST_MODULE_DIR) / ("faulty-lights-" + std::string(fault) + ".so");
  };
  static const auto cut = [](const TempDeviceRoot& root, const fs::path& module, uintmax_t size) {
    placeHandsetModule(root, ORVALEX_LIGHTS_MODULE);
    fs::resize_file(module, size);
  };
  const Damage damages[] = {
      {"cut to 4 KiB", [](const TempDeviceRoot& root, const fs::path& module) { cut(root, module, 4096); }},
      {"cut to its ELF header",
       [](const TempDeviceRoot& root, const fs::path& module) { cut(root, module, 64); }},
      {"empty", [](const TempDeviceRoot& root, const fs::path& module) { cut(root, module, 0); }},
      {"a FIFO",
       [](const TempDeviceRoot&, const fs::path& module) {
         fs::create_directories(module.parent_path());
         ASSERT_EQ(0, mkfifo(module.c_str(), 0600));
       }},
      {"a folder", [](const TempDeviceRoot&, const fs::path& module) { fs::create_directories(module); }},
      {"a link to /dev/zero",
       [](const TempDeviceRoot&, const fs::path& module) {
         fs::create_directories(module.parent_path());
         fs::create_symlink("/dev/zero", module);
       }},
      {"a link to nothing",
       [](const TempDeviceRoot&, const fs::path& module) {
         fs::create_directories(module.parent_path());
         fs::create_symlink("missing.so", module);
       }},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.name);
    TempDeviceRoot root;
    damage.place(root, root.hostPath(kHandsetModule));
    const int descriptors = openDescriptorCount();
    const Loaded lights = getModule(LIGHTS_HARDWARE_MODULE_ID);
    EXPECT_EQ(-EINVAL, lights.result);
    EXPECT_EQ(kUntouched, lights.module);
    EXPECT_EQ(descriptors, openDescriptorCount());
  }
  for (const char* fault : {"short", "wild_id", "wild_methods", "wild_open"}) {
    SCOPED_TRACE(fault);
    TempDeviceRoot root;
    placeHandsetModule(root, faulty(fault));
    const Loaded lights = getModule(LIGHTS_HARDWARE_MODULE_ID);
    EXPECT_EQ(-EINVAL, lights.result);
    EXPECT_EQ(kUntouched, lights.module);
  }
}

// Where the last loaded segment of the shared object at `path` starts in
// the file: a copy cut there maps, and faults once relocated.
uintmax_t lastSegmentStart(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  ElfW(Ehdr) header{};
  in.read(reinterpret_cast<char*>(&header), sizeof header);
  uintmax_t start = 0;
  for (int i = 0; i < header.e_phnum; ++i) {
    ElfW(Phdr) segment{};
    in.seekg(static_cast<std::streamoff>(header.e_phoff + static_cast<uintmax_t>(i) * header.e_phentsize));
    in.read(reinterpret_cast<char*>(&segment), sizeof segment);
    if (segment.p_type == PT_LOAD) start = std::max<uintmax_t>(start, segment.p_offset);
  }
  return start;
}

// The module loaded is the file checked: while the handset's module file is
// swapped, as fast as renames go, between a good module and the same module
// cut short, each load (in a process of its own, as a JVM's) either loads
// the good module or refuses the cut one; none is killed by a fault.
TEST(HardwareModuleLoader, AModuleSwappedBetweenItsCheckAndItsLoadNeverFaults) {
  TempDeviceRoot root;
  placeHandsetModule(root, ORVALEX_LIGHTS_MODULE);
  const fs::path module = root.hostPath(kHandsetModule);
  const fs::path good = module.parent_path() / "good.keep";
  const fs::path cut = module.parent_path() / "cut.keep";
  const fs::path staged = module.parent_path() / "staged.keep";
  fs::copy_file(module, good);
  fs::copy_file(module, cut);
  fs::resize_file(cut, lastSegmentStart(module) + 16);
  std::atomic<bool> done{false};
  std::thread swapper([&] {
    for (bool toCut = true; !done.load(); toCut = !toCut) {
      fs::remove(staged);
      fs::create_hard_link(toCut ? cut : good, staged);
      fs::rename(staged, module);
    }
  });
  constexpr int kLoads = 1000;
  int faulted = 0;
  int loaded = 0;
  for (int load = 0; load < kLoads; ++load) {
    const pid_t child = fork();
    if (child == 0) {
      const Loaded lights = getModule(LIGHTS_HARDWARE_MODULE_ID);
      _exit(lights.result == 0 ? 0 : lights.result == -EINVAL ? 1 : 2);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 2) ++faulted;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) ++loaded;
  }
  done = true;
  swapper.join();
  EXPECT_EQ(0, faulted) << "loads that faulted or failed otherwise";
  EXPECT_GT(loaded, 0);
}

TEST(HardwareModuleLoader, TheNoModuleControlHidesEveryModuleFile) {
  TempDeviceRoot root;
  placeHandsetModule(root, ORVALEX_LIGHTS_MODULE);
  root.write("/.sim/lights/no-module", "");
  Loaded lights = getModule(LIGHTS_HARDWARE_MODULE_ID);
  EXPECT_EQ(-ENOENT, lights.result);
  EXPECT_EQ(kUntouched, lights.module);
  root.remove(kHandsetModule);
  EXPECT_EQ(-ENOENT, getModule(LIGHTS_HARDWARE_MODULE_ID).result) << "nor the build's";
  root.remove("/.sim/lights/no-module");
  EXPECT_EQ(0, getModule(LIGHTS_HARDWARE_MODULE_ID).result);
}

TEST(HardwareModuleLoader, IdsOutsideTheModuleFoldersAreRefused) {
  TempDeviceRoot root;
  EXPECT_EQ(-ENOENT, getModule("vibrator").result) << "no such module anywhere";
  for (const char* id : {"", "../hw/lights", "hw/lights", ".lights", "lights default"}) {
    SCOPED_TRACE(id);
    const Loaded loaded = getModule(id);
    EXPECT_EQ(-EINVAL, loaded.result);
    EXPECT_EQ(kUntouched, loaded.module);
  }
  EXPECT_EQ(-EINVAL, getModule(nullptr).result);
  EXPECT_EQ(-EINVAL, hw_get_module(LIGHTS_HARDWARE_MODULE_ID, nullptr));
}

}  // namespace
