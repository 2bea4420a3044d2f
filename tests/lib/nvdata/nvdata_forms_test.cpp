// SPDX-License-Identifier: Apache-2.0
// The NV partition node and an OEM information record in every form.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/file_forms.h"
#include "nvdata/nv_settings.h"
#include "nvdata/oem_records.h"

namespace orvalex::testing {
namespace {

using Lines = std::vector<LogLine>;

// Plants the forms from allForms, one per test, at the NV node and at OEM record 5, then calls the
// library's reads and writes and compares result, log and node. observe and observeVoid run one
// call, after which lines() is expected to hold the lines of that call alone. nodeState describes
// what stands at a path, so taking it before and after shows whether a refused call changed
// anything.
constexpr char kNvNode[] = "/dev/nve0";

class NvNode : public FileForms {};

// Only an empty regular file is an NV image (one of no items), so only
// there do writes land; every other form fails each request and stays
// as it was.
TEST_P(NvNode, EveryRequestFailsUnlessTheNodeIsAnImage) {
  plant(kNvNode);
  const std::string before = nodeState(kNvNode);
  const bool image = form() == Form::kEmpty;
  // A folder already fails at the open, while the other forms open and then fail the request
  // itself; the two cases log different lines.
  const LogLine failed = form() == Form::kFolder ? tagged("velmOperaNVWR open nv file error =-1")
                                                 : tagged("velmOperaNVWR read or write nv file error");
  const LogLine usbFailed =
      tagged(form() == Form::kFolder ? "nve partion open error\n" : "usbmode ioctl error\n");

  char serial[nvdata::kSerialNumberSize];
  // None of the forms holds an SN item, the empty image included, so this read fails on all of
  // them.
  observeVoid([&] { nvdata::readSerialNumber(serial); });
  EXPECT_STREQ("get sn failed", serial);
  EXPECT_EQ(Lines{failed}, lines()) << describe(lines());

  EXPECT_EQ(0, observe(nvdata::readUsbMode));
  EXPECT_EQ(Lines{usbFailed}, lines()) << describe(lines());

  EXPECT_EQ(-1, observe(nvdata::readLogSwitch));

  const bool switched = observe([] { return nvdata::writeLogSwitch(1); });
  EXPECT_EQ(image, switched);
  const LogLine done = tagged("velmOperaNVWR read or write nv file ok");
  EXPECT_EQ((Lines{tagged("sizeof is:1"), image ? done : failed,
                   tagged(image ? "write nv for log switch succuss" : "write nv for log switch fail")}),
            lines())
      << describe(lines());
  // On the image the write above has added the item, so the read that gave -1 before now gives 1.
  EXPECT_EQ(image ? 1 : -1, observe(nvdata::readLogSwitch)) << "a write reported done is there";

  const bool moded = observe([] { return nvdata::writeUsbMode(3); });
  EXPECT_EQ(image, moded);
  // A successful USB mode write logs nothing, so the image expects an empty list.
  EXPECT_EQ(image ? Lines{} : Lines{usbFailed}, lines()) << describe(lines());
  EXPECT_EQ(image ? 3 : 0, observe(nvdata::readUsbMode));

  char factory[nvdata::kFactoryInfoSize];
  // By now the image holds the log switch and the USB mode but neither factory item, so both reads
  // fail there too.
  observeVoid([&] { nvdata::readFactoryInfo(factory); });
  EXPECT_EQ((Lines{tagged("readNv114\n"), failed, failed, tagged("read nv failed retNv = 1, retNvSec = 1"),
                   tagged("Read Result: faciInfoArray1 = \n")}),
            lines())
      << describe(lines());

  // The image is left out because the two writes above have changed it.
  if (!image) {
    EXPECT_EQ(before, nodeState(kNvNode)) << "a node that is no image is never rewritten";
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, NvNode, ::testing::ValuesIn(allForms()), formName);

constexpr char kRecord[] = "/dev/oeminfo/5";
constexpr char kStaged[] = "/.sim/oeminfo/staged";

bool noneStaged(const TempDeviceRoot& root) {
  std::error_code missing;
  // is_empty returns false and sets the error when the folder cannot be examined, so an absent
  // folder counts as nothing staged. The left side has to run first, since it fills in missing.
  return std::filesystem::is_empty(root.hostPath(kStaged), missing) || missing;
}

class OemRecord : public FileForms {};

TEST_P(OemRecord, ReadsOnlyARegularRecordThatFitsAndIsReplacedByAWrite) {
  plant(kRecord);
  const std::unique_ptr<char[]> record = observe([] { return nvdata::readOemRecord(5); });
  switch (form()) {
    case Form::kEmpty:
      // An empty record is a success with empty text, not a null pointer; the assertion ends the
      // test before a null could reach the string comparison.
      ASSERT_NE(nullptr, record);
      EXPECT_STREQ("", record.get());
      EXPECT_TRUE(lines().empty()) << describe(lines());
      break;
    case Form::kBinary:
      ASSERT_NE(nullptr, record);
      // The text ends at the first zero byte, so the bytes behind it take no part.
      EXPECT_EQ(binaryBytes().substr(0, binaryBytes().find('\0')), record.get());
      break;
    case Form::kHuge:
      EXPECT_EQ(nullptr, record);
      // 100 * 1024 * 1024 = 104857600: the record is refused for the size reported for it.
      EXPECT_EQ(Lines{tagged("total_size is 104857600, buffer_len is too small.")}, lines())
          << describe(lines());
      break;
    default:  // a folder, a FIFO, a link that leads out of the root: no record
      EXPECT_EQ(nullptr, record);
      EXPECT_EQ(Lines{tagged("oeminfo_get_info() fail.2")}, lines()) << describe(lines());
  }

  const std::string before = nodeState(kRecord);
  const bool written = observe([] { return nvdata::writeOemRecord(5, 8, "NEWVALUE"); });
  EXPECT_TRUE(noneStaged(root)) << "a staged record is left behind";
  const Lines intro{tagged("type is ok, type is 5."), tagged("info_len is ok, info_len is 8.")};
  if (form() == Form::kFolder || form() == Form::kZeroDevice) {
    // Nothing is renamed over a folder, nor over a link that leads out.
    EXPECT_FALSE(written);
    Lines expected = intro;
    expected.push_back(tagged("oeminfo_finalize() fail.3"));
    EXPECT_EQ(expected, lines()) << describe(lines());
    EXPECT_EQ(before, nodeState(kRecord));
    return;
  }
  EXPECT_TRUE(written);
  EXPECT_EQ(intro, lines()) << describe(lines());
  // The old node is replaced and not written through: even where a FIFO stood, a regular file of
  // the 8 new bytes is left.
  EXPECT_EQ("regular 8: NEWVALUE", nodeState(kRecord));
}

INSTANTIATE_TEST_SUITE_P(Forms, OemRecord, ::testing::ValuesIn(allForms()), formName);

}  // namespace
}  // namespace orvalex::testing
