// SPDX-License-Identifier: Apache-2.0
#define LOG_TAG "OEMINFO"

#include "identity/flash_identity.h"

#include <cutils/properties.h>
#include <inttypes.h>
#include <log/log.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <charconv>

#include "device/device_seam.h"
#include "device/handles.h"
#include "orvalex/identity.h"

namespace orvalex::identity {

namespace {

constexpr char kEmmcProperty[] = "ro.emmc";
constexpr char kEmmcPropertyDefault[] = "0";
constexpr char kFlashIdTag[] = "FLASH_ID";
constexpr char kQueryError[] = "query error";
constexpr char kUnknownVendor[] = "unknown";
constexpr uint64_t kSectorBytes = 512;
constexpr unsigned long kManufacturerIdMask = 0xFFFF;

struct CardFiles {
  const char* manufacturerId;
  const char* size;
};

// Tried in order; both size files lie under mmcblk0.
constexpr CardFiles kCardFiles[] = {
    {"/sys/devices/platform/omap/omap_hsmmc.1/mmc_host/mmc0/mmc0:0001/manfid",
     "/sys/devices/platform/omap/omap_hsmmc.1/mmc_host/mmc0/mmc0:0001/block/mmcblk0/size"},
    {"/sys/devices/platform/omap/omap_hsmmc.1/mmc_host/mmc1/mmc1:0001/manfid",
     "/sys/devices/platform/omap/omap_hsmmc.1/mmc_host/mmc1/mmc1:0001/block/mmcblk0/size"},
};

bool emmcDeclared() {
  char value[PROPERTY_VALUE_MAX] = {};
  property_get(kEmmcProperty, value, kEmmcPropertyDefault);
  // As atoi reads it, without its undefined overflow: only zero matters.
  return strtol(value, nullptr, 10) != 0;
}

const char* appInfoFlashId(char (&text)[kFlashTextSize]) {
  static_assert(kFlashTextSize == ORVALEX_IDENTITY_VALUE_SIZE);
  return read_file_tag(kFlashIdTag, static_cast<int>(strlen(kFlashIdTag)), text) == 1 ? text : "";
}

const char* vendorName(uint16_t manufacturerId) {
  for (const EmmcVendor& vendor : EmmcVendorTable) {
    if (vendor.manufacturerId == manufacturerId) return vendor.name;
  }
  return kUnknownVendor;
}

bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The vendor and size of the card whose two files are open.
const char* cardIdentity(device::LineReader& idFile, device::LineReader& sizeFile, char (&text)[kFlashTextSize]) {
  char line[kProbeBufferSize] = {};
  if (!readBoundedLine(idFile, line, sizeof line)) return kQueryError;
  ALOGD("readEMMCFlashID mid  = %s\n", line);
  const auto manufacturerId =
      static_cast<uint16_t>(static_cast<unsigned long>(strtol(line, nullptr, 16)) & kManufacturerIdMask);
  ALOGD("readEMMCFlashID mid  = 0x%x\n", static_cast<unsigned>(manufacturerId));
  const char* vendor = vendorName(manufacturerId);
  if (!readBoundedLine(sizeFile, line, sizeof line)) return kQueryError;
  // A size beyond 64 bits is no card's: the size cannot be read.
  const std::optional<uint64_t> bytes = sectorLineBytes(line);
  if (!bytes) return kQueryError;
  snprintf(text, sizeof text, "%s-%" PRIu64, vendor, *bytes);
  return text;
}

}  // namespace

std::optional<uint64_t> sectorLineBytes(const char* line) noexcept {
  while (isSpace(*line)) ++line;
  // An unsigned from_chars takes no sign: "-2" has no digits, as "x" has.
  uint64_t sectors = 0;
  if (std::from_chars(line, line + strlen(line), sectors).ec == std::errc::result_out_of_range)
    return std::nullopt;
  if (sectors > UINT64_MAX / kSectorBytes) return std::nullopt;
  return sectors * kSectorBytes;
}

const char* flashIdentity(char (&text)[kFlashTextSize]) noexcept {
  memset(text, 0, sizeof text);
  if (!emmcDeclared()) return appInfoFlashId(text);
  for (const CardFiles& card : kCardFiles) {
    const device::UniqueFd id(device::openForReading(card.manufacturerId));
    if (!id.ok()) continue;
    const device::UniqueFd size(device::openForReading(card.size));
    if (!size.ok()) continue;  // the id file closes here, before the next pair
    device::LineReader idLines(id.get());
    device::LineReader sizeLines(size.get());
    return cardIdentity(idLines, sizeLines, text);
  }
  return kQueryError;
}

}  // namespace orvalex::identity
