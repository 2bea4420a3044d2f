// SPDX-License-Identifier: Apache-2.0
// The identity and control readers of kernel files, with any file content:
// nothing is read or written past a buffer (the sanitizers watch), every
// text handed back ends within its buffer, and where the rules are simple
// enough to restate, the result is theirs: read_file_tag as
// orvalex/identity.h describes it (over fgets-like bounded line reads), a
// first-line probe's line, and the sector count of a size line.
//
// Input: one byte choosing the reader (low 3 bits) and its tag (next 2
// bits), then the file's bytes.

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <optional>
#include <string>
#include <string_view>

#include "controls/device_controls.h"
#include "identity/component_probes.h"
#include "identity/flash_identity.h"
#include "identity/touch_screen.h"
#include "identity/version_identity.h"
#include "orvalex/identity.h"
#include "orvalex/modem.h"
#include "tests/fuzz/scratch_root.h"

// No modem on this handset.
extern "C" AtResult send_at_command_singleline(const char*, const char*, char*, int) {
  return AT_RESULT_CHANNEL_FAILED;
}

namespace {

using orvalex::fuzz::fail;

constexpr size_t kChunkSize = ORVALEX_IDENTITY_VALUE_SIZE;  // each read takes at most 49 bytes

orvalex::fuzz::ScratchRoot& root() {
  static orvalex::fuzz::ScratchRoot scratch;
  return scratch;
}

std::string cText(std::string_view bytes) { return std::string(bytes.substr(0, bytes.find('\0'))); }

// One bounded line read as fgets makes it: up to and including a newline,
// at most kChunkSize - 1 bytes.
struct Chunk {
  std::string_view bytes;
};
std::optional<Chunk> nextChunk(std::string_view data, size_t& at) {
  if (at >= data.size()) return std::nullopt;
  const size_t limit = std::min(data.size() - at, kChunkSize - 1);
  const size_t newline = data.substr(at, limit).find('\n');
  const size_t length = newline == std::string_view::npos ? limit : newline + 1;
  const Chunk chunk{data.substr(at, length)};
  at += length;
  return chunk;
}

// read_file_tag's result and delivered value, by the header's rules.
std::pair<int, std::optional<std::string>> documentedTag(std::string_view data, const char* tag, int len) {
  const std::string wanted = cText(std::string_view(tag).substr(0, static_cast<size_t>(len)));
  std::string chunk;  // the chunk compared next; none read yet
  size_t at = 0;
  for (;;) {
    const bool found = len == 0 || cText(chunk).substr(0, static_cast<size_t>(len)) == wanted;
    const std::optional<Chunk> next = nextChunk(data, at);
    if (!next) return {0, std::nullopt};
    chunk = std::string(next->bytes);
    if (found) {
      const std::string text = cText(chunk);
      return {1, text.substr(0, text.find('\n'))};
    }
    // Zero bytes end nothing: a chunk of them is compared as any other.
  }
}

// The size in bytes, none when it does not fit in 64 bits.
std::optional<uint64_t> documentedSectorBytes(std::string_view line) {
  size_t at = 0;
  while (at < line.size() && (line[at] == ' ' || (line[at] >= '\t' && line[at] <= '\r'))) ++at;
  using Wide = unsigned __int128;
  constexpr Wide kBeyond64Bits = Wide{UINT64_MAX} + 1;  // held there: a count that large is none
  Wide sectors = 0;
  for (; at < line.size() && line[at] >= '0' && line[at] <= '9'; ++at) {
    sectors = std::min<Wide>(sectors * 10 + static_cast<unsigned>(line[at] - '0'), kBeyond64Bits);
  }
  const unsigned __int128 bytes = sectors * 512;
  if (bytes > UINT64_MAX) return std::nullopt;
  return static_cast<uint64_t>(bytes);
}

template <size_t N>
void checkEndsWithin(const char* result, const char (&buffer)[N], std::string_view input) {
  if (result == nullptr) fail("a reader gave no text:", input);
  if (result >= buffer && result < buffer + N &&
      memchr(result, '\0', static_cast<size_t>(buffer + N - result)) == nullptr) {
    fail("a text does not end within its buffer:", input);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (input.empty()) return 0;
  const unsigned char choice = static_cast<unsigned char>(input[0]);
  const std::string_view file = input.substr(1);

  switch (choice & 7) {
    case 0:
    case 1: {
      static const struct {
        const char* tag;
        int len;
      } kTags[] = {{"hw_version", 10}, {"FLASH_ID", 8}, {"board_id", 0}, {"ab", 5}};
      const auto& [tag, len] = kTags[(choice >> 3) & 3];
      root().write("/proc/app_info", file);
      char out[ORVALEX_IDENTITY_VALUE_SIZE];
      memset(out, 0x5a, sizeof out);
      const int result = read_file_tag(tag, len, out);
      const auto [expected, value] = documentedTag(file, tag, len);
      if (result != expected) fail("read_file_tag's result differs from its rules:", input);
      if (value && (memchr(out, '\0', sizeof out) == nullptr || out != *value)) {
        fail("read_file_tag delivered another value than its rules:", input);
      }
      if (!value && static_cast<unsigned char>(out[0]) != 0x5a)
        fail("read_file_tag wrote without a value:", input);
      char board[orvalex::identity::kBoardValueSize];
      checkEndsWithin(orvalex::identity::hardwareBoardId(board), board, input);
      char flash[orvalex::identity::kFlashTextSize];
      checkEndsWithin(orvalex::identity::flashIdentity(flash), flash, input);
      break;
    }
    case 2: {
      root().remove("/sys/android_touch/vendor");
      root().write("/proc/tp_hw_type", file);
      char text[orvalex::identity::kTouchTypeTextSize];
      checkEndsWithin(orvalex::identity::touchScreenTypeInfo(text), text, input);
      break;
    }
    case 3: {
      root().remove("/proc/tp_hw_type");
      root().write("/sys/android_touch/vendor", file);
      char text[orvalex::identity::kTouchTypeTextSize];
      checkEndsWithin(orvalex::identity::touchScreenTypeInfo(text), text, input);
      break;
    }
    case 4: {
      root().write("/sys/devices/omapdss/display0/lcd_info", file);
      orvalex::identity::ProbeBuffer buffer;
      const char* line = orvalex::identity::lcdPanelInfo(buffer);
      checkEndsWithin(line, buffer, input);
      size_t at = 0;
      const std::optional<Chunk> first = nextChunk(file, at);
      if (first && line == buffer && cText(first->bytes) != line) fail("a probe gave another line:", input);
      break;
    }
    case 5: {
      root().write("/proc/mounts", file);
      (void)orvalex::controls::noMountPointBeginsWith("/mnt/sdcard");
      break;
    }
    default: {
      const std::string line = cText(file);
      if (orvalex::identity::sectorLineBytes(line.c_str()) != documentedSectorBytes(line)) {
        fail("a size line read as another size:", input);
      }
    }
  }
  return 0;
}
