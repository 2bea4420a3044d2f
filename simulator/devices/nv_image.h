// The simulated NV partition driver, answering from an NV image: a text
// file that lists the items (see docs/handset-formats.md).
#pragma once

#include <linux/ioctl.h>
#include <sys/stat.h>

namespace orvalex::sim {

// The driver's one request, _IOWR('M', 25, the 124-byte record): no pointer
// in its size, so the kernel's macro gives the target's number on every
// build.
inline constexpr unsigned long kNvDriverRequest = _IOC(_IOC_READ | _IOC_WRITE, 'M', 25, 124);
static_assert(kNvDriverRequest == 0xC07C4D19UL);

// Answers one request record for the image at `imagePath`, which the
// library holds open at `fd` (`node`: what fstat says of it now): 0 (or
// the item's @answer) when the item was read or stored, -1 with errno when
// the request fails.
int answerNvRequest(const char* imagePath, int fd, const struct stat* node, void* record) noexcept;

}  // namespace orvalex::sim
