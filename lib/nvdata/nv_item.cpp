// SPDX-License-Identifier: Apache-2.0
// velmOperaNVWR: one NV item read or written through one request to the
// NV partition device, which is opened and closed around it.

#define LOG_TAG "OEMINFO"

#include "nvdata/nv_item.h"

#include <fcntl.h>
#include <log/log.h>
#include <string.h>

#include "device/device_seam.h"
#include "orvalex/nvdata.h"

namespace orvalex::nvdata {

device::UniqueFd openNvDevice() noexcept {
  return device::UniqueFd(device::openPath(kNvDevicePath, O_RDWR | O_CLOEXEC));
}

int sendNvRequest(android::base::borrowed_fd fd, NvItemRequest& request) noexcept {
  return device::ioctlDevice(fd.get(), kNvItemRequestNumber, &request);
}

namespace {

// Whether the arguments fit the record; logs why they do not.
bool fitsTheRecord(const char* name, int byteCount, const void* buffer) {
  if (name == nullptr) {
    ALOGE("velmOperaNVWR refused: no item name");
    return false;
  }
  if (strnlen(name, kNvNameSize) > kNvNameMax) {
    ALOGE("velmOperaNVWR refused: item name longer than %d characters", static_cast<int>(kNvNameMax));
    return false;
  }
  if (byteCount < 0 || static_cast<size_t>(byteCount) > kNvDataSize) {
    ALOGE("velmOperaNVWR refused: byte count %d outside 0..%d", byteCount, static_cast<int>(kNvDataSize));
    return false;
  }
  if (buffer == nullptr && byteCount != 0) {
    ALOGE("velmOperaNVWR refused: no buffer for %d bytes", byteCount);
    return false;
  }
  return true;
}

}  // namespace

}  // namespace orvalex::nvdata

extern "C" ORVALEX_EXPORT int velmOperaNVWR(int operation, int item_number, const char* item_name,
                                            int byte_count, void* buffer) {
  using namespace orvalex;
  using namespace orvalex::nvdata;
  if (!fitsTheRecord(item_name, byte_count, buffer)) return 1;
  const size_t count = static_cast<size_t>(byte_count);

  NvItemRequest request{};
  request.operation = operation;
  request.itemNumber = item_number;
  memcpy(request.itemName, item_name, strlen(item_name) + 1);  // at most kNvNameSize bytes, checked above

  const device::UniqueFd device = openNvDevice();
  if (!device.ok()) {
    ALOGE("velmOperaNVWR open nv file error =%d", device.get());
    return 1;
  }
  if (operation == kNvOperationWrite && count != 0) memcpy(request.data, buffer, count);

  if (sendNvRequest(device, request) == -1) {
    ALOGE("velmOperaNVWR read or write nv file error");
    return 1;
  }
  // Any answer but -1 is an accepted request.
  ALOGE("velmOperaNVWR read or write nv file ok");
  if (operation == kNvOperationRead && count != 0) memcpy(buffer, request.data, count);
  return 0;
}
