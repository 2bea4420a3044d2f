// SPDX-License-Identifier: Apache-2.0
// Line reads of the identity probes: the bounded line read every identity
// file is read with, and the first-line probe built on it (open a small
// text file, read its first line into a zeroed buffer, close it).
#pragma once

#include <stddef.h>

#include "device/line_reader.h"

namespace orvalex::identity {

// The probe buffer of the component files, the board-id file and the
// vendor file: one line of at most 49 characters and its NUL.
inline constexpr size_t kProbeBufferSize = 50;

// Reads up to and including the next newline, never more than size - 1
// bytes, and ends the text with a NUL; the newline stays. False when
// nothing could be read (end of data or a read error); the buffer's bytes
// are then not to be used.
inline bool readBoundedLine(device::LineReader& file, char* buffer, size_t size) noexcept {
  return file.readLine(buffer, size) != device::LineEnd::kNothing;
}

enum class FirstLine {
  kRead,         // the buffer holds the line
  kNotOpened,    // no file opened; the buffer is zeroed
  kNothingRead,  // the file opened but gave no line (empty or unreadable)
};

// Zeroes `buffer`, opens the first of `paths` that opens for reading,
// takes one bounded line read and closes the file. Files after the one that
// opens are not tried.
FirstLine readFirstLine(const char* const* paths, size_t pathCount, char* buffer, size_t size) noexcept;

inline FirstLine readFirstLine(const char* path, char* buffer, size_t size) noexcept {
  return readFirstLine(&path, 1, buffer, size);
}

// The probe's answer: `buffer` holding the first line, `noFileText` when
// none of `paths` opened, `readFailedText` when the file gave no line.
const char* firstLineOr(const char* const* paths, size_t pathCount, char* buffer, size_t size,
                        const char* noFileText, const char* readFailedText) noexcept;

}  // namespace orvalex::identity
