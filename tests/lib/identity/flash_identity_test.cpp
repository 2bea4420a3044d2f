// SPDX-License-Identifier: Apache-2.0
// readFlashID: the eMMC vendor and size from the card files, or the flash
// id of the application information on a device without eMMC.

#include "identity/flash_identity.h"

#include <gtest/gtest.h>
#include <stdint.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace orvalex {
namespace {

using testing::LogCapture;
using testing::LogLine;
using testing::TempDeviceRoot;

// Checks how the flash is named from a set of planted files. Each case of the table writes a
// properties file, up to two cards and perhaps the application information, calls flashIdentity
// once, and compares the text, the logged messages and the number of open descriptors. A positive
// ro.emmc value leads to the card files and a text of vendor and byte count; otherwise the line
// after the FLASH_ID tag is the answer. The last test calls sectorLineBytes directly for the edges
// of the size calculation.
constexpr char kCard1[] = "/sys/devices/platform/omap/omap_hsmmc.1/mmc_host/mmc0/mmc0:0001";
constexpr char kCard2[] = "/sys/devices/platform/omap/omap_hsmmc.1/mmc_host/mmc1/mmc1:0001";

// Files of a card; null leaves the file out.
struct Card {
  // The text of the card's manfid file, read as hexadecimal with or without the 0x prefix.
  const char* id = nullptr;
  // The text of the card's size file, a decimal count of 512-byte sectors.
  const char* size = nullptr;
};

struct FlashCase {
  const char* name;
  const char* emmc;  // the "ro.emmc" line's value; null: no such line
  Card card1;
  Card card2;
  const char* appInfo;  // null: no /proc/app_info
  const char* expected;
  // An empty list is also a check: the call must then log nothing.
  std::vector<std::string> logged;  // messages, all debug priority
};

void PrintTo(const FlashCase& c, std::ostream* os) { *os << c.name; }

// Gives the two messages logged for a card's id: first the line as read, whose own newline makes
// the message end in two, then the number cut to its low 16 bits and printed without leading
// zeros. For example, "0x7ff10015\n" is followed by "0x15", and "-0x1\n" by "0xffff".
std::vector<std::string> idLines(const std::string& line, const std::string& value) {
  return {"readEMMCFlashID mid  = " + line + "\n", "readEMMCFlashID mid  = " + value + "\n"};
}

void writeCard(const TempDeviceRoot& root, const char* folder, const Card& card) {
  // A null entry leaves the file absent, which differs from an empty string: that creates a file
  // which opens but holds no line.
  if (card.id != nullptr) root.write(std::string(folder) + "/manfid", card.id);
  if (card.size != nullptr) root.write(std::string(folder) + "/block/mmcblk0/size", card.size);
}

class FlashIdentity : public ::testing::TestWithParam<FlashCase> {};

TEST_P(FlashIdentity, NamesTheVendorAndSizeOrTheFlashId) {
  const FlashCase& c = GetParam();
  TempDeviceRoot root;
  LogCapture log;
  // The model line is written in every case, so a null ro.emmc tests a missing property and not a
  // missing properties file.
  root.write("/system/build.prop", std::string("ro.product.model=QX4\n") +
                                       (c.emmc != nullptr ? "ro.emmc=" + std::string(c.emmc) + "\n" : ""));
  writeCard(root, kCard1, c.card1);
  writeCard(root, kCard2, c.card2);
  // Cases with a positive ro.emmc may plant this file too, to show that it is then not consulted,
  // even if no card file exists.
  if (c.appInfo != nullptr) root.write("/proc/app_info", c.appInfo);

  char text[identity::kFlashTextSize];
  const int descriptors = testing::openDescriptorCount();
  EXPECT_EQ(c.expected, std::string(identity::flashIdentity(text)));
  EXPECT_EQ(descriptors, testing::openDescriptorCount());
  std::vector<LogLine> expected;
  // 3 is Android's debug priority.
  for (const std::string& message : c.logged) expected.push_back({3, "OEMINFO", message});
  EXPECT_EQ(expected, log.lines()) << testing::describe(log.lines());
}

const Card kSamsungOfTwoSectors{"0x15\n", "2\n"};
// A card without a size file is an incomplete pair: it is passed over, and its id is not logged.
const Card kIdOnly{"0x90\n", nullptr};
// A tag stands on a line of its own and its value on the next, so the flash id here is
// "VLX-EMMC-8G".
const char kFlashIdInfo[] = "hw_version\nB\nFLASH_ID\nVLX-EMMC-8G\n";

// Sizes are bytes: 8388608 sectors times 512 give 4294967296, one more than 32 bits can hold. The
// first card with both files wins, so "pair_1_without_size" and "pair_1_size_only" answer from the
// second card and log its id alone. The id is logged before the size is read, which is why
// "empty_size_file" logs two messages and "empty_id_file" none. A size line without digits counts
// as 0, but one that overflows is a query error. For ro.emmc, "2" acts as "1" does, while "yes"
// acts as "0" or no property.
INSTANTIATE_TEST_SUITE_P(
    Cards, FlashIdentity,
    ::testing::Values(
        FlashCase{"known_vendor",
                  "1",
                  kSamsungOfTwoSectors,
                  {},
                  kFlashIdInfo,
                  "Samsung-1024",
                  idLines("0x15\n", "0x15")},
        FlashCase{"leading_zeros",
                  "1",
                  {"0x000090\n", "1\n"},
                  {},
                  nullptr,
                  "Hynix-512",
                  idLines("0x000090\n", "0x90")},
        FlashCase{
            "without_prefix", "1", {"45\n", "1\n"}, {}, nullptr, "TOSHIBA-512", idLines("45\n", "0x45")},
        FlashCase{"bits_above_16",
                  "1",
                  {"0x7ff10015\n", "1\n"},
                  {},
                  nullptr,
                  "Samsung-512",
                  idLines("0x7ff10015\n", "0x15")},
        FlashCase{
            "negative_id", "1", {"-0x1\n", "1\n"}, {}, nullptr, "unknown-512", idLines("-0x1\n", "0xffff")},
        FlashCase{
            "unknown_id", "1", {"0x11\n", "2\n"}, {}, nullptr, "unknown-1024", idLines("0x11\n", "0x11")},
        FlashCase{"four_gib",
                  "1",
                  {"0x13\n", "8388608\n"},
                  {},
                  nullptr,
                  "Micron-4294967296",
                  idLines("0x13\n", "0x13")},
        FlashCase{"above_four_gib",
                  "1",
                  {"0x02\n", "30535680\n"},
                  {},
                  nullptr,
                  "SanDisk-15634268160",
                  idLines("0x02\n", "0x2")},
        FlashCase{"largest_size_of_64_bits",
                  "1",
                  {"0x15\n", "36028797018963967\n"},
                  {},
                  nullptr,
                  "Samsung-18446744073709551104",
                  idLines("0x15\n", "0x15")},
        // No card holds more than 64 bits of bytes: the size cannot be read.
        FlashCase{"size_beyond_64_bits",
                  "1",
                  {"0x11\n", "36028797018963968\n"},
                  {},
                  nullptr,
                  "query error",
                  idLines("0x11\n", "0x11")},
        FlashCase{"sectors_beyond_64_bits",
                  "1",
                  {"0x15\n", "99999999999999999999999\n"},
                  {},
                  nullptr,
                  "query error",
                  idLines("0x15\n", "0x15")},
        FlashCase{"size_with_blanks",
                  "1",
                  {"0x15\n", " \t2 sectors\n"},
                  {},
                  nullptr,
                  "Samsung-1024",
                  idLines("0x15\n", "0x15")},
        FlashCase{"size_without_digits",
                  "1",
                  {"0x15\n", "none\n"},
                  {},
                  nullptr,
                  "Samsung-0",
                  idLines("0x15\n", "0x15")},
        FlashCase{
            "pair_2_only", "1", {}, {"0x45\n", "4\n"}, nullptr, "TOSHIBA-2048", idLines("0x45\n", "0x45")},
        FlashCase{"pair_1_without_size",
                  "1",
                  kIdOnly,
                  {"0x45\n", "4\n"},
                  nullptr,
                  "TOSHIBA-2048",
                  idLines("0x45\n", "0x45")},
        FlashCase{"pair_1_size_only",
                  "1",
                  {nullptr, "2\n"},
                  {"0x45\n", "4\n"},
                  nullptr,
                  "TOSHIBA-2048",
                  idLines("0x45\n", "0x45")},
        FlashCase{"no_pair_complete", "1", kIdOnly, kIdOnly, nullptr, "query error", {}},
        FlashCase{"no_card_files", "1", {}, {}, kFlashIdInfo, "query error", {}},
        FlashCase{"empty_id_file", "1", {"", "2\n"}, {}, nullptr, "query error", {}},
        FlashCase{
            "empty_size_file", "1", {"0x15\n", ""}, {}, nullptr, "query error", idLines("0x15\n", "0x15")},
        FlashCase{
            "emmc_two", "2", kSamsungOfTwoSectors, {}, nullptr, "Samsung-1024", idLines("0x15\n", "0x15")},
        FlashCase{"emmc_unset", nullptr, kSamsungOfTwoSectors, {}, kFlashIdInfo, "VLX-EMMC-8G", {}},
        FlashCase{"emmc_zero", "0", kSamsungOfTwoSectors, {}, kFlashIdInfo, "VLX-EMMC-8G", {}},
        FlashCase{"emmc_not_a_number", "yes", kSamsungOfTwoSectors, {}, kFlashIdInfo, "VLX-EMMC-8G", {}},
        FlashCase{"no_app_info", "0", kSamsungOfTwoSectors, {}, nullptr, "", {}},
        FlashCase{"flash_id_last", "0", {}, {}, "FLASH_ID\n", "", {}},
        FlashCase{"flash_id_unterminated", "0", {}, {}, "a\nFLASH_ID", "", {}}),
    [](const ::testing::TestParamInfo<FlashCase>& info) { return info.param.name; });

TEST(SectorLineBytes, CountsSectorsOf512BytesIn64Bits) {
  EXPECT_EQ(1024u, identity::sectorLineBytes("2\n"));
  // No digits means zero bytes, a valid result that differs from nullopt. It is flashIdentity that
  // turns a size file with no line into a query error.
  EXPECT_EQ(0u, identity::sectorLineBytes(""));
  // A sign is not a digit, so the count ends before it begins. strtoull would accept both this
  // line and the next.
  EXPECT_EQ(0u, identity::sectorLineBytes("-2\n"));
  EXPECT_EQ(0u, identity::sectorLineBytes("+2\n"));
  // Leading blanks are skipped and the digits end at the x: 3 times 512 is 1536.
  EXPECT_EQ(1536u, identity::sectorLineBytes(" \t3x\n"));
  // The count is 2^55 - 1, the largest whose product with 512 still fits: 2^64 - 512. One sector
  // more would give exactly 2^64, which would wrap to 0 if it were not refused.
  EXPECT_EQ(UINT64_C(0xFFFFFFFFFFFFFE00), identity::sectorLineBytes("36028797018963967\n"));
  // Counts whose bytes do not fit are no size at all.
  EXPECT_EQ(std::nullopt, identity::sectorLineBytes("36028797018963968\n"));
  // This is 2^64 itself, so the overflow must be caught while the digits are gathered, before the
  // multiplication.
  EXPECT_EQ(std::nullopt, identity::sectorLineBytes("18446744073709551616\n")) << "not even as sectors";
  // A count far past the limit must not wrap round to a small number that looks valid.
  EXPECT_EQ(std::nullopt, identity::sectorLineBytes("99999999999999999999999999\n"));
}

}  // namespace
}  // namespace orvalex
