// SPDX-License-Identifier: Apache-2.0
//
// What the daemon asks of the launcher inside the handset's sandbox, one
// command per control socket: the command's words, its environment and
// whether its standard input is a terminal to make its own. The frame is a
// 32-bit little-endian length, then a flags byte, the counts of words and
// of environment entries (32-bit each) and every string NUL-terminated.
// The launcher answers with the command's exit status, 32 bits, when it
// ends. The reader takes bytes as they come and holds no more than one
// request's worth: a length past kLaunchRequestMax, counts that do not
// match the strings, or bytes after the request end it with an error.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvalex::adbd {

// A command line may be as long as an OPEN's payload; its environment is
// the daemon's few entries.
inline constexpr size_t kLaunchRequestMax = 512 * 1024;
inline constexpr size_t kLaunchWordsMax = 4096;
inline constexpr size_t kLaunchStatusSize = 4;

struct LaunchRequest {
  bool terminal = false;  // stdin is a terminal: the command's controlling one
  std::vector<std::string> arguments;
  std::vector<std::string> environment;
};

// The request's frame, its length first; "" when it is past the bounds.
std::string encodeLaunchRequest(const LaunchRequest& request);

class LaunchRequestReader {
 public:
  void append(std::string_view bytes);
  // The request once all of it has come; nullopt before, or after an error.
  std::optional<LaunchRequest> next();
  const std::string& error() const { return error_; }

 private:
  std::string buffer_;
  std::string error_;
  bool done_ = false;
};

std::string encodeLaunchStatus(uint32_t status);
uint32_t decodeLaunchStatus(std::string_view bytes);  // kLaunchStatusSize bytes

}  // namespace orvalex::adbd
