// SPDX-License-Identifier: Apache-2.0
// The request record of the NV partition device and what the library
// needs to speak to it.
#pragma once

#include <linux/ioctl.h>
#include <stddef.h>
#include <stdint.h>

#include <type_traits>

#include "device/handles.h"

namespace orvalex::nvdata {

inline constexpr const char kNvDevicePath[] = "/dev/nve0";

inline constexpr int32_t kNvOperationWrite = 0;
inline constexpr int32_t kNvOperationRead = 1;

inline constexpr size_t kNvNameSize = 8;  // 7 characters and their NUL
inline constexpr size_t kNvNameMax = kNvNameSize - 1;
inline constexpr size_t kNvDataSize = 104;

// What travels to the driver and back with every request: 124 bytes, no
// gaps, integers in the processor's byte order. Zeroed before any field is
// set, so every byte the sender does not fill goes out as zero.
struct NvItemRequest {
  int32_t operation;  // kNvOperationWrite or kNvOperationRead
  int32_t itemNumber;
  char itemName[kNvNameSize];  // NUL-terminated, zero-padded
  int32_t validSize;           // meaningful bytes of data; 0 unless a caller says otherwise
  unsigned char data[kNvDataSize];
};

static_assert(sizeof(NvItemRequest) == 124, "the driver takes a 124-byte record");
static_assert(offsetof(NvItemRequest, operation) == 0);
static_assert(offsetof(NvItemRequest, itemNumber) == 4);
static_assert(offsetof(NvItemRequest, itemName) == 8);
static_assert(offsetof(NvItemRequest, validSize) == 16);
static_assert(offsetof(NvItemRequest, data) == 20);
static_assert(std::is_trivially_copyable_v<NvItemRequest> && std::is_standard_layout_v<NvItemRequest>);

// The record is 124 bytes on every build, so the kernel's macro gives the
// target's number on every build.
inline constexpr unsigned long kNvItemRequestNumber = _IOWR('M', 25, NvItemRequest);
static_assert(kNvItemRequestNumber == 0xC07C4D19UL);

// Opens the NV partition device for reading and writing, through the
// device seam.
device::UniqueFd openNvDevice() noexcept;

// Sends one request to the driver; returns what the driver returned.
int sendNvRequest(android::base::borrowed_fd fd, NvItemRequest& request) noexcept;

}  // namespace orvalex::nvdata
