// SPDX-License-Identifier: Apache-2.0
// The settings and factory data kept as NV items: USB port mode, log
// switch, factory information, board information and serial number.

#include "nvdata/nv_settings.h"

#include <gtest/gtest.h>
#include <limits.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/nv_requests.h"
#include "tests/support/test_support.h"

namespace orvalex {
namespace {

using testing::expectedNvRequest;
using testing::LogCapture;
using testing::LogLine;
using testing::tagged;
using testing::TempDeviceRoot;

// Runs the NV settings functions against a temporary device root and checks result, stored bytes,
// driver requests and log lines together. A test writes a text image to /dev/nve0: a line gives an
// item's number, its name, quoted text or hex bytes, and perhaps @fail or @answer to steer the
// driver's reply. Where requests matter, recordNvRequests follows the image and precedes the calls
// that nvRequests then lists. LogCapture keeps the lines in order until it is cleared.
const LogLine kOk{6, "OEMINFO", "velmOperaNVWR read or write nv file ok"};
const LogLine kIoctlError{6, "OEMINFO", "velmOperaNVWR read or write nv file error"};
const LogLine kOpenError{6, "OEMINFO", "velmOperaNVWR open nv file error =-1"};
const LogLine kSizeofOne{6, "OEMINFO", "sizeof is:1"};

struct DecimalCase {
  std::string bytes;
  bool found;
  int value;
};

TEST(ParseDecimal, ReadsAsPercentDWouldAndNeverPastTheField) {
  // The cases pass over blanks, take one optional sign, then digits up to the first other byte:
  // "0x1f" stops at x and gives 0. A second sign, or a blank after the sign, means no number.
  // Values beyond int are clamped, so 2147483648 and the 104 nines both give INT_MAX.
  const std::vector<DecimalCase> cases = {
      {"3", true, 3},
      {" \t\n\v\f\r-12x", true, -12},
      {"+7", true, 7},
      {"0042", true, 42},
      {"abc3", false, 0},
      {"", false, 0},
      {"-", false, 0},
      {"- 1", false, 0},
      {"+-1", false, 0},
      {"-+1", false, 0},
      {"--1", false, 0},
      {"0x1f", true, 0},
      {"-0", true, 0},
      {"2147483647", true, INT_MAX},
      {"2147483648", true, INT_MAX},
      {"-2147483648", true, INT_MIN},
      {"-99999999999999999999", true, INT_MIN},
      {std::string(104, '9'), true, INT_MAX},
  };
  for (const DecimalCase& c : cases) {
    int value = 0;
    EXPECT_EQ(c.found, nvdata::parseDecimal(reinterpret_cast<const unsigned char*>(c.bytes.data()),
                                            c.bytes.size(), value))
        << c.bytes;
    // After a failed parse the return value alone is checked; what value holds then is left open.
    if (c.found) {
      EXPECT_EQ(c.value, value) << c.bytes;
    }
  }
  // A digit just past the field is not read.
  const std::string field = std::string(103, ' ') + "56";
  int value = 0;
  // The string has 105 bytes but 104 are passed: 103 blanks and the 5 at index 103. The 6 at index
  // 104 lies outside, so the result is 5 and not 56.
  ASSERT_TRUE(nvdata::parseDecimal(reinterpret_cast<const unsigned char*>(field.data()), 104, value));
  EXPECT_EQ(5, value);
}

struct UsbReadCase {
  const char* name;
  const char* image;  // null: no /dev/nve0
  int mode;
  const char* logLine;
};

// Test names and failure messages show the case's name, not its bytes.
void PrintTo(const UsbReadCase& c, std::ostream* os) { *os << c.name; }

class UsbModeRead : public ::testing::TestWithParam<UsbReadCase> {};

TEST_P(UsbModeRead, GivesTheStoredModeOrItsFailureValue) {
  const UsbReadCase& c = GetParam();
  TempDeviceRoot root;
  LogCapture log;
  if (c.image != nullptr) {
    root.write("/dev/nve0", c.image);
    testing::recordNvRequests(root);
  }
  const int descriptors = testing::openDescriptorCount();
  EXPECT_EQ(c.mode, nvdata::readUsbMode());
  EXPECT_EQ(descriptors, testing::openDescriptorCount());
  EXPECT_EQ(std::vector<LogLine>{tagged(c.logLine)}, log.lines());
  if (c.image != nullptr) {
    const auto sent = testing::nvRequests(root);
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(expectedNvRequest(1, 101, "USBPORT", 0, "").bytes, sent[0].bytes);
  }
}

// A failed request and a stored "0" both give 0, so the log line tells them apart. Text with no
// leading number, such as "usb3", or an item with no text gives -1 although the request went well.
// A driver answer of 1 counts as an error just like @fail.
INSTANTIATE_TEST_SUITE_P(
    Items, UsbModeRead,
    ::testing::Values(UsbReadCase{"three", "101 USBPORT \"3\"\n", 3, "usbmode get ok\n"},
                      UsbReadCase{"negative", "101 USBPORT \" -12\"\n", -12, "usbmode get ok\n"},
                      UsbReadCase{"letters", "101 USBPORT \"usb3\"\n", -1, "usbmode get ok\n"},
                      UsbReadCase{"empty", "101 USBPORT\n", -1, "usbmode get ok\n"},
                      UsbReadCase{"zero", "101 USBPORT \"0\"\n", 0, "usbmode get ok\n"},
                      UsbReadCase{"failing", "101 USBPORT \"3\" @fail\n", 0, "usbmode ioctl error\n"},
                      UsbReadCase{"positive_answer", "101 USBPORT \"3\" @answer=1\n", 0,
                                  "usbmode ioctl error\n"},
                      UsbReadCase{"missing_item", "2 SN \"A\"\n", 0, "usbmode ioctl error\n"},
                      UsbReadCase{"no_device", nullptr, 0, "nve partion open error\n"}),
    [](const ::testing::TestParamInfo<UsbReadCase>& info) { return std::string(info.param.name); });

TEST(UsbModeWrite, SendsTheModeAsDecimalTextWithItsLength) {
  TempDeviceRoot root;
  LogCapture log;
  root.write("/dev/nve0", "101 USBPORT \"0\"\n");
  testing::recordNvRequests(root);
  EXPECT_TRUE(nvdata::writeUsbMode(-12));
  // The longest decimal text a 32-bit int can need: a sign and ten digits, hence the length 11
  // below.
  EXPECT_TRUE(nvdata::writeUsbMode(INT_MIN));
  const auto sent = testing::nvRequests(root);
  ASSERT_EQ(2u, sent.size());
  EXPECT_EQ(expectedNvRequest(0, 101, "USBPORT", 3, "-12").bytes, sent[0].bytes);
  EXPECT_EQ(expectedNvRequest(0, 101, "USBPORT", 11, "-2147483648").bytes, sent[1].bytes);
  // Has to come before the read at the end, because readUsbMode logs a line on success while
  // writeUsbMode is silent.
  EXPECT_TRUE(log.lines().empty()) << testing::describe(log.lines());
  EXPECT_EQ("101 USBPORT \"-2147483648\"\n", root.read("/dev/nve0"));
  EXPECT_EQ(INT_MIN, nvdata::readUsbMode());
}

TEST(UsbModeWrite, FailsUnlessTheDriverAnswersZero) {
  LogCapture log;
  for (const char* image : {"101 USBPORT @fail\n", "101 USBPORT @answer=2\n"}) {
    TempDeviceRoot root;
    root.write("/dev/nve0", image);
    EXPECT_FALSE(nvdata::writeUsbMode(1)) << image;
  }
  {
    TempDeviceRoot root;
    const int descriptors = testing::openDescriptorCount();
    EXPECT_FALSE(nvdata::writeUsbMode(1));
    EXPECT_EQ(descriptors, testing::openDescriptorCount());
  }
  EXPECT_EQ((std::vector<LogLine>{tagged("usbmode ioctl error\n"), tagged("usbmode ioctl error\n"),
                                  tagged("nve partion open error\n")}),
            log.lines());
}

TEST(LogSwitch, StoresTheLowByteAndReadsItBack) {
  TempDeviceRoot root;
  LogCapture log;
  root.write("/dev/nve0", "");
  testing::recordNvRequests(root);
  EXPECT_TRUE(nvdata::writeLogSwitch(257));
  EXPECT_EQ(1, nvdata::readLogSwitch());
  const auto sent = testing::nvRequests(root);
  ASSERT_EQ(2u, sent.size());
  EXPECT_EQ(expectedNvRequest(0, 208, "LOGCTL", 0, "\x01").bytes, sent[0].bytes);
  EXPECT_EQ(expectedNvRequest(1, 208, "LOGCTL", 0, "").bytes, sent[1].bytes);
  EXPECT_EQ((std::vector<LogLine>{kSizeofOne, kOk, tagged("write nv for log switch succuss"), kSizeofOne, kOk,
                                  tagged("read nv for log switch succuss")}),
            log.lines());
}

TEST(LogSwitch, ByteFFIs255AndFailuresAreMinusOneAndFalse) {
  TempDeviceRoot root;
  LogCapture log;
  root.write("/dev/nve0", "208 LOGCTL ff\n");
  EXPECT_EQ(255, nvdata::readLogSwitch());
  root.write("/dev/nve0", "208 LOGCTL ff @fail\n");
  log.clear();
  EXPECT_EQ(-1, nvdata::readLogSwitch());
  EXPECT_FALSE(nvdata::writeLogSwitch(0));
  EXPECT_EQ((std::vector<LogLine>{kSizeofOne, kIoctlError, tagged("read nv for log switch fail"), kSizeofOne,
                                  kIoctlError, tagged("write nv for log switch fail")}),
            log.lines());
}

std::string hexOf(const std::string& bytes) {
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  // The unsigned type keeps the index in range: 0xe9 gives 14 and 9, so "e9", where a negative
  // char would index before the table.
  for (unsigned char c : bytes) {
    hex += kHex[c >> 4];
    hex += kHex[c & 0x0f];
  }
  return hex;
}

// Builds the string from the fixed size and not up to the first zero, so zeros inside the text and
// the terminator take part in the comparison.
std::string factoryText(const char (&text)[nvdata::kFactoryInfoSize]) {
  return std::string(text, nvdata::kFactoryInfoSize);
}

TEST(FactoryInfo, BothReadsFailingGive128Spaces) {
  TempDeviceRoot root;
  LogCapture log;
  char text[nvdata::kFactoryInfoSize];
  memset(text, 'j', sizeof text);
  EXPECT_FALSE(nvdata::readFactoryInfo(text)) << "nothing was read";
  EXPECT_EQ(std::string(nvdata::kFactoryInfoSize, '\0'), factoryText(text));
  nvdata::spaceOutFactoryInfo(text);
  EXPECT_EQ(std::string(128, ' ') + '\0', factoryText(text));
  EXPECT_EQ((std::vector<LogLine>{tagged("readNv114\n"), kOpenError, kOpenError,
                                  tagged("read nv failed retNv = 1, retNvSec = 1"),
                                  tagged("Read Result: faciInfoArray1 = \n")}),
            log.lines());
}

TEST(FactoryInfo, TheTwoItemsFillTheirPartsAndOnlyPrintableAsciiStays) {
  TempDeviceRoot root;
  LogCapture log;
  // Bytes from every range, 0x80..0xFF and a zero (at 80) among them.
  std::string first;
  for (int i = 0; i < 104; ++i) first += static_cast<char>((i * 5 + 0x70) & 0xff);
  root.write("/dev/nve0", "175 FAC11 " + hexOf(first) + "\n176 FAC12 \"second\"\n");
  char text[nvdata::kFactoryInfoSize];
  EXPECT_TRUE(nvdata::readFactoryInfo(text));
  EXPECT_EQ(first + "second" + std::string(19, '\0'), factoryText(text));
  nvdata::spaceOutFactoryInfo(text);
  std::string expected;
  for (unsigned char c : first) expected += (c >= 0x01 && c <= 0x7f) ? static_cast<char>(c) : ' ';
  EXPECT_EQ(expected + "second" + std::string(18, ' ') + '\0', factoryText(text));
  EXPECT_EQ(4u, log.lines().size()) << testing::describe(log.lines());
  EXPECT_EQ(tagged("Read Result: faciInfoArray1 = " + std::string(first.c_str()) + "\n"), log.lines().back());
}

TEST(FactoryInfo, OneFailingReadLeavesOnlyItsPartBlank) {
  TempDeviceRoot root;
  LogCapture log;
  root.write("/dev/nve0", "175 FAC11 \"one\" @fail\n176 FAC12 " + std::string(48, '4') + "\n");
  char text[nvdata::kFactoryInfoSize];
  EXPECT_TRUE(nvdata::readFactoryInfo(text)) << "FAC12 was read";
  nvdata::spaceOutFactoryInfo(text);
  EXPECT_EQ(std::string(104, ' ') + std::string(24, 'D') + '\0', factoryText(text));
  EXPECT_EQ(tagged("read nv failed retNv = 1, retNvSec = 0"), log.lines()[3]);
  EXPECT_EQ(tagged("Read Result: faciInfoArray1 = \n"), log.lines()[4]);

  root.write("/dev/nve0", "175 FAC11 \"one\"\n176 FAC12 00 @fail\n");
  EXPECT_TRUE(nvdata::readFactoryInfo(text)) << "FAC11 was read";
  nvdata::spaceOutFactoryInfo(text);
  EXPECT_EQ("one" + std::string(125, ' ') + '\0', factoryText(text));
}

TEST(BoardAndSerial, FullLengthShortAndFailedItems) {
  TempDeviceRoot root;
  LogCapture log;
  const std::string board(32, 'B');
  const std::string serial = "0123456789ABCDEF";
  root.write("/dev/nve0", "2 SN \"" + serial + "\"\n209 BSN \"" + board + "\"\n");
  char boardText[nvdata::kBoardInfoSize];
  char serialText[nvdata::kSerialNumberSize];
  nvdata::readBoardInfo(boardText);
  nvdata::readSerialNumber(serialText);
  // Comparing with a char array stops at its terminator, so an item of the full 32 or 16
  // characters must still be followed by a zero byte.
  EXPECT_EQ(board, boardText);
  EXPECT_EQ(serial, serialText);

  // The shorter texts must show nothing of the earlier ones, and the 00 byte cuts SN off before
  // "hidden".
  root.write("/dev/nve0", "2 SN \"SN1\" 00 \"hidden\"\n209 BSN \"QX4\"\n");
  nvdata::readBoardInfo(boardText);
  nvdata::readSerialNumber(serialText);
  EXPECT_STREQ("QX4", boardText);
  EXPECT_STREQ("SN1", serialText);

  // BSN is gone from this image and SN is set to fail: a missing item and a failing one log the
  // same line, and both buffers receive a fixed failure text.
  root.write("/dev/nve0", "2 SN \"SN1\" @fail\n");
  log.clear();
  nvdata::readBoardInfo(boardText);
  nvdata::readSerialNumber(serialText);
  EXPECT_STREQ("get borad failed", boardText);
  EXPECT_STREQ("get sn failed", serialText);
  EXPECT_EQ((std::vector<LogLine>{kIoctlError, kIoctlError}), log.lines()) << "nothing of their own";
}

}  // namespace
}  // namespace orvalex
