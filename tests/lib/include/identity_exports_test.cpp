// SPDX-License-Identifier: Apache-2.0
// read_board_id, read_file_tag and vl_hardwareversion_prop as other native
// code of the handset uses them: through the symbols liborvalex.so
// exports, from C++ and from a C client.

#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/lib/include/identity_client.h"
#include "orvalex/identity.h"
#include "tests/support/test_support.h"

namespace orvalex {
namespace {

using testing::LogCapture;
using testing::TempDeviceRoot;

// Lays small files into a temporary device root, calls the exported readers on them and checks the
// return code together with the caller's buffer. The buffer starts full of '#', so a result of 1
// and an actual delivery are checked as separate things. A table of cases drives read_file_tag
// through its matching and chunking, and plain tests cover bounds, null arguments and
// read_board_id. The last tests go through the C client and compare its view of the table with
// board_table.txt.
constexpr char kAppInfo[] = "/proc/app_info";
constexpr char kBoardIdFile[] = "/sys/kernel/debug/boardid/id";
constexpr char kUntouched = '#';

// The out buffer, filled with a mark so that an untouched buffer shows.
struct Value {
  char bytes[ORVALEX_IDENTITY_VALUE_SIZE];
  Value() { memset(bytes, kUntouched, sizeof bytes); }
  bool untouched() const {
    for (char byte : bytes) {
      if (byte != kUntouched) return false;
    }
    return true;
  }
};

struct TagCase {
  const char* name;
  // An empty string cannot mean absence, because an existing file with nothing in it is a case of
  // its own.
  std::string appInfo;  // "-": no file
  std::string tag;
  int len;
  int result;
  // Null goes with result 1 as well as 0: for "a\nb" the call returns 1 and writes nothing, so 1
  // alone does not prove that a value arrived.
  const char* value;  // null: `out` untouched
};

void PrintTo(const TagCase& c, std::ostream* os) { *os << c.name; }

class ReadFileTag : public ::testing::TestWithParam<TagCase> {};

TEST_P(ReadFileTag, DeliversTheChunkAfterTheTagsChunk) {
  const TagCase& c = GetParam();
  TempDeviceRoot root;
  LogCapture log;
  if (c.appInfo != "-") root.write(kAppInfo, c.appInfo);
  Value out;
  const int descriptors = testing::openDescriptorCount();
  EXPECT_EQ(c.result, read_file_tag(c.tag.c_str(), c.len, out.bytes));
  EXPECT_EQ(descriptors, testing::openDescriptorCount());
  if (c.value == nullptr) {
    // The length is given because an untouched buffer holds no NUL at which a plain conversion
    // could stop.
    EXPECT_TRUE(out.untouched()) << std::string(out.bytes, sizeof out.bytes);
  } else {
    EXPECT_STREQ(c.value, out.bytes);
  }
  EXPECT_TRUE(log.lines().empty()) << testing::describe(log.lines());
}

const std::string k41(41, 'x');
// A chunk holds at most 49 characters, which 8 of tag and 41 of filler use up. With REST behind
// them, the chunk after the match is the remainder of the same line, not the following line.
const std::string kLongTagLine = "FLASH_ID" + k41;  // 49 characters: the first chunk of its line
const std::string k49(49, 'v');

INSTANTIATE_TEST_SUITE_P(
    AppInfo, ReadFileTag,
    ::testing::Values(TagCase{"next_line", "hw_version\nB\nFLASH_ID\nVLX-8G\nomega\n", "FLASH_ID", 8, 1,
                              "VLX-8G"},
                      TagCase{"first_line_tag", "FLASH_ID\nVLX-8G\n", "FLASH_ID", 8, 1, "VLX-8G"},
                      TagCase{"first_match_wins", "FLASH_ID\none\nFLASH_ID\ntwo\n", "FLASH_ID", 8, 1, "one"},
                      TagCase{"prefix_of_len_bytes", "FLASHY\nVLX\n", "FLASH_ID", 5, 1, "VLX"},
                      TagCase{"tag_inside_a_line", "xFLASH_ID\nVLX\n", "FLASH_ID", 8, 0, nullptr},
                      TagCase{"long_value", "FLASH_ID\n" + k49 + "tail\n", "FLASH_ID", 8, 1, k49.c_str()},
                      TagCase{"long_tag_line", kLongTagLine + "REST\nnext\n", "FLASH_ID", 8, 1, "REST"},
                      TagCase{"long_tag_line_ending_at_49", kLongTagLine + "\nnext\n", "FLASH_ID", 8, 1, ""},
                      TagCase{"data_ends_after_tag", "a\nFLASH_ID\n", "FLASH_ID", 8, 0, nullptr},
                      TagCase{"tag_absent", "a\nb\n", "FLASH_ID", 8, 0, nullptr},
                      // The end of the file ends the last line as a newline would.
                      TagCase{"unterminated_last_line", "a\nb", "FLASH_ID", 8, 0, nullptr},
                      TagCase{"tag_on_unterminated_last_line", "a\nFLASH_ID", "FLASH_ID", 8, 0, nullptr},
                      TagCase{"long_tag_line_unterminated", kLongTagLine + "REST", "FLASH_ID", 8, 1, "REST"},
                      TagCase{"unterminated_value", "FLASH_ID\nVLX", "FLASH_ID", 8, 1, "VLX"},
                      TagCase{"zero_length_tag", "first line\nsecond\n", "FLASH_ID", 0, 1, "first line"},
                      TagCase{"zero_length_tag_empty_file", "", "", 0, 0, nullptr},
                      TagCase{"empty_file", "", "FLASH_ID", 8, 0, nullptr},
                      TagCase{"no_file", "-", "FLASH_ID", 8, 0, nullptr},
                      TagCase{"negative_len", "FLASH_ID\nVLX\n", "FLASH_ID", -1, 0, nullptr}),
    [](const ::testing::TestParamInfo<TagCase>& info) { return info.param.name; });

// A length beyond the tag's own text reads no byte past its NUL: the tag
// lies in a buffer of exactly its size, where any over-read shows under
// AddressSanitizer.
TEST(ReadFileTagBounds, ALengthBeyondTheTagStopsAtItsEnd) {
  TempDeviceRoot root;
  // The explicit 12 keeps the embedded NUL and the bytes behind it; without it the string would
  // end after ab. The line matches at length 49 because the comparison ends at the NUL that both
  // texts have after ab.
  root.write(kAppInfo, std::string("ab\0zz\nvalue\n", 12));
  const auto tag = std::make_unique<char[]>(3);
  memcpy(tag.get(), "ab", 3);
  Value out;
  EXPECT_EQ(1, read_file_tag(tag.get(), 49, out.bytes));
  EXPECT_STREQ("value", out.bytes);
  EXPECT_EQ(1, read_file_tag(tag.get(), 1000, out.bytes));
}

TEST(ReadFileTagBounds, NullArgumentsFindNothing) {
  TempDeviceRoot root;
  root.write(kAppInfo, "FLASH_ID\nVLX\n");
  Value out;
  EXPECT_EQ(0, read_file_tag("FLASH_ID", 8, nullptr));
  EXPECT_EQ(0, read_file_tag(nullptr, 8, out.bytes));
  EXPECT_TRUE(out.untouched());
  // With length 0 a null tag is accepted, and the value is the file's first line, here the text
  // FLASH_ID.
  EXPECT_EQ(1, read_file_tag(nullptr, 0, out.bytes));
  EXPECT_STREQ("FLASH_ID", out.bytes);
}

TEST(ReadBoardId, CopiesTheFirstLineWhateverTheTag) {
  TempDeviceRoot root;
  LogCapture log;
  Value out;
  const int descriptors = testing::openDescriptorCount();
  EXPECT_EQ(0, read_board_id("boardid", 7, out.bytes));
  EXPECT_TRUE(out.untouched());
  root.write(kBoardIdFile, "");
  EXPECT_EQ(0, read_board_id("boardid", 7, out.bytes));
  EXPECT_TRUE(out.untouched());
  root.write(kBoardIdFile, "board id: 0x213\nsecond\n");
  EXPECT_EQ(1, read_board_id(nullptr, -5, out.bytes));
  // The newline stays in the value, whereas read_file_tag delivers its value without one.
  EXPECT_STREQ("board id: 0x213\n", out.bytes);
  root.write(kBoardIdFile, std::string(60, 'b'));
  EXPECT_EQ(1, read_board_id("anything", 1000, out.bytes));
  // Of the 60 characters the first 49 arrive, closed by a NUL.
  EXPECT_EQ(std::string(49, 'b'), out.bytes);
  EXPECT_EQ(0, read_board_id("boardid", 7, nullptr));
  EXPECT_EQ(descriptors, testing::openDescriptorCount());
  EXPECT_TRUE(log.lines().empty()) << testing::describe(log.lines());
}

// The boards as the handset's kernel numbers them: LINE and NAME.
std::vector<std::vector<std::string>> boards() { return testing::readDataCases("board_table.txt", 2); }

TEST(CClient, WalksTheBoardTableInOrder) {
  const auto expected = boards();
  // The lengths must agree before the loop runs, because client_board_text indexes the table
  // without a bounds check.
  ASSERT_EQ(expected.size(), client_board_count());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(expected[i][0], client_board_text(i, 0)) << i;
    EXPECT_EQ(expected[i][1], client_board_text(i, 1)) << i;
  }
}

TEST(CClient, NamesTheBoardAndReadsTheFlashId) {
  TempDeviceRoot root;
  char line[ORVALEX_IDENTITY_VALUE_SIZE];
  // Null comes from the failed read here, as no board-id file exists yet.
  EXPECT_EQ(nullptr, client_board_name(line));
  for (const auto& board : boards()) {
    root.write(kBoardIdFile, board[0]);
    // Stops the test on null, since the next line compares a std::string with the pointer, which
    // is undefined for null.
    ASSERT_NE(nullptr, client_board_name(line)) << board[0];
    EXPECT_EQ(board[1], client_board_name(line));
    EXPECT_EQ(board[0], line);
  }
  // This read succeeds, and null comes from the table walk: no board's line begins this text.
  root.write(kBoardIdFile, "board id: 0x999\n");
  EXPECT_EQ(nullptr, client_board_name(line));

  char value[ORVALEX_IDENTITY_VALUE_SIZE];
  root.write(kAppInfo, "FLASH_ID\nVLX-EMMC-8G\n");
  EXPECT_EQ(1, client_flash_id(value));
  EXPECT_STREQ("VLX-EMMC-8G", value);
}

}  // namespace
}  // namespace orvalex
