// The one-line text form shared by the log capture and the modem record.

#include "escaped_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using orvalex::hosttext::escape;
using orvalex::hosttext::unescape;

TEST(EscapedText, EveryByteComesBackAndNoLineEndIsWritten) {
  std::string all;
  // Appending byte by byte lets the text hold a NUL, which a plain literal would cut at.
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  const std::string escaped = escape(all);
  EXPECT_EQ(std::string::npos, escaped.find_first_of("\r\n\t"));
  EXPECT_EQ(all, unescape(escaped));
}

TEST(EscapedText, ABackslashThatStartsNoEscapeStandsForItself) {
  EXPECT_EQ("a\\qb", unescape("a\\qb"));
  // An \x escape needs two hex digits: "\x4" has one and "\xZ1" a wrong one, while "\x41" below
  // becomes "A".
  EXPECT_EQ("\\x4", unescape("\\x4"));
  EXPECT_EQ("\\xZ1", unescape("\\xZ1"));
  EXPECT_EQ("end\\", unescape("end\\"));
  EXPECT_EQ("A\n", unescape("\\x41\\n"));
}

}  // namespace
