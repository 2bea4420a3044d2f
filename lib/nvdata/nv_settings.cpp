// SPDX-License-Identifier: Apache-2.0
// Settings and factory data kept as single NV items. The USB port mode
// speaks to the device itself; the others go through velmOperaNVWR.

#define LOG_TAG "OEMINFO"

#include "nvdata/nv_settings.h"

#include <limits.h>
#include <log/log.h>
#include <stdio.h>
#include <string.h>

#include <charconv>

#include "nvdata/nv_item.h"
#include "orvalex/nvdata.h"

namespace orvalex::nvdata {

namespace {

struct NvItem {
  int number;
  const char* name;
  size_t size;  // bytes the library reads or writes
};

constexpr NvItem kSerialNumberItem{2, "SN", 16};
constexpr NvItem kUsbPortItem{101, "USBPORT", kNvDataSize};  // decimal text in the data field
constexpr NvItem kFactoryInfoFirst{175, "FAC11", 104};
constexpr NvItem kFactoryInfoSecond{176, "FAC12", 24};
constexpr NvItem kLogSwitchItem{208, "LOGCTL", 1};
constexpr NvItem kBoardInfoItem{209, "BSN", 32};

static_assert(kFactoryInfoFirst.size + kFactoryInfoSecond.size + 1 == kFactoryInfoSize);
static_assert(kBoardInfoItem.size + 1 == kBoardInfoSize);
static_assert(kSerialNumberItem.size + 1 == kSerialNumberSize);

constexpr char kBoardInfoFailed[] = "get borad failed";
constexpr char kSerialNumberFailed[] = "get sn failed";
static_assert(sizeof kBoardInfoFailed <= kBoardInfoSize && sizeof kSerialNumberFailed <= kSerialNumberSize);

// Returns 0 on success and 1 on failure. velmOperaNVWR copies into the buffer only after the
// driver has accepted the request, so after a failure the buffer still holds what the caller put
// there.
int readItem(const NvItem& item, void* buffer) {
  return velmOperaNVWR(kNvOperationRead, item.number, item.name, static_cast<int>(item.size), buffer);
}

// Starts from an all-zero record, so a read goes out with validSize 0 and empty data; only the
// write fills them in. "USBPORT" with its NUL takes all 8 bytes of the name field.
NvItemRequest usbPortRequest(int32_t operation) {
  NvItemRequest request{};
  request.operation = operation;
  request.itemNumber = kUsbPortItem.number;
  static_assert(sizeof "USBPORT" <= kNvNameSize);
  memcpy(request.itemName, kUsbPortItem.name, strlen(kUsbPortItem.name) + 1);
  return request;
}

// The six characters that isspace accepts in the C locale, whatever locale is set.
bool isSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

// Leaves value alone when it returns false, and ignores whatever follows the digits: " +12x" gives
// 12, while "+-5" and "-" give false.
bool parseDecimal(const unsigned char* bytes, size_t size, int& value) noexcept {
  const char* at = reinterpret_cast<const char*>(bytes);
  const char* const end = at + size;
  while (at < end && isSpace(static_cast<unsigned char>(*at))) ++at;
  // from_chars takes a '-' but no '+'; after either, a digit must follow.
  const bool minus = at < end && *at == '-';
  // A '+' is stepped over, but a '-' stays in the range handed to from_chars, which needs it to
  // produce the negative number.
  const char* const digits = (at < end && (*at == '+' || minus)) ? at + 1 : at;
  if (digits >= end || *digits < '0' || *digits > '9') return false;
  const std::from_chars_result parsed = std::from_chars(minus ? at : digits, end, value);
  // On overflow from_chars leaves value unmodified, so the limit is set here: 3000000000 gives
  // INT_MAX.
  if (parsed.ec == std::errc::result_out_of_range) value = minus ? INT_MIN : INT_MAX;
  return true;
}

int readUsbMode() noexcept {
  int mode = -1;
  NvItemRequest request = usbPortRequest(kNvOperationRead);
  device::UniqueFd device = openNvDevice();
  if (!device.ok()) {
    ALOGE("nve partion open error\n");
    return 0;
  }
  // Only an answer of exactly 0 is a read.
  if (sendNvRequest(device, request) != 0) {
    ALOGE("usbmode ioctl error\n");
    return 0;
  }
  int stored = 0;
  if (parseDecimal(request.data, sizeof request.data, stored)) mode = stored;
  device.reset();  // closed before the line that reports the read
  ALOGE("usbmode get ok\n");
  return mode;
}

bool writeUsbMode(int mode) noexcept {
  NvItemRequest request = usbPortRequest(kNvOperationWrite);
  // At most 11 characters ("-2147483648") and the NUL, well inside the field.
  const int length = snprintf(reinterpret_cast<char*>(request.data), sizeof request.data, "%d", mode);
  request.validSize = length;
  const device::UniqueFd device = openNvDevice();
  if (!device.ok()) {
    ALOGE("nve partion open error\n");
    return false;
  }
  if (sendNvRequest(device, request) != 0) {
    ALOGE("usbmode ioctl error\n");
    return false;
  }
  return true;
}

int readLogSwitch() noexcept {
  unsigned char value = 0;
  ALOGE("sizeof is:%d", static_cast<int>(sizeof value));
  static_assert(sizeof value == kLogSwitchItem.size);
  if (readItem(kLogSwitchItem, &value) == 0) {
    ALOGE("read nv for log switch succuss");
    // An unsigned byte gives 0 to 255, so no stored value can be mistaken for the -1 of a failed
    // read.
    return value;
  }
  ALOGE("read nv for log switch fail");
  return -1;
}

bool writeLogSwitch(int value) noexcept {
  // Higher bits are dropped: 256 is stored as 0 and -1 as 255.
  unsigned char byte = static_cast<unsigned char>(value & 0xFF);
  ALOGE("sizeof is:%d", static_cast<int>(sizeof byte));
  if (velmOperaNVWR(kNvOperationWrite, kLogSwitchItem.number, kLogSwitchItem.name,
                    static_cast<int>(sizeof byte), &byte) == 0) {
    ALOGE("write nv for log switch succuss");
    return true;
  }
  ALOGE("write nv for log switch fail");
  return false;
}

bool readFactoryInfo(char (&text)[kFactoryInfoSize]) noexcept {
  memset(text, 0, sizeof text);
  ALOGE("readNv114\n");
  // Both reads are made whatever the first gave.
  const int first = readItem(kFactoryInfoFirst, text);
  // FAC12 goes in at offset 104 whatever FAC11 holds. A zero byte before that offset therefore
  // ends the logged text early, even when this read succeeded.
  const int second = readItem(kFactoryInfoSecond, text + kFactoryInfoFirst.size);
  if (first != 0 || second != 0) {
    ALOGE("read nv failed retNv = %d, retNvSec = %d", first, second);
  }
  // The last byte is never read into, so the text ends inside the buffer.
  ALOGE("Read Result: faciInfoArray1 = %s\n", text);
  return first == 0 || second == 0;
}

void spaceOutFactoryInfo(char (&text)[kFactoryInfoSize]) noexcept {
  // Stops before byte 128, which stays zero and ends the text.
  for (size_t i = 0; i + 1 < kFactoryInfoSize; ++i) {
    // The cast makes bytes from 0x80 up negative even where plain char is unsigned, so one
    // comparison catches them together with zero.
    if (static_cast<signed char>(text[i]) <= 0) text[i] = ' ';
  }
}

void readBoardInfo(char (&text)[kBoardInfoSize]) noexcept {
  memset(text, 0, sizeof text);
  // The message is copied with its NUL, 17 bytes in all; the static_assert above keeps it within
  // the buffer.
  if (readItem(kBoardInfoItem, text) != 0) memcpy(text, kBoardInfoFailed, sizeof kBoardInfoFailed);
}

void readSerialNumber(char (&text)[kSerialNumberSize]) noexcept {
  memset(text, 0, sizeof text);
  if (readItem(kSerialNumberItem, text) != 0) memcpy(text, kSerialNumberFailed, sizeof kSerialNumberFailed);
}

}  // namespace orvalex::nvdata
