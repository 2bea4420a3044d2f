// Calling a device model the way a caller's buffer sees it: the buffer is
// the size the caller gives followed by a guard, all filled with a byte no
// model writes in these tests, so a test sees exactly which bytes were
// written and that none was written past the size.
#pragma once

#include <errno.h>
#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

namespace orvalex::testing {

inline constexpr char kUnwritten = '\xa5';
inline constexpr size_t kGuardBytes = 16;

inline std::string unwritten(size_t count) { return std::string(count, kUnwritten); }

struct DeviceReply {
  int result;
  int error;
  std::string buffer;  // the given size and the guard, after the call
};

using DeviceModel = int (*)(const char* hostPath, unsigned long request, void* arg) noexcept;

inline DeviceReply callModel(DeviceModel model, const std::string& hostPath, unsigned long request,
                             size_t size) {
  std::string buffer = unwritten(size + kGuardBytes);
  errno = 0;
  const int result = model(hostPath.c_str(), request, buffer.data());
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
