// SPDX-License-Identifier: Apache-2.0
// The emulated NV partition driver: the NV image format, what reads and
// writes do to it, its fault modifiers, and the writer's atomic replace.

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "device/device_seam.h"
#include "device/handles.h"
#include "tests/support/nv_requests.h"
#include "tests/support/test_support.h"

namespace orvalex {
namespace {

using testing::expectedNvRequest;
using testing::NvRequest;
using testing::TempDeviceRoot;

// Checks the emulated NV driver by sending it whole request records and looking at both the answer
// and the image text left on disk. Each test writes an image to /dev/nve0 below a temporary root,
// then calls readItem or writeItem. These build a record and pass it to send, which opens the
// device, issues the request and returns the result, errno and the record as the driver left it. A
// few tests use the device seam directly, to keep a descriptor open or to send a wrong request
// code.
constexpr unsigned long kNvRequest = 0xC07C4D19UL;
// The data field of a request sent with no data, so a refused read must leave exactly this. The
// count is needed because a plain literal would end at its first zero byte.
const std::string kZeros(104, '\0');

// The error counts only when result is negative, and record is the copy the driver worked on, not
// the caller's.
struct Answer {
  int result;
  int error;
  NvRequest record;
};

// One request through the device seam, as the library sends it.
Answer send(NvRequest record) {
  const device::UniqueFd fd(device::openPath("/dev/nve0", O_RDWR));
  // An open that fails gives -2, so a test that expects the driver's -1 cannot pass merely because
  // the device was missing.
  if (!fd.ok()) return {-2, errno, record};
  // Cleared so that an errno left by an earlier call is not taken for this request's.
  errno = 0;
  const int result = device::ioctlDevice(fd.get(), kNvRequest, record.bytes.data());
  // The answer is built before fd goes out of scope, so closing it cannot change the errno
  // reported here.
  return {result, errno, record};
}

// Operation 1 reads and 0 writes; the tests rely on both values.
Answer readItem(int number, const std::string& name) {
  return send(expectedNvRequest(1, number, name, 0, ""));
}

Answer writeItem(int number, const std::string& name, const std::string& data, int validSize = 0) {
  return send(expectedNvRequest(0, number, name, validSize, data));
}

// Takes at most 104 bytes: "SN0001" gets 98 zeros, while 105 bytes would wrap the unsigned
// subtraction and make the string constructor throw.
std::string padded(const std::string& bytes) { return bytes + std::string(104 - bytes.size(), '\0'); }

// The name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores. The bytes are the expected item without its padding.
struct ReadCase {
  const char* name;
  std::string line;
  std::string bytes;
};

// Test names and failure messages show the case's name, not its bytes.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class NvImageRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(NvImageRead, FillsTheDataFieldWithTheItemThenZeros) {
  TempDeviceRoot root;
  root.write("/dev/nve0", "# items\n\n" + GetParam().line + "\n");
  // The field starts full of 0x5a, so the zeros after the item can only come from the driver. For
  // the item "x" that is one byte and 103 zeros.
  NvRequest garbage = expectedNvRequest(1, 7, "ITEM", 0, std::string(104, '\x5a'));
  const Answer answer = send(garbage);
  ASSERT_EQ(0, answer.result) << strerror(answer.error);
  EXPECT_EQ(padded(GetParam().bytes), answer.record.data());
  EXPECT_EQ(7, answer.record.number());
}

// 37 is odd, so i * 37 modulo 256 does not repeat within 104 steps: 0, 37, 74 and so on, with i =
// 7 wrapping to 3. The last byte is 227, not zero, so no part of the item can be mistaken for
// padding.
const std::string kEveryByte = [] {
  std::string bytes;
  for (int i = 0; i < 104; ++i) bytes += static_cast<char>(i * 37 % 256);
  return bytes;
}();

// Expected bytes that contain a zero are given with their length, or the literal would be cut
// short there. An escape the format does not know keeps its backslash, and 208 hex digits make
// exactly the 104 bytes that fit.
INSTANTIATE_TEST_SUITE_P(
    Formats, NvImageRead,
    ::testing::Values(
        ReadCase{"text", "7 ITEM \"SN0001\"", "SN0001"},
        ReadCase{"hex_bytes", "7 ITEM 01 ff 7F", "\x01\xff\x7f"},
        ReadCase{"hex_run", "7 ITEM 0a0b0c", "\x0a\x0b\x0c"},
        ReadCase{"mixed", "7 ITEM \"ab\" 00 \"c\"", std::string("ab\0c", 4)},
        ReadCase{"escapes", "7 ITEM \"q\\\"b\\\\n\\n\\t\\0\\x80\"", std::string("q\"b\\n\n\t\0\x80", 9)},
        ReadCase{"blank_and_unknown_escape", "7 ITEM \"a\\sb\\q\"", "a b\\q"},
        ReadCase{"no_data", "7 ITEM", ""},
        ReadCase{"modifier_and_comment", "  7\tITEM \"x\" @answer=0   # spare", "x"},
        ReadCase{"full_field", "7 ITEM " + std::string(104 * 2, 'e'), std::string(104, '\xee')}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

// A missing number and a number that stands under another name give the same ENOENT.
TEST(NvImage, AnItemNotInTheImageOrOfAnotherNameFails) {
  TempDeviceRoot root;
  root.write("/dev/nve0", "2 SN \"A\"\n");
  const Answer absent = readItem(3, "SN");
  EXPECT_EQ(-1, absent.result);
  EXPECT_EQ(ENOENT, absent.error);
  const Answer otherName = readItem(2, "BSN");
  EXPECT_EQ(-1, otherName.result);
  EXPECT_EQ(ENOENT, otherName.error);
  EXPECT_EQ(kZeros, otherName.record.data()) << "a failed read fills nothing";
}

std::string repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// In several of these images the line of item 7 is good and the fault lies in another line, so the
// driver has to judge the whole image and not stop at the item it looks for.
TEST(NvImage, MalformedImagesRefuseEveryRequestAndStayAsTheyAre) {
  const std::vector<std::string> images = {
      "7 ITEM \"open\n",                                       // unterminated text
      "7 ITEM " + std::string(105 * 2, '0') + "\n",            // more than 104 bytes
      "7 ITEM\n7 ITEM\n",                                      // one number twice
      "7 ITEM 0g\n",                                           // not hex
      "7 ITEM abc\n",                                          // odd hex digits
      "7 TOOLONGX\n",                                          // name of 8 characters
      "\"7\" ITEM\n",                                          // quoted number
      "7 ITEM @answer=x\n",                                    // answer without a number
      "seven ITEM\n",                                          // number not decimal
      "7\n",                                                   // no name
      "7 ITEM \"ends\\\"\n",                                   // its closing quote escaped
      std::string("7\0 ITEM\n", 8),                            // a zero byte in the number
      std::string("\0 ITEM\n7 ITEM\n", 14),                    // a number that is only a zero byte
      "\v7 ITEM\n",                                            // white space strtoll skips
      "7 ITEM @answer=+\n",                                    // a sign without digits
      "7 ITEM @answer=+-1\n",                                  // a sign after a sign
      "7 ITEM\n2147483648 OTHER\n",                            // a number beyond int32
      "3 A\n1 B\n2 C\n1 D\n7 ITEM\n",                          // a number twice, out of order
      "1 A\n2 B\n7 ITEM\n7 C\n",                               // ... and after numbers in order
      "7 ITEM\n8 OTHER \"" + repeated("\\x41", 105) + "\"\n",  // another item's 105 escaped bytes
  };
  for (const std::string& image : images) {
    TempDeviceRoot root;
    root.write("/dev/nve0", image);
    const Answer read = readItem(7, "ITEM");
    EXPECT_EQ(-1, read.result) << image;
    EXPECT_EQ(EBADMSG, read.error) << image;
    EXPECT_EQ(-1, writeItem(7, "ITEM", "new").result) << image;
    EXPECT_EQ(image, root.read("/dev/nve0"));
  }
}

// Items in any order, numbers of the whole int32 range, and more items than
// any handset has: each is found, and a number on two lines far apart makes
// the image malformed.
TEST(NvImage, ItemsInAnyOrderAreFoundAndTheirNumbersIndexed) {
  std::vector<int> numbers = {INT32_MIN, INT32_MAX, -1, 0};
  // 10007 is prime and i stays below it, so the numbers are distinct. They lie between 11 and
  // 10016, for example 7929 for i = 1 and 5841 for i = 2, which leaves 8 free for the item added
  // below.
  for (int i = 1; i <= 5000; ++i) numbers.push_back((i * 7919) % 10007 + 10);  // distinct, unordered
  std::string image;
  for (int number : numbers) image += std::to_string(number) + " N \"" + std::to_string(number) + "\"\n";
  // The limit counts decoded bytes: these 416 characters of escapes are 104 bytes and still fit.
  image += "8 OTHER \"" + repeated("\\x41", 104) + "\"  # 104 bytes, escaped\n";
  TempDeviceRoot root;
  root.write("/dev/nve0", image);
  for (int number : {INT32_MIN, INT32_MAX, -1, 0, numbers[1234], numbers.back()}) {
    const Answer answer = readItem(number, "N");
    EXPECT_EQ(0, answer.result) << number;
    EXPECT_EQ(padded(std::to_string(number)), answer.record.data()) << number;
  }
  EXPECT_EQ(padded(std::string(104, 'A')), readItem(8, "OTHER").record.data());

  // Index 17 holds the number for i = 14, which is 799. Its second line comes last, and even a
  // read of a different item must now fail.
  root.write("/dev/nve0", image + std::to_string(numbers[17]) + " AGAIN\n");
  EXPECT_EQ(EBADMSG, readItem(numbers.back(), "N").error);
}

TEST(NvImage, FailModifierRefusesReadsAndWritesOfItsItemOnly) {
  TempDeviceRoot root;
  const std::string image = "175 FAC11 \"kept\" @fail\n176 FAC12 \"ok\"\n";
  root.write("/dev/nve0", image);
  const Answer read = readItem(175, "FAC11");
  EXPECT_EQ(-1, read.result);
  EXPECT_EQ(EIO, read.error);
  EXPECT_EQ(kZeros, read.record.data());
  EXPECT_EQ(-1, writeItem(175, "FAC11", "new").result);
  EXPECT_EQ(image, root.read("/dev/nve0"));
  EXPECT_EQ(0, readItem(176, "FAC12").result);
}

// The modifier replaces only the result. The data still moves in both directions, and the
// rewritten line keeps the modifier.
TEST(NvImage, AnswerModifierGivesItsValueForReadsAndWritesThatSucceed) {
  TempDeviceRoot root;
  root.write("/dev/nve0", "209 BSN \"board\" @answer=5\n");
  const Answer read = readItem(209, "BSN");
  EXPECT_EQ(5, read.result);
  EXPECT_EQ(padded("board"), read.record.data());
  EXPECT_EQ(5, writeItem(209, "BSN", "other").result);
  EXPECT_EQ("209 BSN \"other\" @answer=5\n", root.read("/dev/nve0"));
}

TEST(NvImage, WriteRewritesOnlyItsOwnLine) {
  TempDeviceRoot root;
  root.write("/dev/nve0",
             "# handset NV image\n"
             "2   SN   \"SN0001\"\n"
             "\n"
             "175 FAC11 \"old\"   # factory line one\n"
             "208 LOGCTL 00\n");
  // Valid size 0: the driver stores the data field all the same.
  const std::string data = std::string("say \"hi\"\\", 9) + std::string("\0\x01", 2) + "end";
  // The 14 bytes are stored as quoted text where printable and as hex where not, and the 90 zeros
  // after them are dropped. The rewritten line gets two blanks before its comment, while the other
  // lines keep their own spacing.
  ASSERT_EQ(0, writeItem(175, "FAC11", data, 0).result);
  EXPECT_EQ(
      "# handset NV image\n"
      "2   SN   \"SN0001\"\n"
      "\n"
      "175 FAC11 \"say \\\"hi\\\"\\\\\" 00 01 \"end\"  # factory line one\n"
      "208 LOGCTL 00\n",
      root.read("/dev/nve0"));
  EXPECT_EQ(padded(data), readItem(175, "FAC11").record.data());
}

TEST(NvImage, WrittenBytesOfEveryValueReadBackUnchanged) {
  TempDeviceRoot root;
  root.write("/dev/nve0", "");
  ASSERT_EQ(0, writeItem(9, "ALL", kEveryByte).result);
  EXPECT_EQ(kEveryByte, readItem(9, "ALL").record.data());
  ASSERT_EQ(0, writeItem(9, "ALL", "").result);
  EXPECT_EQ("9 ALL\n", root.read("/dev/nve0")) << "an all-zero field stores no bytes";
}

TEST(NvImage, WriteOfANewItemAppendsItsLine) {
  TempDeviceRoot root;
  root.write("/dev/nve0", "2 SN \"A\"");  // no final newline
  ASSERT_EQ(0, writeItem(101, "USBPORT", "3").result);
  EXPECT_EQ("2 SN \"A\"\n101 USBPORT \"3\"\n", root.read("/dev/nve0"));
  // A write under a known number but another name neither renames the item nor adds a second line,
  // which would make the image malformed.
  const Answer sameNumberOtherName = writeItem(2, "XX", "B");
  EXPECT_EQ(-1, sameNumberOtherName.result);
  EXPECT_EQ(ENOENT, sameNumberOtherName.error);
  // A blank separates the fields of a line, so a name containing one could not be read back.
  const Answer unwritableName = writeItem(5, "A B", "C");
  EXPECT_EQ(-1, unwritableName.result);
  EXPECT_EQ(EINVAL, unwritableName.error);
  EXPECT_EQ("2 SN \"A\"\n101 USBPORT \"3\"\n", root.read("/dev/nve0"));
}

TEST(NvImage, RequestsTheDriverDoesNotKnowAreRefused) {
  TempDeviceRoot root;
  root.write("/dev/nve0", "2 SN \"A\"\n");
  const Answer operation = send(expectedNvRequest(2, 2, "SN", 0, ""));
  EXPECT_EQ(-1, operation.result);
  EXPECT_EQ(EINVAL, operation.error);
  NvRequest unterminated = expectedNvRequest(1, 2, "SN", 0, "");
  // Fills all 8 bytes of the name field, leaving no zero to end the name; 7 characters are the
  // longest that fit.
  memset(unterminated.bytes.data() + 8, 'N', 8);
  EXPECT_EQ(EINVAL, send(unterminated).error);

  const device::UniqueFd fd(device::openPath("/dev/nve0", O_RDWR));
  NvRequest record;
  errno = 0;
  EXPECT_EQ(-1, device::ioctlDevice(fd.get(), kNvRequest + 1, record.bytes.data()));
  EXPECT_EQ(ENOTTY, errno);
}

TEST(NvImage, RecordsEveryRequestAsReceivedWithItsResult) {
  TempDeviceRoot root;
  root.write("/dev/nve0", "2 SN \"A\"\n");
  // Recording has to be on before the first request is sent.
  testing::recordNvRequests(root);
  const NvRequest write = expectedNvRequest(0, 2, "SN", 3, "xyz");
  const NvRequest read = expectedNvRequest(1, 4, "NONE", 0, std::string(104, '\x11'));
  send(write);
  send(read);
  const std::vector<NvRequest> received = testing::nvRequests(root);
  ASSERT_EQ(2u, received.size());
  EXPECT_EQ(write.bytes, received[0].bytes);
  EXPECT_EQ(0, received[0].result);
  // The record holds the request as it was sent, 0x11 filler included, even though the driver
  // refused it.
  EXPECT_EQ(read.bytes, received[1].bytes);
  EXPECT_EQ(-1, received[1].result);
}

TEST(NvImage, ADescriptorOpenedBeforeAWriteSeesTheNewImage) {
  TempDeviceRoot root;
  root.write("/dev/nve0", "2 SN \"old\"\n");
  // This descriptor belongs to the file that the write replaces. A driver that read through it
  // would still answer "old", so the image has to be looked up anew for each request.
  const device::UniqueFd early(device::openPath("/dev/nve0", O_RDWR));
  ASSERT_EQ(0, writeItem(2, "SN", "new").result);  // renames a new image over the old one
  NvRequest record = expectedNvRequest(1, 2, "SN", 0, "");
  ASSERT_EQ(0, device::ioctlDevice(early.get(), kNvRequest, record.bytes.data()));
  EXPECT_EQ(padded("new"), record.data());
}

// Each write replaces the whole image, so reading the old one and renaming the new one must happen
// under one lock. Otherwise a thread could put back an image that lacks another thread's item.
// Each thread has its own item, whose last value must be 24.
TEST(NvImage, ConcurrentWritersLoseNoUpdate) {
  TempDeviceRoot root;
  root.write("/dev/nve0", "");
  constexpr int kThreads = 4;
  constexpr int kWrites = 25;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([t] {
      for (int i = 0; i < kWrites; ++i) writeItem(100 + t, "T" + std::to_string(t), std::to_string(i));
    });
  }
  for (std::thread& writer : writers) writer.join();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(padded(std::to_string(kWrites - 1)), readItem(100 + t, "T" + std::to_string(t)).record.data());
  }
}

}  // namespace
}  // namespace orvalex
