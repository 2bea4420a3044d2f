// SPDX-License-Identifier: Apache-2.0
//
// The shell protocol inside a "shell,v2" stream: both sides send packets of
// one id byte, a little-endian 32-bit length and that many bytes.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <optional>
#include <string>
#include <string_view>

namespace orvalex::adbd {

enum class ShellPacketId : uint8_t {
  kStdin = 0,
  kStdout = 1,
  kStderr = 2,
  kExit = 3,        // one byte: the command's exit status
  kCloseStdin = 4,
  kWindowSize = 5,  // "ROWSxCOLS,XxY"
};

inline constexpr size_t kShellPacketHeaderSize = 5;

struct ShellPacket {
  uint8_t id = 0;
  std::string data;
};

// The packet as it goes into the stream.
std::string encodeShellPacket(ShellPacketId id, std::string_view data);

// Reads the client's packets from the stream's bytes as they come.
class ShellPacketReader {
 public:
  // A packet longer than `maxData` makes the stream unreadable.
  explicit ShellPacketReader(size_t maxData) : maxData_(maxData) {}

  void append(std::string_view bytes) { buffer_.append(bytes); }
  // The next whole packet; nothing when more bytes are needed or when the
  // stream is broken (error() then says why).
  std::optional<ShellPacket> next();
  const std::string& error() const { return error_; }

 private:
  size_t maxData_;
  std::string buffer_;
  std::string error_;
};

// The window size of a kWindowSize packet or a "pty" service's options:
// rows and columns of "ROWSxCOLS,XxY", false when it does not read so.
bool parseWindowSize(std::string_view text, unsigned short& rows, unsigned short& columns);

}  // namespace orvalex::adbd
