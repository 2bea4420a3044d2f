// SPDX-License-Identifier: Apache-2.0
// Request numbers of the emulated ioctl devices, as the 32-bit ARM target
// encodes them. Where a request's size field is a length or a fixed-size
// record, the kernel's own macros give the target's number on every build;
// the camera's carries the target's pointer size, so it is the target's
// literal.
#pragma once

#include <linux/input.h>
#include <linux/ioctl.h>
#include <stdint.h>

namespace orvalex::sim {

// A request number with its size field cleared: what names a request that
// comes in several lengths.
constexpr uint32_t withoutSize(uint32_t request) { return request & ~(_IOC_SIZEMASK << _IOC_SIZESHIFT); }

// The input requests in the three lengths the library asks with.
inline constexpr unsigned long kKeyMaskRequest = EVIOCGBIT(EV_KEY, 96);
inline constexpr unsigned long kAxisMaskRequest = EVIOCGBIT(EV_ABS, 8);
inline constexpr unsigned long kDeviceNameRequest = EVIOCGNAME(40);
static_assert(kKeyMaskRequest == 0x80604521UL && kAxisMaskRequest == 0x80084523UL &&
              kDeviceNameRequest == 0x80284506UL);

// The MSM camera driver's get-sensor-information request, _IOR('m', 1, a
// pointer): its size field is the 4 bytes of the target's pointer. A 64-bit
// build's own _IOR of a pointer would carry 8 and give 0x80086D01.
using TargetPointer = uint32_t;  // a pointer of the 32-bit target, by its size
inline constexpr unsigned long kCameraSensorInfoRequest = 0x80046D01UL;
static_assert(kCameraSensorInfoRequest == _IOR('m', 1, TargetPointer));

}  // namespace orvalex::sim
