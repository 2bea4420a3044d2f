// SPDX-License-Identifier: Apache-2.0
// The one escaped-text form of the host tools. The cases are shared with the
// JVM test of the Java reader (tests/data/escaped_text_cases.txt), so that both
// readers are held to the same answers.

#include "host/text/escaped_text.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using orvalex::hosttext::escape;
using orvalex::hosttext::unescape;

// One line of the shared case file; `line` is its number there, so that a failure can point at it.
struct EscapeCase {
  int line;
  std::string text;
  std::string bytes;
  bool written;  // escape(bytes) gives back text exactly
};

// "0aff" gives the two bytes 0x0A and 0xFF, and "-" stands for no bytes, so an empty field counts
// as a mistake. An odd last digit fails the test and is left out.
std::string bytesOfHex(const std::string& hex) {
  std::string bytes;
  if (hex == "-") return bytes;
  EXPECT_TRUE(!hex.empty() && hex.size() % 2 == 0) << "not hex pairs: " << hex;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return bytes;
}

// Blank and "#" lines are skipped but still counted, which keeps the numbers true to the file. A
// malformed line fails the test, and reading goes on.
std::vector<EscapeCase> readCases() {
  std::ifstream in(ORVALEX_ESCAPE_CASES, std::ios::binary);
  std::vector<EscapeCase> cases;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (line.empty() || line[0] == '#') continue;
    const size_t firstTab = line.find('\t');
    // Without a first tab, npos + 1 wraps to 0 and this search finds none either.
    const size_t secondTab = line.find('\t', firstTab + 1);
    if (firstTab == std::string::npos || secondTab == std::string::npos) {
      ADD_FAILURE() << ORVALEX_ESCAPE_CASES << ":" << number << ": not TEXT TAB BYTES TAB FORM";
      continue;
    }
    const std::string form = line.substr(secondTab + 1);
    EXPECT_TRUE(form == "written" || form == "read") << ORVALEX_ESCAPE_CASES << ":" << number;
    cases.push_back({number, line.substr(0, firstTab),
                     bytesOfHex(line.substr(firstTab + 1, secondTab - firstTab - 1)), form == "written"});
  }
  return cases;
}

TEST(EscapedText, ReadsAndWritesTheSharedCases) {
  const std::vector<EscapeCase> cases = readCases();
  // A file that cannot be opened yields no cases, and the loop below would then pass having
  // checked nothing.
  ASSERT_GE(cases.size(), 20u) << "cases missing from " << ORVALEX_ESCAPE_CASES;
  for (const EscapeCase& c : cases) {
    SCOPED_TRACE(std::string(ORVALEX_ESCAPE_CASES) + ":" + std::to_string(c.line) + ": " + c.text);
    EXPECT_EQ(c.bytes, unescape(c.text));
    if (c.written) {
      EXPECT_EQ(c.text, escape(c.bytes));
    } else {
      // A "read" form is one that unescape accepts but escape writes differently.
      EXPECT_NE(c.text, escape(c.bytes));
    }
  }
}

TEST(EscapedText, EveryByteComesBackAndNoLineEndIsWritten) {
  std::string all;
  // An int counter, since an 8-bit one would wrap before reaching 256.
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  const std::string escaped = escape(all);
  EXPECT_EQ(std::string::npos, escaped.find_first_of("\r\n\t"));
  EXPECT_EQ(all, unescape(escaped));
}

}  // namespace
