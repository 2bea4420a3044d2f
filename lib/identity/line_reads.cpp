/*
 * Opens a small text file, takes its first line and turns the outcome into an answer text:
 * readFirstLine reads through readBoundedLine, and firstLineOr maps its result to the buffer or a
 * failure text.
 */
#include "identity/line_reads.h"

#include <limits.h>
#include <string.h>

#include "device/device_seam.h"
#include "device/handles.h"

namespace orvalex::identity {

bool readBoundedLine(FILE* file, char* buffer, size_t size) noexcept {
  // fgets takes an int, so a size above INT_MAX cannot be passed on.
  if (size == 0 || size > static_cast<size_t>(INT_MAX)) return false;
  return fgets(buffer, static_cast<int>(size), file) != nullptr;
}

FirstLine readFirstLine(const char* const* paths, size_t pathCount, char* buffer, size_t size) noexcept {
  memset(buffer, 0, size);
  for (size_t i = 0; i < pathCount; ++i) {
    const device::UniqueFile file(device::openStream(paths[i], "r"));
    if (file == nullptr) continue;
    // An empty file that opens ends the search, even if a later path has a line.
    return readBoundedLine(file.get(), buffer, size) ? FirstLine::kRead : FirstLine::kNothingRead;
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
