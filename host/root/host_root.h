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
// The one exception is a link out of the root to a real device node (a
// test's /dev/null, a real /dev/input/eventN, the modem's pseudo-terminal):
// openNode opens that device.
#pragma once

#include <limits.h>
#include <stddef.h>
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

  // As open, but a path whose links lead out of the root to a character
  // or block device opens that device, and says so in `realDevice`.
  // Whatever else lies outside is refused (EXDEV) without being opened.
  int openNode(const char* devicePath, int flags, mode_t mode, bool& realDevice) noexcept;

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

// Splits a device path into its folder and last name: "/dev/nve0" gives
// "/dev" and "nve0". False when the path has no last name.
bool splitLast(const char* devicePath, char (&folder)[kPathMax], const char*& name) noexcept;

}  // namespace orvalex::hostroot
