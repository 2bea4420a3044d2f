// Request numbers of the emulated ioctl devices, as the 32-bit ARM target
// encodes them. A request number packs four fields into 32 bits (the
// kernel's generic layout, which ARM uses):
//
//   bits 31..30 direction, 29..16 argument size, 15..8 type, 7..0 number
//
// The numbers are written out as the target's literals, whatever the build
// host's pointer size, and each is checked against its fields here.
#pragma once

#include <linux/input.h>
#include <stdint.h>
#include <sys/ioctl.h>

namespace orvalex::sim {

// Direction: the driver copies its answer out to the caller.
inline constexpr uint32_t kRequestRead = 2;
inline constexpr uint32_t kRequestWrite = 1;

inline constexpr uint32_t kRequestSizeShift = 16;
inline constexpr uint32_t kRequestSizeMask = 0x3fff;  // 14 bits

constexpr uint32_t requestNumber(uint32_t direction, char type, uint32_t number, uint32_t size) {
  return direction << 30 | size << kRequestSizeShift |
         static_cast<uint32_t>(static_cast<unsigned char>(type)) << 8 | number;
}

// The argument size a request number carries.
constexpr uint32_t requestSize(uint32_t request) { return request >> kRequestSizeShift & kRequestSizeMask; }

// A request number with its size field cleared: what names a request that
// comes in several lengths.
constexpr uint32_t withoutSize(uint32_t request) {
  return request & ~(kRequestSizeMask << kRequestSizeShift);
}

// Input event devices ('E'): a capability mask by event type, and the name.
inline constexpr uint32_t kEventTypeKey = 0x01;
inline constexpr uint32_t kEventTypeAbsolute = 0x03;

constexpr uint32_t capabilityMaskRequest(uint32_t eventType, uint32_t length) {
  return requestNumber(kRequestRead, 'E', 0x20 + eventType, length);
}
constexpr uint32_t deviceNameRequest(uint32_t length) {
  return requestNumber(kRequestRead, 'E', 0x06, length);
}

// The three lengths the library asks with.
inline constexpr unsigned long kKeyMaskRequest = 0x80604521UL;     // EVIOCGBIT(EV_KEY, 96)
inline constexpr unsigned long kAxisMaskRequest = 0x80084523UL;    // EVIOCGBIT(EV_ABS, 8)
inline constexpr unsigned long kDeviceNameRequest = 0x80284506UL;  // EVIOCGNAME(40)
static_assert(kKeyMaskRequest == capabilityMaskRequest(kEventTypeKey, 96));
static_assert(kAxisMaskRequest == capabilityMaskRequest(kEventTypeAbsolute, 8));
static_assert(kDeviceNameRequest == deviceNameRequest(40));
// The kernel's own macros agree (the length is no pointer, so the host's
// encoding is the target's).
static_assert(kKeyMaskRequest == EVIOCGBIT(EV_KEY, 96));
static_assert(kAxisMaskRequest == EVIOCGBIT(EV_ABS, 8));
static_assert(kDeviceNameRequest == EVIOCGNAME(40));

// The MSM camera driver's get-sensor-information request, _IOR('m', 1, a
// pointer): its size field is the 4 bytes of the target's pointer. A 64-bit
// build's own _IOR of a pointer would carry 8 and give 0x80086D01.
using TargetPointer = uint32_t;  // a pointer of the 32-bit target, by its size
inline constexpr uint32_t kTargetPointerSize = sizeof(TargetPointer);
static_assert(kTargetPointerSize == 4);
inline constexpr unsigned long kCameraSensorInfoRequest = 0x80046D01UL;
static_assert(kCameraSensorInfoRequest == requestNumber(kRequestRead, 'm', 1, kTargetPointerSize));
static_assert(kCameraSensorInfoRequest == _IOR('m', 1, TargetPointer));

}  // namespace orvalex::sim
