// SPDX-License-Identifier: Apache-2.0
// What a client of the simulated handset's adb daemon sends: the
// transport's messages, cut into pieces as a socket may cut them, the
// shell protocol's packets inside a stream, and the service names of its
// OPENs. Every message read is whole and well-formed, and the bytes it was
// read from encode it again; a broken stream stays broken; nothing reads
// past what it was given.

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <string_view>

#include "simulator/adbd/adb_message.h"
#include "simulator/adbd/service.h"
#include "simulator/adbd/shell_packets.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using namespace orvalex::adbd;
using orvalex::fuzz::fail;
using orvalex::fuzz::shown;

void readMessages(std::string_view input, size_t piece, bool checksumOptional) {
  MessageReader reader;
  reader.setChecksumOptional(checksumOptional);
  size_t consumed = 0;
  for (size_t at = 0; at < input.size(); at += piece) {
    reader.append(input.substr(at, piece));
    while (std::optional<Message> message = reader.next()) {
      if (!isKnownCommand(message->command)) fail("an unknown command was read", commandName(message->command));
      if (message->payload.size() > kMaxPayloadBeforeConnect) fail("a payload past the maximum was read");
      const std::string again = encodeMessage(message->command, message->arg0, message->arg1, message->payload);
      const std::string_view original = input.substr(consumed, again.size());
      // The payload sum may be left out (zero) once that is agreed.
      if (original.substr(0, 16) != std::string_view(again).substr(0, 16) ||
          original.substr(20) != std::string_view(again).substr(20)) {
        fail("a message does not encode to the bytes it came from", shown(original));
      }
      consumed += again.size();
      if (!reader.error().empty()) fail("a message after the stream broke");
    }
  }
  if (reader.error().empty() && consumed + reader.buffered() != input.size()) fail("bytes were lost or made up");
  if (!reader.error().empty() && reader.next()) fail("a broken stream gave another message");
}

void readPackets(std::string_view input, size_t piece) {
  ShellPacketReader reader(kMaxPayload);
  size_t consumed = 0;
  for (size_t at = 0; at < input.size(); at += piece) {
    reader.append(input.substr(at, piece));
    while (std::optional<ShellPacket> packet = reader.next()) {
      if (encodeShellPacket(static_cast<ShellPacketId>(packet->id), packet->data) !=
          input.substr(consumed, kShellPacketHeaderSize + packet->data.size())) {
        fail("a shell packet does not encode to its bytes");
      }
      consumed += kShellPacketHeaderSize + packet->data.size();
      unsigned short rows = 0, columns = 0;
      (void)parseWindowSize(packet->data, rows, columns);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte chooses how the bytes are cut and whether a zero sum is
  // taken; the rest is what a client sent.
  const size_t piece = (data[0] & 0x3f) + 1;
  const bool checksumOptional = (data[0] & 0x40) != 0;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  readMessages(input, piece, checksumOptional);
  readPackets(input, piece);
  const Service service = parseService(input, checksumOptional);
  if (service.kind == Service::Kind::kRefused && !service.command.empty()) fail("a refused service kept a command");
  if (service.kind == Service::Kind::kShell && service.command.size() >= input.size()) fail("a command longer than its name");
  return 0;
}
