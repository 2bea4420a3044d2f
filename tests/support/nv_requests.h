// SPDX-License-Identifier: Apache-2.0
// What the emulated NV partition driver received: the requests it appends
// to .sim/nve0/requests under the device root, once that file exists.
#pragma once

#include <stdint.h>
#include <string.h>

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace orvalex::testing {

// 20 bytes of fields (operation 4, number 4, name 8, valid size 4) and 104 bytes of data.
inline constexpr size_t kNvRecordSize = 124;

// One request as raw bytes plus the result noted with it. The accessors decode the bytes at fixed
// offsets on each call, so there is no second copy to keep in step.
struct NvRequest {
  std::array<unsigned char, kNvRecordSize> bytes{};
  int result = 0;

  int32_t field(size_t offset) const {
    int32_t value;
    // memcpy because the byte array promises no int32_t alignment; the value is in the host's byte
    // order. `offset` may be at most 120.
    memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
  }
  int32_t operation() const { return field(0); }
  int32_t number() const { return field(4); }
  std::string nameField() const { return std::string(reinterpret_cast<const char*>(bytes.data() + 8), 8); }
  int32_t validSize() const { return field(16); }
  std::string data() const { return std::string(reinterpret_cast<const char*>(bytes.data() + 20), 104); }
};

// The record a sender is expected to build: everything zero but the fields.
inline NvRequest expectedNvRequest(int32_t operation, int32_t number, const std::string& name,
                                   int32_t validSize, const std::string& data) {
  // Starts as all zeros, so a short name or short data is zero-padded. The name may have at most 8
  // bytes and the data 104.
  NvRequest request;
  memcpy(request.bytes.data(), &operation, 4);
  memcpy(request.bytes.data() + 4, &number, 4);
  memcpy(request.bytes.data() + 8, name.data(), name.size());
  memcpy(request.bytes.data() + 16, &validSize, 4);
  memcpy(request.bytes.data() + 20, data.data(), data.size());
  return request;
}

// Starts recording: creates an empty dev/nve0.requests.
inline void recordNvRequests(const TempDeviceRoot& root) { root.write("/.sim/nve0/requests", ""); }

inline std::vector<NvRequest> nvRequests(const TempDeviceRoot& root) {
  std::vector<NvRequest> requests;
  const std::string text = root.read("/.sim/nve0/requests");
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    const std::string line = text.substr(start, end - start);
    start = end == std::string::npos ? text.size() : end + 1;
    // 248 hex digits, a space at index 248 and at least one character of the result: 250 at the
    // least.
    if (line.size() < 2 * kNvRecordSize + 2 || line[2 * kNvRecordSize] != ' ') {
      throw std::runtime_error("malformed request line: " + line);
    }
    NvRequest request;
    for (size_t i = 0; i < kNvRecordSize; ++i) {
      request.bytes[i] = static_cast<unsigned char>(std::stoi(line.substr(2 * i, 2), nullptr, 16));
    }
    request.result = std::stoi(line.substr(2 * kNvRecordSize + 1));
    requests.push_back(request);
  }
  return requests;
}

}  // namespace orvalex::testing
