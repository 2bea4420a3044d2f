// SPDX-License-Identifier: Apache-2.0
//
// The adb transport's messages: a 24-byte header of six little-endian
// words (command, arg0, arg1, payload length, payload sum, command ^
// 0xffffffff), then the payload. MessageReader takes the bytes of a
// connection as they come and hands out whole messages, or says once what
// made the stream unreadable; a peer that sends a broken header is broken,
// and its connection ends.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <optional>
#include <string>
#include <string_view>

namespace orvalex::adbd {

// The commands, four ASCII letters read as a little-endian word.
inline constexpr uint32_t kCommandConnect = 0x4e584e43;  // CNXN
inline constexpr uint32_t kCommandAuth = 0x48545541;     // AUTH
inline constexpr uint32_t kCommandOpen = 0x4e45504f;     // OPEN
inline constexpr uint32_t kCommandOkay = 0x59414b4f;     // OKAY
inline constexpr uint32_t kCommandWrite = 0x45545257;    // WRTE
inline constexpr uint32_t kCommandClose = 0x45534c43;    // CLSE

// The version a handset answers with: from it on a peer may leave the
// payload sum out (zero) and the other does not check it.
inline constexpr uint32_t kVersionSkipsChecksum = 0x01000001;
// The largest payload this handset takes and offers; the smaller of the two
// sides' values applies once connected.
inline constexpr uint32_t kMaxPayload = 256 * 1024;
// The largest payload a peer may send before the connection is agreed.
inline constexpr uint32_t kMaxPayloadBeforeConnect = kMaxPayload;

inline constexpr size_t kHeaderSize = 24;

struct Message {
  uint32_t command = 0;
  uint32_t arg0 = 0;
  uint32_t arg1 = 0;
  std::string payload;
};

// The four letters of a command ("WRTE"), or its number in hex for a word
// that is no command.
std::string commandName(uint32_t command);

// Whether `command` is one of the six above.
bool isKnownCommand(uint32_t command);

// The sum of the payload's bytes as unsigned values.
uint32_t payloadSum(std::string_view payload);

// The message as it goes on the wire, with the payload's sum.
std::string encodeMessage(uint32_t command, uint32_t arg0, uint32_t arg1, std::string_view payload = {});

class MessageReader {
 public:
  // The largest payload a message may carry from now on.
  void setMaxPayload(uint32_t maxPayload) { maxPayload_ = maxPayload; }
  // Whether a zero payload sum stands for "not computed" from now on.
  void setChecksumOptional(bool optional) { checksumOptional_ = optional; }

  // Takes the next bytes of the stream.
  void append(std::string_view bytes);

  // The next whole message, or nothing when more bytes are needed or the
  // stream is broken (then error() says why, and stays).
  std::optional<Message> next();

  // Why the stream cannot be read on, or "" while it can.
  const std::string& error() const { return error_; }
  // Bytes taken but not yet handed out as messages.
  size_t buffered() const { return buffer_.size() - offset_; }

 private:
  std::string buffer_;
  size_t offset_ = 0;
  uint32_t maxPayload_ = kMaxPayloadBeforeConnect;
  bool checksumOptional_ = false;
  std::string error_;
};

}  // namespace orvalex::adbd
