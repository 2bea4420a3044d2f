// SPDX-License-Identifier: Apache-2.0
// Calling a device model the way a caller's buffer sees it: the buffer is
// the size the caller gives followed by a guard, all filled with a byte no
// model writes in these tests, so a test sees exactly which bytes were
// written and that none was written past the size. The model is given the
// text of the node's file, read afresh for every call, as the simulated
// devices read it through the library's descriptor.
#pragma once

#include <errno.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "tests/support/test_support.h"

namespace orvalex::testing {

inline constexpr char kUnwritten = '\xa5';
inline constexpr size_t kGuardBytes = 16;

inline std::string unwritten(size_t count) { return std::string(count, kUnwritten); }

struct DeviceReply {
  int result;
  int error;
  std::string buffer;  // the given size and the guard, after the call
};

using DeviceModel = int (*)(std::string_view description, unsigned long request, void* arg) noexcept;

// The node's text; false when the node does not open (errno ENOENT).
inline bool nodeText(const std::string& hostPath, std::string& text) {
  std::ifstream in(hostPath, std::ios::binary);
  if (!in) {
    errno = ENOENT;
    return false;
  }
  std::stringstream bytes;
  bytes << in.rdbuf();
  text = bytes.str();
  return true;
}

// A node that does not open fails as its open would, with -1 and ENOENT.
inline DeviceReply callModel(DeviceModel model, const std::string& hostPath, unsigned long request,
                             size_t size) {
  std::string buffer = unwritten(size + kGuardBytes);
  std::string text;
  if (!nodeText(hostPath, text)) return {-1, ENOENT, buffer};
  errno = 0;
  const int result = model(text, request, buffer.data());
  const int error = errno;
  return {result, error, buffer};
}

// A fresh device root per test, and no descriptor left open by the calls.
class DeviceModelTest : public ::testing::Test {
 protected:
  void TearDown() override {
    EXPECT_EQ(descriptorsBefore_, openDescriptorCount()) << "a call left a descriptor open";
  }

  TempDeviceRoot root_;

 private:
  int descriptorsBefore_ = openDescriptorCount();
};

template <typename Case>
class DeviceModelCaseTest : public DeviceModelTest, public ::testing::WithParamInterface<Case> {};

}  // namespace orvalex::testing
