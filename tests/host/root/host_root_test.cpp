#include "host_root.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

namespace {

std::string resolve(const char* root, const char* path) {
  if (root == nullptr) {
    unsetenv(ORVALEX_DEVICE_ROOT_ENV);
  } else {
    setenv(ORVALEX_DEVICE_ROOT_ENV, root, 1);
  }
  char out[64];
  const int result = orvalex_host_resolve(path, out, sizeof out);
  unsetenv(ORVALEX_DEVICE_ROOT_ENV);
  return result == 0 ? out : "error " + std::to_string(errno);
}

TEST(HostRoot, ResolvesAbsolutePathsUnderTheRoot) {
  EXPECT_EQ("/dev/nve0", resolve(nullptr, "/dev/nve0"));
  EXPECT_EQ("/dev/nve0", resolve("", "/dev/nve0"));
  EXPECT_EQ("/dev/nve0", resolve("/", "/dev/nve0"));
  EXPECT_EQ("/tmp/h/dev/nve0", resolve("/tmp/h", "/dev/nve0"));
  EXPECT_EQ("/tmp/h/dev/nve0", resolve("/tmp/h//", "/dev/nve0"));
  EXPECT_EQ("relative", resolve("/tmp/h", "relative"));
}

TEST(HostRoot, RefusesWhatDoesNotFit) {
  const std::string longRoot(70, 'r');
  EXPECT_EQ("error " + std::to_string(ENAMETOOLONG), resolve(("/" + longRoot).c_str(), "/dev/x"));
}

}  // namespace
