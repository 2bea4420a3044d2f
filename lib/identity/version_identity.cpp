// SPDX-License-Identifier: Apache-2.0
// Version texts from properties, the board-id file, the modem and the
// kernel; the exported board-id and application-information readers and
// the board table.

#define LOG_TAG "OEMINFO"

#include "identity/version_identity.h"

#include <cutils/properties.h>
#include <log/log.h>
#include <string.h>

#include <iterator>

#include "device/device_seam.h"
#include "device/handles.h"
#include "orvalex/identity.h"
#include "orvalex/modem.h"

extern "C" {

// The newline is part of each key, so a longer id such as 0x1245 does not match the entry for
// 0x124. Several ids may name one board: 0x040, 0x041 and 0x400 all give QX4ALDERM_VC.
const vl_hardwareversion_entry vl_hardwareversion_prop[VL_HARDWAREVERSION_PROP_COUNT] = {
    {"board id: 0x124\n", "QX4ALDERM_VA"},       {"board id: 0x012\n", "QX4PLUMAM_VA"},
    {"board id: 0x202\n", "QX4PLUMAM_VB_36712"}, {"board id: 0x200\n", "QX4PLUMAM_VB_47"},
    {"board id: 0x032\n", "QX4R7310MT_VA"},      {"board id: 0x212\n", "QX4R7120M_VB_36712"},
    {"board id: 0x213\n", "QX4R7120M_VB_36712"}, {"board id: 0x214\n", "QX4R7120M_VB_36712"},
    {"board id: 0x221\n", "QX4R7120M_VB_36712"}, {"board id: 0x300\n", "QX4R7120M_VB_36712"},
    {"board id: 0x220\n", "QX4R7120M_VB_36712"}, {"board id: 0x211\n", "QX4R7120M_VB_47"},
    {"board id: 0x040\n", "QX4ALDERM_VC"},       {"board id: 0x041\n", "QX4ALDERM_VC"},
    {"board id: 0x400\n", "QX4ALDERM_VC"},
};

}  // extern "C"

namespace orvalex::identity {

namespace {

constexpr char kBoardIdPath[] = "/sys/kernel/debug/boardid/id";
constexpr char kAppInfoPath[] = "/proc/app_info";
constexpr char kKernelVersionPath[] = "/proc/sys/kernel/version";

constexpr size_t kChunkSize = kProbeBufferSize;
// read_board_id and read_file_tag are not told the size of the buffer they fill. This check ties
// the longest text they copy, 49 characters and a NUL, to the size their callers reserve.
static_assert(kChunkSize == ORVALEX_IDENTITY_VALUE_SIZE && kBoardValueSize == ORVALEX_IDENTITY_VALUE_SIZE);

// Property values the result takes: 1 to 63 characters.
constexpr char kPropertyDefault[] = "(unknown)";
constexpr int kPropertyLengthMax = static_cast<int>(kVersionTextSize) - 1;

// getSHVersion's kinds.
constexpr const char* kKindProperties[] = {
    "ro.confg.vl_ubootversion",   // 0
    "ro.confg.vl_bootversion",    // 1
    "ro.confg.vl_systemversion",  // 2
};
// Kinds 0 to 2 index kKindProperties and the numbers here continue from there. versionText tries
// the table first, so a fourth entry in it would take kind 3 away from the board name.
constexpr int kKindBoardName = 3;
constexpr int kKindModemVersion = 4;
constexpr int kKindBuildDate = 5;
constexpr const char kBuildDateProperty[] = "ro.build.date";
constexpr int kKindModemCompileTime = 6;
constexpr int kKindKernelVersion = 7;

constexpr char kModemVersionCommand[] = "at+xgendata";
constexpr char kModemVersionPrefix[] = "+XGENDATA:";

constexpr char kPropertyFailed[] = "get prop failed!";
constexpr char kBoardIdFailed[] = "get boardid failed!";
constexpr char kNoSuchBoard[] = "NO SUCH BOARDID!";
constexpr char kNoModemVersion[] = "NO CP VERSION!";
constexpr char kNoModemCompileTime[] = "NO CP COMPILE TIME!";
constexpr char kOpenFailed[] = "query open error";
constexpr char kReadFailed[] = "query  get error";
constexpr char kUnknownKind[] = "Error!";

// Copies at most size - 1 bytes of `text` and a NUL.
void copyBounded(char* destination, size_t size, const char* text) {
  // The size must be at least 1, because size - 1 wraps round at 0 and would no longer bound the
  // copy.
  const size_t length = strnlen(text, size - 1);
  memcpy(destination, text, length);
  destination[length] = '\0';
}

// An unset property gives the default "(unknown)", whose 9 characters pass the length check, so
// that text is the answer. A value over 63 characters is refused, not cut.
const char* propertyText(const char* name, char (&text)[kVersionTextSize]) {
  char value[PROPERTY_VALUE_MAX] = {};
  const int length = property_get(name, value, kPropertyDefault);
  if (length < 1 || length > kPropertyLengthMax) return kPropertyFailed;
  copyBounded(text, sizeof text, value);
  return text;
}

const char* boardName(char (&text)[kVersionTextSize]) {
  char line[kVersionTextSize] = {};
  // The name and length passed here have no effect, as read_board_id ignores both.
  if (read_board_id("boardid", 7, line) == 0) return kBoardIdFailed;
  for (const vl_hardwareversion_entry& entry : vl_hardwareversion_prop) {
    // Compares only the key's length, so text after the newline would not matter, but a line
    // without a newline matches no entry.
    if (strncmp(line, entry.board_id_line, strlen(entry.board_id_line)) == 0) {
      copyBounded(text, sizeof text, entry.board_name);
      return text;
    }
  }
  return kNoSuchBoard;
}

const char* modemVersion(char (&answer)[kModemVersionSize]) {
  // versionText clears only buffers.text, so the modem's buffer is cleared here.
  memset(answer, 0, sizeof answer);
  const AtResult code = send_at_command_singleline(kModemVersionCommand, kModemVersionPrefix, answer,
                                                   static_cast<int>(sizeof answer));
  return code == AT_RESULT_OK ? answer : kNoModemVersion;
}

const char* kernelVersion(char (&text)[kVersionTextSize]) {
  const char* const path = kKernelVersionPath;
  return firstLineOr(&path, 1, text, sizeof text, kOpenFailed, kReadFailed);
}

}  // namespace

// The result points into one of the two buffers or to a constant, so the caller keeps the buffers
// alive while using it.
const char* versionText(int kind, VersionBuffers& buffers) noexcept {
  ALOGE("getSHVersion called! ver_kind = %d", kind);
  memset(buffers.text, 0, sizeof buffers.text);
  if (kind >= 0 && kind < static_cast<int>(std::size(kKindProperties))) {
    return propertyText(kKindProperties[kind], buffers.text);
  }
  switch (kind) {
    case kKindBoardName:
      return boardName(buffers.text);
    case kKindModemVersion:
      return modemVersion(buffers.modemAnswer);
    case kKindBuildDate:
      return propertyText(kBuildDateProperty, buffers.text);
    case kKindModemCompileTime:
      return kNoModemCompileTime;
    case kKindKernelVersion:
      return kernelVersion(buffers.text);
    default:
      return kUnknownKind;
  }
}

const char* boardIdLine(char (&buffer)[kBoardValueSize]) noexcept {
  memset(buffer, 0, sizeof buffer);
  // The line keeps its newline, since read_board_id copies it as read.
  return read_board_id("board_id", 8, buffer) == 1 ? buffer : "";
}

const char* hardwareBoardId(char (&buffer)[kBoardValueSize]) noexcept {
  memset(buffer, 0, sizeof buffer);
  // An empty hw_version value counts as missing, so board_id is tried then too.
  if (read_file_tag("hw_version", 10, buffer) == 1 && buffer[0] != '\0') return buffer;
  // A failed or empty first read left the buffer empty.
  return read_file_tag("board_id", 8, buffer) == 1 ? buffer : "";
}

}  // namespace orvalex::identity

using orvalex::identity::FirstLine;

// Needs room for 50 bytes in `out`, which is written only on success.
extern "C" int read_board_id(const char*, int, char* out) {
  if (out == nullptr) return 0;
  char line[orvalex::identity::kProbeBufferSize];
  if (orvalex::identity::readFirstLine(orvalex::identity::kBoardIdPath, line, sizeof line) !=
      FirstLine::kRead) {
    return 0;
  }
  memcpy(out, line, strlen(line) + 1);
  return 1;
}

extern "C" int read_file_tag(const char* tag, int len, char* out) {
  using orvalex::identity::kChunkSize;
  if (out == nullptr || len < 0 || (tag == nullptr && len > 0)) return 0;
  char chunk[kChunkSize] = {};
  const orvalex::device::UniqueFd file(orvalex::device::openForReading(orvalex::identity::kAppInfoPath));
  if (!file.ok()) return 0;
  orvalex::device::LineReader chunks(file.get());
  for (;;) {
    // The chunk always holds a NUL, and strncmp stops at the first NUL of
    // either text: nothing past the chunk or the tag is read. The end of
    // the file ends its last line as a newline would, so a chunk there is
    // compared as any other. Zero bytes are data like any other: the
    // search goes on past them (the line reader ends an endless device).
    const bool tagFound = len == 0 || strncmp(chunk, tag, static_cast<size_t>(len)) == 0;
    if (!orvalex::identity::readBoundedLine(chunks, chunk, sizeof chunk)) return 0;
    if (tagFound) {
      chunk[strcspn(chunk, "\n")] = '\0';
      memcpy(out, chunk, strlen(chunk) + 1);
      return 1;
    }
  }
}
