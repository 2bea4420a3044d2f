// SPDX-License-Identifier: Apache-2.0
// velmOperaNVWR as other native code of the handset calls it: through the
// symbol liborvalex.so exports, against the emulated NV partition driver.

#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "orvalex/nvdata.h"
#include "tests/support/nv_requests.h"
#include "tests/support/test_support.h"

namespace orvalex {
namespace {

using testing::expectedNvRequest;
using testing::LogCapture;
using testing::LogLine;
using testing::NvRequest;
using testing::TempDeviceRoot;

// Runs velmOperaNVWR against an emulated NV partition and checks the return code, the caller's
// buffer, the log and the raw request that the driver received. Operation 0 writes and 1 reads,
// both through one fixed record with an 8-byte name field and 104 data bytes. The NvAccess fixture
// fills the node and starts recording before a test runs, and the refusal tests build on it to
// show that bad arguments stop short of the driver. The device tests make their own roots, since
// they need the node absent or malformed.
const LogLine kOk{6, "OEMINFO", "velmOperaNVWR read or write nv file ok"};
// Success and failure carry the same number and tag, so only the text tells them apart.
const LogLine kIoctlError{6, "OEMINFO", "velmOperaNVWR read or write nv file error"};

class NvAccess : public ::testing::Test {
 protected:
  void SetUp() override {
    // A row gives an item's number and name, then its stored text or a directive: requests for 175
    // fail, and 209 makes the driver answer 3.
    root.write("/dev/nve0",
               "2 SN \"XYZ\"\n"
               "175 FAC11 @fail\n"
               "209 BSN \"board\" @answer=3\n");
    testing::recordNvRequests(root);
  }

  std::vector<NvRequest> requests() const { return testing::nvRequests(root); }

  TempDeviceRoot root;
  LogCapture log;
};

TEST_F(NvAccess, WriteSendsTheRecordWithOnlyItsFieldsSet) {
  const unsigned char byte = 0x5a;
  const int descriptors = testing::openDescriptorCount();
  EXPECT_EQ(0, velmOperaNVWR(0, 208, "LOGCTL", 1, const_cast<unsigned char*>(&byte)));
  EXPECT_EQ(descriptors, testing::openDescriptorCount());
  const std::vector<NvRequest> sent = requests();
  ASSERT_EQ(1u, sent.size());
  // Operation 0, number, "LOGCTL" and two zero bytes, valid size 0, one data byte, 103 zeros.
  EXPECT_EQ(expectedNvRequest(0, 208, "LOGCTL", 0, "\x5a").bytes, sent[0].bytes);
  EXPECT_EQ(std::vector<LogLine>{kOk}, log.lines());
  // Byte 0x5a is the letter Z, so the write leaves a row for item 208 in the node.
  EXPECT_NE(std::string::npos, root.read("/dev/nve0").find("208 LOGCTL \"Z\"\n"));
}

TEST_F(NvAccess, ReadSendsAZeroedDataFieldAndASevenCharacterNameFillsItsField) {
  char buffer[4] = {};
  // Item 101 is not in the node, so the read returns 1, but its request has been recorded and the
  // layout can still be checked.
  EXPECT_EQ(1, velmOperaNVWR(1, 101, "USBPORT", 4, buffer));
  const std::vector<NvRequest> sent = requests();
  ASSERT_EQ(1u, sent.size());
  EXPECT_EQ(expectedNvRequest(1, 101, "USBPORT", 0, "").bytes, sent[0].bytes);
  // Seven characters and their NUL take up the 8 bytes; the explicit count keeps that NUL in the
  // expected string.
  EXPECT_EQ(std::string("USBPORT\0", 8), sent[0].nameField());
}

TEST_F(NvAccess, AOneByteReadWritesExactlyOneByteOfTheBuffer) {
  unsigned char buffer[8];
  memset(buffer, 0xaa, sizeof buffer);
  // The item holds XYZ, but the byte count limits the copy: with 1, only X arrives.
  EXPECT_EQ(0, velmOperaNVWR(1, 2, "SN", 1, buffer));
  EXPECT_EQ('X', buffer[0]);
  for (size_t i = 1; i < sizeof buffer; ++i) EXPECT_EQ(0xaa, buffer[i]) << i;
  EXPECT_EQ(std::vector<LogLine>{kOk}, log.lines());
}

TEST_F(NvAccess, AFailedReadLeavesTheBufferAsItWas) {
  for (const int number : {175, 3}) {  // a failing item, an absent one
    log.clear();
    unsigned char buffer[104];
    memset(buffer, 0xaa, sizeof buffer);
    EXPECT_EQ(1, velmOperaNVWR(1, number, number == 175 ? "FAC11" : "NONE", 104, buffer));
    for (unsigned char byte : buffer) ASSERT_EQ(0xaa, byte);
    EXPECT_EQ(std::vector<LogLine>{kIoctlError}, log.lines());
  }
  // The last request is the one for the absent item 3. The driver's -1 reaches the caller as 1.
  EXPECT_EQ(-1, requests().back().result);
}

TEST_F(NvAccess, APositiveAnswerIsSuccessAndTheBytesAreCopied) {
  // One byte longer than the count passed and zeroed, so the text would be terminated even after a
  // full copy of 32 bytes.
  char buffer[33] = {};
  EXPECT_EQ(0, velmOperaNVWR(1, 209, "BSN", 32, buffer));
  EXPECT_STREQ("board", buffer);
  EXPECT_EQ(3, requests()[0].result);
  EXPECT_EQ(std::vector<LogLine>{kOk}, log.lines());
}

TEST_F(NvAccess, AnotherOperationIsSentUnchangedWithNothingCopied) {
  unsigned char buffer[4] = {1, 2, 3, 4};
  // Operation 7 is neither refused nor mapped to another. It reaches the driver with a zeroed data
  // field, so the caller's 1 to 4 do not enter the record.
  EXPECT_EQ(1, velmOperaNVWR(7, 2, "SN", 4, buffer));
  ASSERT_EQ(1u, requests().size());
  EXPECT_EQ(expectedNvRequest(7, 2, "SN", 0, "").bytes, requests()[0].bytes);
  EXPECT_EQ((std::vector<unsigned char>{1, 2, 3, 4}), std::vector<unsigned char>(buffer, buffer + 4));
  EXPECT_EQ(std::vector<LogLine>{kIoctlError}, log.lines());
}

TEST(NvAccessDevice, AbsentDeviceFailsWithTheOpenResult) {
  TempDeviceRoot root;
  LogCapture log;
  char buffer[16] = "unchanged";
  const int descriptors = testing::openDescriptorCount();
  EXPECT_EQ(1, velmOperaNVWR(1, 2, "SN", 16, buffer));
  EXPECT_EQ(1, velmOperaNVWR(0, 2, "SN", 16, buffer));
  EXPECT_EQ(descriptors, testing::openDescriptorCount());
  EXPECT_STREQ("unchanged", buffer);
  const LogLine openError{6, "OEMINFO", "velmOperaNVWR open nv file error =-1"};
  EXPECT_EQ((std::vector<LogLine>{openError, openError}), log.lines());
}

// A partition node in any wrong form (huge, binary, a folder, a FIFO,
// a link to a device that never runs dry) fails the access at once, with
// the buffer untouched and no descriptor left open.
TEST(NvAccessDevice, ANodeInAWrongFormFailsAtOnce) {
  constexpr off_t kHugeSize = 100 << 20;
  const LogLine openError{6, "OEMINFO", "velmOperaNVWR open nv file error =-1"};
  struct WrongForm {
    const char* name;
    std::function<void(const std::string&)> make;
    // Shows where the failure surfaces: the folder fails at the open, while the other forms fail
    // at the request.
    LogLine logLine;
  };
  const WrongForm forms[] = {
      {"huge",
       [](const std::string& node) {
         std::ofstream{node};
         std::filesystem::resize_file(node, kHugeSize);
       },
       kIoctlError},
      {"binary", [](const std::string& node) { std::ofstream{node} << std::string(4096, '\xff'); },
       kIoctlError},
      {"folder", [](const std::string& node) { std::filesystem::create_directory(node); }, openError},
      {"fifo", [](const std::string& node) { ASSERT_EQ(0, mkfifo(node.c_str(), 0600)); }, kIoctlError},
      {"zero", [](const std::string& node) { std::filesystem::create_symlink("/dev/zero", node); },
       kIoctlError},
  };
  for (const WrongForm& form : forms) {
    SCOPED_TRACE(form.name);
    TempDeviceRoot root;
    // Brings the /dev folder into being under the root, since the calls in make create the node
    // but not its parent.
    root.write("/dev/placeholder", "");
    form.make(root.hostPath("/dev/nve0"));
    const int descriptors = testing::openDescriptorCount();
    for (const int operation : {0, 1}) {
      // A fresh capture for each operation, so exactly one line is expected each time.
      LogCapture log;
      char buffer[16] = "unchanged";
      EXPECT_NE(0, velmOperaNVWR(operation, 2, "SN", 16, buffer));
      EXPECT_STREQ("unchanged", buffer);
      EXPECT_EQ(std::vector<LogLine>{form.logLine}, log.lines());
    }
    EXPECT_EQ(descriptors, testing::openDescriptorCount());
  }
}

struct RefusedCase {
  const char* name;
  const char* itemName;
  int byteCount;
  bool withBuffer;
  const char* logLine;
};

// Test names and failure messages show the case's name, not its bytes.
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

// Inherits the prepared node, in which item 2 exists, so a refusal comes from the arguments and
// not from a missing device or item.
class NvAccessRefusal : public NvAccess, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(NvAccessRefusal, RefusesBeforeTheDeviceOpensAndTouchesNoByte) {
  const RefusedCase& c = GetParam();
  for (const int operation : {0, 1}) {
    log.clear();
    // More than the largest count tried, 105, so a read that wrongly went through would change
    // marks inside the array and not memory behind it.
    unsigned char buffer[128];
    memset(buffer, 0xaa, sizeof buffer);
    EXPECT_EQ(1, velmOperaNVWR(operation, 2, c.itemName, c.byteCount, c.withBuffer ? buffer : nullptr));
    for (unsigned char byte : buffer) ASSERT_EQ(0xaa, byte);
    EXPECT_EQ((std::vector<LogLine>{{6, "OEMINFO", c.logLine}}), log.lines());
  }
  EXPECT_TRUE(requests().empty()) << "nothing may reach the driver";
}

// The cases lie just outside the limits: 8 characters leave no room for a NUL in the name field,
// 105 is one more than the data field holds, and a null buffer is refused with a count of 1.
INSTANTIATE_TEST_SUITE_P(
    OutsideTheRecord, NvAccessRefusal,
    ::testing::Values(
        RefusedCase{"name_of_8", "SERIALNO", 1, true,
                    "velmOperaNVWR refused: item name longer than 7 characters"},
        RefusedCase{"no_name", nullptr, 1, true, "velmOperaNVWR refused: no item name"},
        RefusedCase{"count_105", "SN", 105, true, "velmOperaNVWR refused: byte count 105 outside 0..104"},
        RefusedCase{"count_negative", "SN", -1, true, "velmOperaNVWR refused: byte count -1 outside 0..104"},
        RefusedCase{"no_buffer", "SN", 1, false, "velmOperaNVWR refused: no buffer for 1 bytes"}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

TEST_F(NvAccess, TheRecordsLimitsThemselvesAreAccepted) {
  unsigned char buffer[104];
  memset(buffer, 'b', sizeof buffer);
  // Item 176 lies next to the failing 175 and takes a write normally. The data fills the field to
  // its last byte, with no terminator.
  EXPECT_EQ(0, velmOperaNVWR(0, 175 + 1, "FAC12", 104, buffer));
  // Null is accepted because a count of 0 leaves nothing to copy.
  EXPECT_EQ(0, velmOperaNVWR(1, 2, "SN", 0, nullptr));
  const std::vector<NvRequest> sent = requests();
  ASSERT_EQ(2u, sent.size());
  EXPECT_EQ(std::string(104, 'b'), sent[0].data());
  EXPECT_EQ(expectedNvRequest(1, 2, "SN", 0, "").bytes, sent[1].bytes);
}

}  // namespace
}  // namespace orvalex
