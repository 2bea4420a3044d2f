// SPDX-License-Identifier: Apache-2.0
// What the launcher in the handset's sandbox reads from a control socket,
// cut into pieces as a socket may cut them: a request read is within its
// bounds and encodes to the bytes it came from; a broken reader stays
// broken; nothing reads past what it was given.

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <string_view>

#include "simulator/adbd/launch_request.h"
#include "tests/fuzz/fuzz_check.h"

using namespace orvalex::adbd;
using orvalex::fuzz::fail;
using orvalex::fuzz::shown;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte chooses how the bytes are cut; the rest is the socket's.
  const size_t piece = (data[0] & 0x3f) + 1;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  LaunchRequestReader reader;
  bool read = false;
  for (size_t at = 0; at < input.size(); at += piece) {
    reader.append(input.substr(at, piece));
    if (std::optional<LaunchRequest> request = reader.next()) {
      if (read) fail("a second request on one socket");
      read = true;
      if (request->arguments.empty() || request->arguments.size() > kLaunchWordsMax ||
          request->environment.size() > kLaunchWordsMax) {
        fail("a request past its bounds was read");
      }
      const std::string again = encodeLaunchRequest(*request);
      if (again != input.substr(0, again.size())) fail("a request does not encode to its bytes", shown(input));
    }
    if (!reader.error().empty() && reader.next()) fail("a broken reader gave a request");
  }
  return 0;
}
