// SPDX-License-Identifier: Apache-2.0
#include "simulator/devices/input_device.h"

#include <errno.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "simulator/devices/device_description.h"
#include "simulator/devices/request_numbers.h"

namespace orvalex::sim {

namespace {

using description::refuse;

// The kernel's masks: key bits 0..767 and axis bits 0..63.
constexpr unsigned kKeyBitCount = KEY_MAX + 1;
constexpr unsigned kAxisBitCount = ABS_MAX + 1;
constexpr size_t kKeyMaskBytes = kKeyBitCount / 8;
constexpr size_t kAxisMaskBytes = kAxisBitCount / 8;
// The full-length requests carry their mask's size in the size field; a mask of another length
// here stops the build.
static_assert(_IOC_SIZE(kKeyMaskRequest) == kKeyMaskBytes);
static_assert(_IOC_SIZE(kAxisMaskRequest) == kAxisMaskBytes);

enum class Query { kNone, kKeyMask, kAxisMask, kName };

struct InputDevice {
  // Absent and empty differ: with no name line the query fails, while a bare name line gives an
  // empty string, answered as a single NUL.
  std::optional<std::string> name;
  unsigned char keyMask[kKeyMaskBytes] = {};
  unsigned char axisMask[kAxisMaskBytes] = {};
  bool keyFails = false;
  bool axisFails = false;
  bool nameFails = false;
};

// The size is taken out before comparing, so key mask requests for 8 and for 96 bytes give the
// same query; answer() applies the length.
Query queryOf(uint32_t request) {
  const uint32_t named = withoutSize(request);
  if (named == EVIOCGBIT(EV_KEY, 0)) return Query::kKeyMask;
  if (named == EVIOCGBIT(EV_ABS, 0)) return Query::kAxisMask;
  if (named == EVIOCGNAME(0)) return Query::kName;
  return Query::kNone;
}

// Adds to the bits already in the mask, so several key or abs lines combine and a repeated number
// changes nothing.
bool setBits(std::string_view arguments, unsigned bitCount, unsigned char* mask) {
  const std::vector<std::string_view> numbers = description::words(arguments);
  if (numbers.empty()) return false;
  for (const std::string_view word : numbers) {
    unsigned bit = 0;
    // The limit of bitCount - 1 keeps the byte index inside the mask: key 767 lands in byte 95,
    // the last.
    if (!description::parseDecimal(word, bitCount - 1, bit)) return false;
    // Bit 330 is bit 2 of byte 41, as 330 = 41 * 8 + 2.
    mask[bit / 8] |= static_cast<unsigned char>(1u << (bit % 8));
  }
  return true;
}

bool setFailures(std::string_view arguments, InputDevice& device) {
  const std::vector<std::string_view> queries = description::words(arguments);
  if (queries.empty()) return false;
  for (const std::string_view query : queries) {
    if (query == "key") {
      device.keyFails = true;
    } else if (query == "abs") {
      device.axisFails = true;
    } else if (query == "name") {
      device.nameFails = true;
    } else {
      return false;
    }
  }
  return true;
}

bool parseDescription(std::string_view text, InputDevice& device) {
  for (const std::string_view line : description::directiveLines(text)) {
    std::string_view rest;
    const std::string_view keyword = description::splitKeyword(line, rest);
    if (keyword == "name") {
      if (device.name || rest.find('\0') != std::string_view::npos) return false;
      device.name = std::string(rest);
    } else if (keyword == "key") {
      if (!setBits(rest, kKeyBitCount, device.keyMask)) return false;
    } else if (keyword == "abs") {
      if (!setBits(rest, kAxisBitCount, device.axisMask)) return false;
    } else if (keyword == "fail") {
      if (!setFailures(rest, device)) return false;
    } else {
      return false;
    }
  }
  return true;
}

// Copies `count` bytes out to the caller and returns the count, as the
// driver does; copying nothing succeeds whatever the address.
int copyOut(void* arg, const void* bytes, size_t count) {
  if (count == 0) return 0;
  if (arg == nullptr) return refuse(EFAULT);
  memcpy(arg, bytes, count);
  return static_cast<int>(count);
}

int answer(const InputDevice& device, Query query, size_t length, void* arg) {
  switch (query) {
    case Query::kKeyMask:
      if (device.keyFails) return refuse(EIO);
      return copyOut(arg, device.keyMask, std::min(length, sizeof device.keyMask));
    case Query::kAxisMask:
      if (device.axisFails) return refuse(EIO);
      return copyOut(arg, device.axisMask, std::min(length, sizeof device.axisMask));
    case Query::kName:
      if (device.nameFails) return refuse(EIO);
      if (!device.name) return refuse(ENOENT);
      // The extra byte is the NUL that c_str() guarantees. For the name "pad", a 16-byte buffer
      // gets 4 bytes and a 3-byte buffer gets the letters alone.
      return copyOut(arg, device.name->c_str(), std::min(length, device.name->size() + 1));
    case Query::kNone:
      break;
  }
  return refuse(ENOTTY);
}

}  // namespace

int answerInputRequest(std::string_view description, unsigned long request, void* arg) noexcept {
  // The kernel takes the request number as 32 bits, so a number that was
  // sign-extended on its way (from an int) names the same request.
  const uint32_t command = static_cast<uint32_t>(request);
  const Query query = queryOf(command);
  if (query == Query::kNone) return refuse(ENOTTY);
  try {
    InputDevice device;
    // Parsing comes before the fail flags are looked at, so a description with both a fault and a
    // matching fail line answers EBADMSG, not EIO.
    if (!parseDescription(description, device)) return refuse(EBADMSG);
    return answer(device, query, _IOC_SIZE(command), arg);
  } catch (...) {
    return refuse(ENOMEM);  // the only failure left: a string or vector that could not grow
  }
}

}  // namespace orvalex::sim
