// SPDX-License-Identifier: Apache-2.0
#include "shell_packets.h"

#include <charconv>

#include "simulator/adbd/little_endian.h"

namespace orvalex::adbd {

std::string encodeShellPacket(ShellPacketId id, std::string_view data) {
  std::string out;
  out.reserve(kShellPacketHeaderSize + data.size());
  out.push_back(static_cast<char>(id));
  appendWord(out, static_cast<uint32_t>(data.size()));
  out.append(data);
  return out;
}

std::optional<ShellPacket> ShellPacketReader::next() {
  if (!error_.empty() || buffer_.size() < kShellPacketHeaderSize) return std::nullopt;
  const uint32_t length = wordAt(buffer_, 1);
  if (length > maxData_) {
    error_ = "a shell packet of " + std::to_string(length) + " bytes";
    return std::nullopt;
  }
  if (buffer_.size() < kShellPacketHeaderSize + length) return std::nullopt;
  ShellPacket packet{static_cast<uint8_t>(buffer_[0]), buffer_.substr(kShellPacketHeaderSize, length)};
  buffer_.erase(0, kShellPacketHeaderSize + length);
  return packet;
}

bool parseWindowSize(std::string_view text, unsigned short& rows, unsigned short& columns) {
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  auto [afterRows, rowsError] = std::from_chars(begin, end, rows);
  if (rowsError != std::errc() || afterRows == end || *afterRows != 'x') return false;
  auto [afterColumns, columnsError] = std::from_chars(afterRows + 1, end, columns);
  return columnsError == std::errc() && (afterColumns == end || *afterColumns == ',');
}

}  // namespace orvalex::adbd
