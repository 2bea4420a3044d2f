// SPDX-License-Identifier: Apache-2.0
// The requests the daemon sends the launcher in the handset's sandbox:
// whole in any cut, and every malformed or oversized frame an error that
// gives no command.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simulator/adbd/launch_request.h"
#include "simulator/adbd/little_endian.h"

namespace orvalex::adbd {
namespace {

// Checks the framing of launch requests from both ends: what encodeLaunchRequest produces must
// come back from LaunchRequestReader unchanged, and what breaks the format must leave an error and
// no request. Frames are built by hand from word and framed where the encoder would not produce
// them. A reader serves for a single request, so the tests make a new one for each piece size and
// each malformed frame.
std::string word(uint32_t value) {
  std::string out;
  appendWord(out, value);
  return out;
}

// A frame of `body` with its true length.
std::string framed(const std::string& body) { return word(static_cast<uint32_t>(body.size())) + body; }

TEST(LaunchRequest, ReadBackWholeInAnyCut) {
  LaunchRequest request;
  request.terminal = true;
  // Quotes, double spaces and an empty last word must come back untouched, since the words are
  // carried as they are and never joined into a line.
  request.arguments = {"/system/bin/sh", "-c", "echo 'a  b' \"$((1+2))\"", ""};
  request.environment = {"PATH=/system/bin", "TERM=xterm"};
  const std::string frame = encodeLaunchRequest(request);
  ASSERT_FALSE(frame.empty());
  for (const size_t piece : {size_t{1}, size_t{3}, frame.size()}) {
    LaunchRequestReader reader;
    std::optional<LaunchRequest> read;
    for (size_t at = 0; at < frame.size(); at += piece) {
      // Asked before each piece is added, so a request may appear after the last piece and no
      // sooner.
      EXPECT_FALSE(read) << "a request before all of it came";
      reader.append(std::string_view(frame).substr(at, piece));
      read = reader.next();
    }
    ASSERT_TRUE(read) << "piece " << piece << ": " << reader.error();
    EXPECT_TRUE(read->terminal);
    EXPECT_EQ(read->arguments, request.arguments);
    EXPECT_EQ(read->environment, request.environment);
    EXPECT_FALSE(reader.next()) << "one request per socket";
  }
  // No environment at all, and no terminal.
  LaunchRequestReader reader;
  reader.append(encodeLaunchRequest({false, {"true"}, {}}));
  const std::optional<LaunchRequest> bare = reader.next();
  ASSERT_TRUE(bare);
  EXPECT_FALSE(bare->terminal);
  EXPECT_EQ(bare->arguments, std::vector<std::string>{"true"});
  EXPECT_TRUE(bare->environment.empty());
}

TEST(LaunchRequest, MalformedFramesAreErrors) {
  // Used as the two counts in a body: one flag byte, the number of arguments, the number of
  // environment strings, then the strings, each with its NUL. The smallest sound body here is 1 +
  // 4 + 4 + 3 = 12 bytes, for "sh".
  const std::string one = word(1), none = word(0);
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"a length past the bound", word(kLaunchRequestMax + 1)},
      {"a length of all ones", word(0xffffffff)},
      {"a body shorter than its header", framed(std::string("\0", 1) + one)},
      {"an unknown flag", framed(std::string("\x02", 1) + one + none + std::string("sh\0", 3))},
      {"no words", framed(std::string("\0", 1) + none + none)},
      {"too many words", framed(std::string("\0", 1) + word(kLaunchWordsMax + 1) + none + std::string("sh\0", 3))},
      {"a string without its NUL", framed(std::string("\0", 1) + one + none + "sh")},
      {"fewer strings than counted", framed(std::string("\0", 1) + one + one + std::string("sh\0", 3))},
      {"bytes past the strings", framed(std::string("\0", 1) + one + none + std::string("sh\0x", 4))},
      {"bytes after the frame", framed(std::string("\0", 1) + one + none + std::string("sh\0", 3)) + "x"},
  };
  for (const auto& [what, bytes] : cases) {
    LaunchRequestReader reader;
    reader.append(bytes);
    EXPECT_FALSE(reader.next()) << what;
    EXPECT_FALSE(reader.error().empty()) << what;
    // This frame is sound by itself, so getting nothing from it shows that the error lasts.
    reader.append(framed(std::string("\0", 1) + one + none + std::string("sh\0", 3)));
    EXPECT_FALSE(reader.next()) << what << ": a broken reader gave a request";
  }
  // More bytes than any request, in pieces: refused without holding them.
  LaunchRequestReader reader;
  const std::string piece(64 * 1024, 'x');
  // next is never called here, so the refusal must not depend on it.
  for (size_t sent = 0; sent <= kLaunchRequestMax + piece.size(); sent += piece.size()) reader.append(piece);
  EXPECT_FALSE(reader.error().empty());
  // A request that arrives and then more bytes on the same socket.
  LaunchRequestReader late;
  late.append(encodeLaunchRequest({false, {"true"}, {}}));
  ASSERT_TRUE(late.next());
  // The request was already handed out, yet one stray byte after it still makes an error.
  late.append("x");
  EXPECT_FALSE(late.error().empty());
}

TEST(LaunchRequest, UnencodableRequestsGiveNoFrame) {
  EXPECT_EQ(encodeLaunchRequest({false, {}, {}}), "") << "no program";
  EXPECT_EQ(encodeLaunchRequest({false, {std::string("a\0b", 3)}, {}}), "") << "a NUL in a word";
  // The word alone takes up the whole bound, and the counts and its NUL go past it.
  EXPECT_EQ(encodeLaunchRequest({false, {std::string(kLaunchRequestMax, 'x')}, {}}), "") << "past the bound";
  EXPECT_EQ(decodeLaunchStatus(encodeLaunchStatus(137)), 137u);
}

}  // namespace
}  // namespace orvalex::adbd
