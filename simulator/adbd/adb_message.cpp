// SPDX-License-Identifier: Apache-2.0
#include "adb_message.h"

#include <stdio.h>

#include "simulator/adbd/little_endian.h"

namespace orvalex::adbd {

bool isKnownCommand(uint32_t command) {
  switch (command) {
    case kCommandConnect:
    case kCommandAuth:
    case kCommandOpen:
    case kCommandOkay:
    case kCommandWrite:
    case kCommandClose:
      return true;
    default:
      return false;
  }
}

std::string commandName(uint32_t command) {
  if (isKnownCommand(command)) {
    std::string name;
    appendWord(name, command);
    return name;
  }
  char hex[16];
  snprintf(hex, sizeof hex, "0x%08x", command);
  return hex;
}

uint32_t payloadSum(std::string_view payload) {
  uint32_t sum = 0;
  for (const char byte : payload) sum += static_cast<unsigned char>(byte);
  return sum;
}

std::string encodeMessage(uint32_t command, uint32_t arg0, uint32_t arg1, std::string_view payload) {
  std::string out;
  out.reserve(kHeaderSize + payload.size());
  appendWord(out, command);
  appendWord(out, arg0);
  appendWord(out, arg1);
  appendWord(out, static_cast<uint32_t>(payload.size()));
  appendWord(out, payloadSum(payload));
  appendWord(out, command ^ 0xffffffffU);
  out.append(payload);
  return out;
}

void MessageReader::append(std::string_view bytes) {
  if (!error_.empty()) return;
  // Drop what was handed out before the buffer grows again.
  if (offset_ > 0 && offset_ == buffer_.size()) {
    buffer_.clear();
    offset_ = 0;
  } else if (offset_ > buffer_.size() / 2) {
    buffer_.erase(0, offset_);
    offset_ = 0;
  }
  buffer_.append(bytes);
}

std::optional<Message> MessageReader::next() {
  if (!error_.empty() || buffered() < kHeaderSize) return std::nullopt;
  const std::string_view header(buffer_.data() + offset_, kHeaderSize);
  const uint32_t command = wordAt(header, 0);
  const uint32_t length = wordAt(header, 12);
  const uint32_t check = wordAt(header, 16);
  const uint32_t magic = wordAt(header, 20);
  if (magic != (command ^ 0xffffffffU)) {
    error_ = "bad magic in a " + commandName(command) + " header";
    return std::nullopt;
  }
  if (!isKnownCommand(command)) {
    error_ = "unknown command " + commandName(command);
    return std::nullopt;
  }
  if (length > maxPayload_) {
    error_ = commandName(command) + " of " + std::to_string(length) + " bytes, past the maximum of " +
             std::to_string(maxPayload_);
    return std::nullopt;
  }
  if (buffered() < kHeaderSize + length) return std::nullopt;
  const std::string_view payload(buffer_.data() + offset_ + kHeaderSize, length);
  if (payloadSum(payload) != check && !(checksumOptional_ && check == 0)) {
    error_ = "bad checksum of a " + commandName(command) + " payload";
    return std::nullopt;
  }
  Message message{command, wordAt(header, 4), wordAt(header, 8), std::string(payload)};
  offset_ += kHeaderSize + length;
  return message;
}

}  // namespace orvalex::adbd
