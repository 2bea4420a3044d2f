// SPDX-License-Identifier: Apache-2.0
// The transport's message reader and the shell protocol's packets: whole
// messages whichever way the bytes are cut, and each kind of broken header
// said once and for good.
#include "simulator/adbd/adb_message.h"

#include <gtest/gtest.h>

#include "simulator/adbd/little_endian.h"
#include "simulator/adbd/shell_packets.h"

namespace orvalex::adbd {
namespace {

// Feeds byte streams to the two incremental readers and checks what they give back. Bytes go in
// through append in pieces of some size, and next is then called until it has no whole message
// left. An empty answer from next can mean a message still incomplete or a stream given up, so the
// tests look at error() to tell the two apart. Sound streams come from the encoders; broken ones
// are put together word by word with header, which lets length, check and magic disagree with the
// rest.
std::string header(uint32_t command, uint32_t length, uint32_t check, uint32_t magic) {
  std::string out;
  // Six words of four bytes make the 24-byte header, with 1 and 2 as fixed arguments because the
  // cases here never look at them.
  for (const uint32_t word : {command, 1u, 2u, length, check, magic}) appendWord(out, word);
  return out;
}

TEST(AdbMessageTest, ReadsMessagesCutAnywhere) {
  // The explicit length of 9 keeps the NUL that ends the service name; a plain literal would stop
  // before it.
  const std::string stream = encodeMessage(kCommandConnect, 0x01000001, 4096, "host::features=shell_v2") +
                             encodeMessage(kCommandOpen, 5, 0, std::string("shell:id\0", 9)) +
                             encodeMessage(kCommandOkay, 5, 1);
  // The stream is 47 + 33 + 24 = 104 bytes, so the pieces run 1, 8, 15 up to 99 and cut through
  // headers and payloads alike.
  for (size_t piece = 1; piece <= stream.size(); piece += 7) {
    MessageReader reader;
    std::vector<Message> got;
    for (size_t at = 0; at < stream.size(); at += piece) {
      reader.append(std::string_view(stream).substr(at, piece));
      while (std::optional<Message> message = reader.next()) got.push_back(*message);
    }
    ASSERT_EQ(got.size(), 3u) << "pieces of " << piece;
    EXPECT_EQ(got[0].command, kCommandConnect);
    EXPECT_EQ(got[0].payload, "host::features=shell_v2");
    EXPECT_EQ(got[1].arg0, 5u);
    EXPECT_EQ(got[1].payload, std::string("shell:id\0", 9));
    EXPECT_EQ(got[2].command, kCommandOkay);
    EXPECT_EQ(reader.error(), "");
    // Nothing may stay behind once the last message is out, or the next one would start at the
    // wrong byte.
    EXPECT_EQ(reader.buffered(), 0u);
  }
}

TEST(AdbMessageTest, BrokenHeadersStopTheStream) {
  const struct {
    const char* what;
    std::string bytes;
    bool checksumOptional;
    const char* error;
  } cases[] = {
      {"bad magic", header(kCommandWrite, 0, 0, 0x12345678), false, "bad magic in a WRTE header"},
      {"unknown command", header(0x41414141, 0, 0, ~0x41414141u), false, "unknown command 0x41414141"},
      {"past the maximum", header(kCommandWrite, kMaxPayload + 1, 0, ~kCommandWrite), false,
       "WRTE of 262145 bytes, past the maximum of 262144"},
      {"bad checksum", header(kCommandWrite, 2, 7, ~kCommandWrite) + "ab", false, "bad checksum of a WRTE payload"},
      {"bad checksum, not zero", header(kCommandWrite, 2, 7, ~kCommandWrite) + "ab", true,
       "bad checksum of a WRTE payload"},
  };
  for (const auto& c : cases) {
    MessageReader reader;
    // The option excuses a check of zero, not a wrong one: the last case carries 7 where the bytes
    // of "ab" add up to 195, and is refused with the option on.
    reader.setChecksumOptional(c.checksumOptional);
    // A sound message follows the broken one, so a reader that skipped ahead would give itself
    // away by returning it.
    reader.append(c.bytes + encodeMessage(kCommandOkay, 1, 1));
    EXPECT_FALSE(reader.next()) << c.what;
    EXPECT_EQ(reader.error(), c.error) << c.what;
    // It stays broken: nothing after the broken header is read.
    reader.append(encodeMessage(kCommandOkay, 1, 1));
    EXPECT_FALSE(reader.next()) << c.what;
  }
}

TEST(AdbMessageTest, ZeroSumOnlyOnceSkippingIsAgreed) {
  const std::string unsummed = header(kCommandWrite, 2, 0, ~kCommandWrite) + "ab";
  MessageReader strict;
  strict.append(unsummed);
  EXPECT_FALSE(strict.next());
  MessageReader skipping;
  skipping.setChecksumOptional(true);
  skipping.append(unsummed);
  const std::optional<Message> message = skipping.next();
  ASSERT_TRUE(message);
  EXPECT_EQ(message->payload, "ab");
}

TEST(ShellPacketTest, EncodesAndReadsPackets) {
  // One byte of id, the length 1 in four little-endian bytes, then the data: 1 + 4 + 1 = 6 bytes.
  EXPECT_EQ(encodeShellPacket(ShellPacketId::kExit, std::string(1, '\x07')), std::string("\x03\x01\0\0\0\x07", 6));
  const std::string stream = encodeShellPacket(ShellPacketId::kStdin, "hello") +
                             encodeShellPacket(ShellPacketId::kCloseStdin, "") +
                             encodeShellPacket(ShellPacketId::kWindowSize, "24x80,0x0");
  ShellPacketReader reader(64);
  for (const char byte : stream) reader.append(std::string_view(&byte, 1));
  std::vector<ShellPacket> got;
  while (std::optional<ShellPacket> packet = reader.next()) got.push_back(*packet);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].data, "hello");
  // A packet without data still counts as a packet.
  EXPECT_EQ(got[1].id, static_cast<uint8_t>(ShellPacketId::kCloseStdin));
  unsigned short rows = 0, columns = 0;
  EXPECT_TRUE(parseWindowSize(got[2].data, rows, columns));
  EXPECT_EQ(rows, 24);
  EXPECT_EQ(columns, 80);
  EXPECT_FALSE(parseWindowSize("24x", rows, columns));
  // 99999 does not fit the unsigned short that takes the rows.
  EXPECT_FALSE(parseWindowSize("99999x80", rows, columns));

  // The reader's argument bounds the data of one packet: five bytes of "hello" are one too many
  // for 4.
  ShellPacketReader small(4);
  small.append(encodeShellPacket(ShellPacketId::kStdin, "hello"));
  EXPECT_FALSE(small.next());
  EXPECT_EQ(small.error(), "a shell packet of 5 bytes");
}

}  // namespace
}  // namespace orvalex::adbd
