// SPDX-License-Identifier: Apache-2.0
// The host side's one rule for the simulated handset's files. Every path
// that the library's host seam, a platform stand-in or the simulated
// devices open, create, rename or remove is a device path ("/dev/nve0")
// resolved inside the device root, the folder ORVALEX_DEVICE_ROOT names:
//
//  - once per operation: a Root reads the variable when it is made and
//    stands for that root until it goes;
//  - inside the root: a symbolic link may lead anywhere inside it, and
//    neither a link nor ".." leads out (EXDEV), whatever links the root
//    holds (a device folder, .sim/, a folder of stored state);
//  - relative to that: an operation of several steps (a write: its lock,
//    staged file, sync and rename, the sweep of dead writers' files) binds
//    the Root first, and every step then resolves beneath one descriptor
//    of the root, so that a root that is itself a link and moves meanwhile
//    cannot carry a step to another handset.
//
// A path with no link in it at all (the root's own path included) lies
// inside the root by its name: it is opened in one openat2 call that
// follows no link, without a descriptor of the root. Any other path is
// resolved beneath the root's descriptor (openat2 RESOLVE_BENEATH, or the
// same walk made component by component where the kernel lacks openat2).
//
// The one exception is a link out of the root to one of the device nodes
// a simulated handset needs (/dev/null, /dev/zero, /dev/full,
// /dev/urandom, the host's input event devices, the pseudo-terminal that a
// live modem simulator of this root serves): openNode opens that device,
// judged on the node it found before the device itself is opened. Any
// other device (a block device, /dev/tty, another terminal) is refused as
// a link out of the root.
#pragma once

#include <limits.h>
#include <stddef.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <initializer_list>
#include <string_view>

namespace orvalex::hostroot {

// The environment variable that names the device root; unset or empty
// means "/".
inline constexpr char kRootVariable[] = "ORVALEX_DEVICE_ROOT";

// The longest host path or device path the host side works with.
inline constexpr size_t kPathMax = PATH_MAX;

// The folder of every file of the simulated handset that no handset has
// (fault controls, journals, temporary and staged files, simulator
// state), as a device path.
inline constexpr char kSimFolder[] = "/.sim";

// The folder through which a process reopens its own descriptors, and
// room for the name of one of them (any descriptor number and its NUL).
inline constexpr char kOwnDescriptors[] = "/proc/self/fd/";
using OwnDescriptorName = char[sizeof kOwnDescriptors + 16];

// What a link out of the root may lead to.
enum class OutsideNode {
  kRefused,   // anything but the devices below: a link out of the root
  kDevice,    // /dev/null, /dev/zero, /dev/full, /dev/urandom, an input event device
  kTerminal,  // a pseudo-terminal's slave: only the one this root's live simulator serves
};

// Judges a node outside the root by its status (its type and st_rdev).
OutsideNode outsideNodeOf(const struct stat& status) noexcept;

// Whether `terminal` (a pseudo-terminal's st_rdev) is the one that a live
// modem simulator of `root` serves: the simulator's to say.
class Root;
using ServedTerminal = bool (*)(Root& root, dev_t terminal);

// What one look-up found of the simulator's files.
enum class SimFiles {
  kNone,   // no .sim folder, or one without a folder in it: no control and no journal
  kMaybe,  // look for each one
};

class Root {
 public:
  // The root that the environment names now. Opens nothing yet.
  Root() noexcept;
  // A root that an earlier step of the same operation resolved: its host
  // path, its descriptor when it was bound (it stays the caller's), and
  // whether a step found its path free of links.
  Root(std::string_view hostPath, int borrowedDescriptor, bool resolvedByName) noexcept;
  ~Root();
  Root(Root&& other) noexcept;
  Root& operator=(Root&& other) noexcept;
  Root(const Root&) = delete;
  Root& operator=(const Root&) = delete;

  // The root's host path, without trailing slashes ("" for "/"); its data()
  // ends in a NUL, so that it is a C string too.
  std::string_view path() const noexcept { return std::string_view(path_, length_); }
  // The root's descriptor once bound (O_PATH), else -1.
  int descriptor() const noexcept { return fd_; }
  // Whether a step found the root's path free of links.
  bool resolvedByName() const noexcept { return resolvedByName_; }

  // Makes every later step resolve beneath one descriptor of the root,
  // opened now unless an earlier step opened it. When an earlier step
  // found the root's path free of links, it must still be. False with
  // errno.
  bool bind() noexcept;

  // open(2) of `devicePath` (absolute) inside the root; `mode` with
  // O_CREAT. -1 with errno: EXDEV for a path that leads out of the root,
  // EINVAL for a path that is not absolute.
  int open(const char* devicePath, int flags, mode_t mode = 0) noexcept;

  // As open, but a path whose links lead out of the root to one of the
  // devices outsideNodeOf allows opens that device, and says so in
  // `realDevice`; a pseudo-terminal only when `served` says it is this
  // root's (else ENXIO: its number may be someone else's terminal now).
  // The node is found once and judged on what was found, before the
  // device's own open: a link swapped meanwhile changes nothing. Whatever
  // else lies outside is refused (EXDEV) without being opened.
  int openNode(const char* devicePath, int flags, mode_t mode, bool& realDevice,
               ServedTerminal served = nullptr) noexcept;

  // The folder at `devicePath` inside the root, open for the *at calls and
  // fsync (O_RDONLY | O_DIRECTORY). With `create`, missing folders are
  // made (0755), each inside the folder before it. -1 with errno.
  int openFolder(const char* devicePath, bool create = false) noexcept;

  // The one look-up of the simulator's files that an operation may
  // consult, each named by its device path ("/.sim/nve0/requests"): kNone
  // when none of them exists. It asks the watch of .sim (sim_watch.h), one
  // system call while nothing changed there; where that cannot tell (a
  // bound root, a .sim that is a link, no inotify), every control and
  // journal lives in a folder inside .sim, so a .sim that holds no folder
  // (its link count, on file systems that count subfolders) has none.
  SimFiles simFiles(std::initializer_list<std::string_view> simPaths) noexcept;

 private:
  int openByName(const char* devicePath, int flags, mode_t mode) noexcept;

  char path_[kPathMax];
  size_t length_ = 0;
  int fd_ = -1;
  bool ownsFd_ = false;
  bool resolvedByName_ = false;  // a step found the root's path free of links
  bool tooLong_ = false;         // the variable names a path longer than path_
};

// A regular file inside the root opened for reading without waiting (a
// FIFO in its place would block the open, a link to /dev/zero would never
// end): -1 with errno when it does not open or is not a regular file
// (EISDIR for a folder, EINVAL for anything else).
int openRegularFile(Root& root, const char* devicePath) noexcept;

// A control file or journal inside the root opened with `flags` to be
// written in place, without waiting and never through a last link: -1 with
// errno when it does not open, is no regular file (EINVAL) or is shared
// with another name (EMLINK: a hard link to a file elsewhere, which the
// write would change too).
int openInPlace(Root& root, const char* devicePath, int flags) noexcept;

// Whether the file open at `fd` is a regular file of one name only.
bool isUnsharedRegular(int fd) noexcept;

// Splits a device path into its folder and last name: "/dev/nve0" gives
// "/dev" and "nve0". False when the path has no last name.
bool splitLast(const char* devicePath, char (&folder)[kPathMax], const char*& name) noexcept;

}  // namespace orvalex::hostroot
