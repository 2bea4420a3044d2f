// SPDX-License-Identifier: Apache-2.0
// The simulated NV partition driver, answering from an NV image: a text
// file that lists the items (see docs/handset-formats.md).
#pragma once

#include <linux/ioctl.h>

#include "host/root/host_root.h"

namespace orvalex::sim {

// The NV partition's node on the handset.
inline constexpr char kNvImagePath[] = "/dev/nve0";
// Its request journal, when that file exists.
inline constexpr char kNvRequestJournal[] = "/.sim/nve0/requests";

// The driver's one request, _IOWR('M', 25, the 124-byte record): no pointer
// in its size, so the kernel's macro gives the target's number on every
// build.
inline constexpr unsigned long kNvDriverRequest = _IOC(_IOC_READ | _IOC_WRITE, 'M', 25, 124);
static_assert(kNvDriverRequest == 0xC07C4D19UL);

// Answers one request record for the image kNvImagePath, which the library
// holds open at `fd`, having opened it in `root`; `simFiles` is whether the
// request's look-up found simulator files (else no journal is looked for):
// 0 (or the item's @answer) when the item was read or stored, -1 with
// errno when the request fails. `emulated` false, and nothing answered,
// when the node is no regular file.
int answerNvRequest(int fd, hostroot::Root& root, bool simFiles, void* record, bool& emulated) noexcept;

}  // namespace orvalex::sim
