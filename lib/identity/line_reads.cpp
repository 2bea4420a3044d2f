// SPDX-License-Identifier: Apache-2.0
#include "identity/line_reads.h"

#include <string.h>

#include "device/device_seam.h"
#include "device/handles.h"

namespace orvalex::identity {

FirstLine readFirstLine(const char* const* paths, size_t pathCount, char* buffer, size_t size) noexcept {
  memset(buffer, 0, size);
  for (size_t i = 0; i < pathCount; ++i) {
    const device::UniqueFd file(device::openForReading(paths[i]));
    if (!file.ok()) continue;
    device::LineReader lines(file.get());
    return readBoundedLine(lines, buffer, size) ? FirstLine::kRead : FirstLine::kNothingRead;
  }
  return FirstLine::kNotOpened;
}

const char* firstLineOr(const char* const* paths, size_t pathCount, char* buffer, size_t size,
                        const char* noFileText, const char* readFailedText) noexcept {
  switch (readFirstLine(paths, pathCount, buffer, size)) {
    case FirstLine::kRead:
      return buffer;
    case FirstLine::kNotOpened:
      return noFileText;
    case FirstLine::kNothingRead:
      break;
  }
  return readFailedText;
}

}  // namespace orvalex::identity
