// SPDX-License-Identifier: Apache-2.0
// The libhardware stand-in: which module file hw_get_module loads with
// dlopen (from a sealed copy), the checks of the module's record, and the
// no-module control.

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <hardware/hardware.h>
#include <hardware/lights.h>
#include <link.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using orvalex::testing::LogCapture;
using orvalex::testing::LogLine;
using orvalex::testing::openDescriptorCount;
using orvalex::testing::TempDeviceRoot;

// A path under the device root, not on the host: hostPath() turns it into the real one.
constexpr const char kHandsetModule[] = "/system/lib/hw/lights.default.so";

// The record layout every lights module and the library agree on: five
// 32-bit fields in this order, and the common head first in a device.
static_assert(sizeof(light_state_t) == 20);
static_assert(offsetof(light_state_t, color) == 0);
static_assert(offsetof(light_state_t, flashMode) == 4);
static_assert(offsetof(light_state_t, flashOnMS) == 8);
static_assert(offsetof(light_state_t, flashOffMS) == 12);
static_assert(offsetof(light_state_t, brightnessMode) == 16);
// The head at offset 0 lets a pointer to the common device be cast to light_device_t and back.
static_assert(offsetof(light_device_t, common) == 0);

// The file the object at `address` was copied from, by the name its
// sealed copy carries ("/memfd:NAME (deleted)" in the kernel's map):
// nothing when the object lies in no such copy.
fs::path loadedFrom(const void* address) {
  static const std::string kCopyPrefix = "/memfd:";
  static const std::string kCopySuffix = " (deleted)";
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
    if (at < start || at >= end) continue;
    if (path.size() <= kCopyPrefix.size() + kCopySuffix.size() || path.rfind(kCopyPrefix, 0) != 0 ||
        path.compare(path.size() - kCopySuffix.size(), kCopySuffix.size(), kCopySuffix) != 0) {
      return {};
    }
    return path.substr(kCopyPrefix.size(), path.size() - kCopyPrefix.size() - kCopySuffix.size());
  }
  return {};
}

// Whether a file the process maps, by its path, is the file at `file`.
bool mapsFile(const fs::path& file) {
  std::ifstream maps("/proc/self/maps");
  const std::string suffix = " " + fs::canonical(file).string();
  for (std::string line; std::getline(maps, line);) {
    if (line.size() >= suffix.size() && line.compare(line.size() - suffix.size(), suffix.size(), suffix) == 0) {
      return true;
    }
  }
  return false;
}

// A marker that is neither null nor a module's address, so a test can tell that a failed call left
// the caller's pointer alone rather than setting it to null. It is only compared, never followed.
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

// Copies rather than links, so the handset's module is a file of its own that dladdr tells apart
// from the build's and that tests can damage freely. copy_file throws if the target exists, so
// call it once for each root.
void placeHandsetModule(const TempDeviceRoot& root, const fs::path& file) {
  const fs::path target = root.hostPath(kHandsetModule);
  fs::create_directories(target.parent_path());
  fs::copy_file(file, target);
}

// What `work` returns when run in a process of its own (as in a JVM of
// its own), or 128 + the signal that ended the process.
int runInChild(const std::function<int()>& work) {
  const pid_t child = fork();
  if (child == 0) _exit(work());
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Whether a loaded lights module still works: its record is read, and a
// light is opened and set through its code.
bool works(const hw_module_t* module, const TempDeviceRoot& root) {
  constexpr const char kBacklight[] = "/sys/class/leds/lcd-backlight";
  if (strcmp(module->name, "Velmor simulated lights") != 0) return false;
  fs::create_directories(root.hostPath(kBacklight));
  hw_device_t* device = nullptr;
  if (module->methods->open(module, LIGHT_ID_BACKLIGHT, &device) != 0) return false;
  auto* light = reinterpret_cast<light_device_t*>(device);
  const light_state_t state = {0xff123456u, 0, 0, 0, 0};
  return light->set_light(light, &state) == 0 &&
         root.read(std::string(kBacklight) + "/state").find("color=0xff123456\n") == 0;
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
  EXPECT_FALSE(mapsFile(ORVALEX_LIGHTS_MODULE)) << "the file itself is never mapped";
  EXPECT_EQ(descriptors, openDescriptorCount());
}

TEST(HardwareModuleLoader, TheHandsetsOwnModuleFileComesFirst) {
  TempDeviceRoot root;
  placeHandsetModule(root, ORVALEX_LIGHTS_MODULE);
  const Loaded lights = getModule(LIGHTS_HARDWARE_MODULE_ID);
  ASSERT_EQ(0, lights.result);
  EXPECT_EQ(fs::canonical(root.hostPath(kHandsetModule)), loadedFrom(lights.module));
  EXPECT_FALSE(mapsFile(root.hostPath(kHandsetModule)));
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
    // A new root for every fault, since the copy needs an empty place.
    TempDeviceRoot root;
    placeHandsetModule(root,
                       fs::path(ORVALEX_TEST_MODULE_DIR) / ("faulty-lights-" + std::string(fault) + ".so"));
    const Loaded lights = getModule(LIGHTS_HARDWARE_MODULE_ID);
    EXPECT_EQ(-EINVAL, lights.result);
    EXPECT_EQ(kUntouched, lights.module);
  }
  TempDeviceRoot root;
  // A file the loader cannot open at all gives the same error as a module whose record fails a
  // check.
  root.write(kHandsetModule, "not a shared object\n");
  EXPECT_EQ(-EINVAL, getModule(LIGHTS_HARDWARE_MODULE_ID).result);
}

// Damaged files and records, and things that are no file, where the
// handset's module belongs: each is the handset's module, found first, and
// fails the call (-EINVAL) without faulting the loader or the caller, never
// passed over for the build's good module.
TEST(HardwareModuleLoader, ADamagedModuleOrNoFileInItsPlaceIsReportedNotFollowed) {
  // Each entry puts its damage at the module's host path. `place` is a plain function pointer, so
  // the lambdas given for it may capture nothing.
  struct Damage {
    const char* name;
    void (*place)(const TempDeviceRoot& root, const fs::path& module);
  };
  const auto faulty = [](const char* fault) {
    return fs::path(ORVALEX_TEST_MODULE_DIR) / ("faulty-lights-" + std::string(fault) + ".so");
  };
  // Static, because the lambdas below have no captures and can name `cut` only if it is not an
  // automatic variable. It shortens a copy, so the build's own module stays whole.
  static const auto cut = [](const TempDeviceRoot& root, const fs::path& module, uintmax_t size) {
    placeHandsetModule(root, ORVALEX_LIGHTS_MODULE);
    fs::resize_file(module, size);
  };
  // 4096 bytes keep the start of a real module, and 64 keep just the header of a 64-bit ELF file,
  // so what the headers refer to lies past the end. The FIFO and /dev/zero could block or feed a
  // reader without end. The link to nothing still counts as the handset's module, unlike a missing
  // file, for which the build's module is used.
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
    // Counted after the damage is in place, so that a difference can come only from the failed
    // call, which must close whatever it opened to look at the file.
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

// The module loaded is the copy checked, and the copy holds whatever the
// file does later: while the handset's module file is changed, as fast as
// it goes, between a good module and the same module cut short (a file of
// either renamed into its place, or the one file cut and written whole
// again in place), each load (in a process of its own, as a JVM's) either
// loads the good module, which then works, or refuses the cut one; none
// is killed by a fault.
TEST(HardwareModuleLoader, AModuleChangedWhileItLoadsNeverFaults) {
  enum class Change { kRenamedOver, kCutInPlace };
  for (const Change change : {Change::kRenamedOver, Change::kCutInPlace}) {
    SCOPED_TRACE(change == Change::kRenamedOver ? "renamed over" : "cut in place");
    TempDeviceRoot root;
    placeHandsetModule(root, ORVALEX_LIGHTS_MODULE);
    const fs::path module = root.hostPath(kHandsetModule);
    const fs::path good = module.parent_path() / "good.keep";
    const fs::path cut = module.parent_path() / "cut.keep";
    const fs::path staged = module.parent_path() / "staged.keep";
    const uintmax_t cutSize = lastSegmentStart(module) + 16;
    fs::copy_file(module, good);
    fs::copy_file(module, cut);
    fs::resize_file(cut, cutSize);
    std::ifstream goodFile(good, std::ios::binary);
    const std::string goodBytes{std::istreambuf_iterator<char>(goodFile), std::istreambuf_iterator<char>()};
    const int descriptors = openDescriptorCount();
    std::atomic<bool> done{false};
    std::thread changer([&] {
      if (change == Change::kRenamedOver) {
        for (bool toCut = true; !done.load(); toCut = !toCut) {
          fs::remove(staged);
          fs::create_hard_link(toCut ? cut : good, staged);
          fs::rename(staged, module);
        }
        return;
      }
      // Whole for a while after each rewrite, so that some loads find it
      // so.
      const int file = open(module.c_str(), O_WRONLY | O_CLOEXEC);
      while (file >= 0 && !done.load()) {
        if (ftruncate(file, static_cast<off_t>(cutSize)) != 0 ||
            pwrite(file, goodBytes.data(), goodBytes.size(), 0) != static_cast<ssize_t>(goodBytes.size())) {
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      if (file >= 0) close(file);
    });
    constexpr int kLoads = 1000;
    int faulted = 0;
    int loaded = 0;
    for (int load = 0; load < kLoads; ++load) {
      const int outcome = runInChild([&]() -> int {
        const Loaded lights = getModule(LIGHTS_HARDWARE_MODULE_ID);
        if (lights.result == -EINVAL) return 1;
        return lights.result == 0 && works(lights.module, root) ? 0 : 2;
      });
      if (outcome != 0 && outcome != 1) ++faulted;
      if (outcome == 0) ++loaded;
    }
    done = true;
    changer.join();
    EXPECT_EQ(0, faulted) << "loads that faulted, failed otherwise or left a module that does not work";
    EXPECT_GT(loaded, 0);
    EXPECT_EQ(descriptors, openDescriptorCount());
  }
}

// A module file cut or rewritten in place once it is loaded changes
// nothing of the module loaded: its record, its code and its lights keep
// working. The file found again is judged as it is now (and refused).
TEST(HardwareModuleLoader, AModuleCutOrRewrittenInPlaceAfterItsLoadKeepsWorking) {
  struct InPlace {
    const char* name;
    void (*apply)(const fs::path& module);
  };
  const InPlace changes[] = {
      {"cut to nothing", [](const fs::path& module) { fs::resize_file(module, 0); }},
      {"cut inside its last segment",
       [](const fs::path& module) { fs::resize_file(module, lastSegmentStart(module) + 16); }},
      {"its bytes rewritten",
       [](const fs::path& module) {
         std::fstream file(module, std::ios::in | std::ios::out | std::ios::binary);
         file << std::string(static_cast<size_t>(fs::file_size(module)), '\xcc');
       }},
  };
  for (const InPlace& change : changes) {
    SCOPED_TRACE(change.name);
    TempDeviceRoot root;
    placeHandsetModule(root, ORVALEX_LIGHTS_MODULE);
    enum Outcome { kWorks, kNotLoaded, kBroken, kChangedFileTaken, kDescriptorLeft };
    const int outcome = runInChild([&]() -> int {
      const int descriptors = openDescriptorCount();
      const Loaded lights = getModule(LIGHTS_HARDWARE_MODULE_ID);
      if (lights.result != 0) return kNotLoaded;
      change.apply(root.hostPath(kHandsetModule));
      if (!works(lights.module, root)) return kBroken;
      if (getModule(LIGHTS_HARDWARE_MODULE_ID).result != -EINVAL) return kChangedFileTaken;
      if (!works(lights.module, root)) return kBroken;
      return openDescriptorCount() == descriptors ? kWorks : kDescriptorLeft;
    });
    EXPECT_EQ(kWorks, outcome) << "1 not loaded, 2 no longer works, 3 the changed file taken, 4 a "
                                  "descriptor left open, 128 + N ended by signal N";
  }
}

// Every call of system call `number` fails with `error` in this process
// from now on; with `argument` >= 0, only the calls whose argument of that
// index is `value`. False when no filter can be set (qemu-user sets none).
bool refuseSystemCall(long number, int argument, unsigned value, int error) {
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  constexpr size_t kLowHalf = sizeof(__u32);
#else
  constexpr size_t kLowHalf = 0;
#endif
  std::vector<sock_filter> program = {BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr))};
  if (argument < 0) {
    program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<__u32>(number), 0, 1));
  } else {
    program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<__u32>(number), 0, 3));
    program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS,
                               static_cast<__u32>(offsetof(seccomp_data, args) +
                                                  static_cast<size_t>(argument) * sizeof(__u64) + kLowHalf)));
    program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, value, 0, 1));
  }
  program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<__u32>(error) & SECCOMP_RET_DATA)));
  program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  const sock_fprog filter = {static_cast<unsigned short>(program.size()), program.data()};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter, 0, 0) == 0;
}

// A machine that makes no memory file, or seals none, loads no module: the
// call fails with one line that says why, and the file is never loaded as
// it stands.
TEST(HardwareModuleLoader, AModuleThatCannotBeCopiedAndSealedIsNotLoaded) {
#ifdef SYS_fcntl64
  constexpr long kFcntl = SYS_fcntl64;
#else
  constexpr long kFcntl = SYS_fcntl;
#endif
  struct Refusal {
    const char* name;
    long number;
    int argument;
    unsigned value;
    int error;
    const char* why;
  };
  const Refusal refusals[] = {
      {"no memory file", SYS_memfd_create, -1, 0, ENOSYS,
       "cannot copy the module %s into a memory file: Function not implemented; the module is not loaded"},
      {"no seals", kFcntl, 1, F_ADD_SEALS, EINVAL,
       "cannot seal the copy of the module %s: Invalid argument; the module is not loaded"},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.name);
    TempDeviceRoot root;
    placeHandsetModule(root, ORVALEX_LIGHTS_MODULE);
    LogCapture log;
    enum Outcome { kRefused, kResult, kModuleTouched, kFileMapped, kDescriptorLeft, kNoFilter = 77 };
    const int outcome = runInChild([&]() -> int {
      const int descriptors = openDescriptorCount();
      if (!refuseSystemCall(refusal.number, refusal.argument, refusal.value, refusal.error)) return kNoFilter;
      const Loaded lights = getModule(LIGHTS_HARDWARE_MODULE_ID);
      if (lights.result != -EINVAL) return kResult;
      if (lights.module != kUntouched) return kModuleTouched;
      if (mapsFile(root.hostPath(kHandsetModule))) return kFileMapped;
      return openDescriptorCount() == descriptors ? kRefused : kDescriptorLeft;
    });
    if (outcome == kNoFilter) GTEST_SKIP() << "this machine sets no system call filter (an emulator)";
    EXPECT_EQ(kRefused, outcome) << "1 another result, 2 a module handed out, 3 the file loaded, 4 a "
                                    "descriptor left open, 128 + N ended by signal N";
    char line[512];
    snprintf(line, sizeof line, refusal.why, fs::canonical(root.hostPath(kHandsetModule)).c_str());
    EXPECT_EQ(std::vector<LogLine>({{6, "HAL", line}}), log.lines());
  }
}

// Both modules are present at first, then only the build's, and the control hides each in turn. An
// empty file is enough to switch it on. The result is -ENOENT, not the -EINVAL of a faulty module.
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
  // With the control gone, the build's module is found again, which shows that the earlier
  // failures came from the control alone.
  EXPECT_EQ(0, getModule(LIGHTS_HARDWARE_MODULE_ID).result);
}

TEST(HardwareModuleLoader, IdsOutsideTheModuleFoldersAreRefused) {
  TempDeviceRoot root;
  // A well-formed id with no file gives -ENOENT. The ids below are refused for their form with
  // -EINVAL, even "../hw/lights", whose path could lead back to a real module.
  EXPECT_EQ(-ENOENT, getModule("vibrator").result) << "no such module anywhere";
  for (const char* id : {"", "../hw/lights", "hw/lights", ".lights", "lights default"}) {
    SCOPED_TRACE(id);
    const Loaded loaded = getModule(id);
    EXPECT_EQ(-EINVAL, loaded.result);
    EXPECT_EQ(kUntouched, loaded.module);
  }
  EXPECT_EQ(-EINVAL, getModule(nullptr).result);
  // Called directly, because getModule() always passes a valid place for the result.
  EXPECT_EQ(-EINVAL, hw_get_module(LIGHTS_HARDWARE_MODULE_ID, nullptr));
}

}  // namespace
