// SPDX-License-Identifier: Apache-2.0
// The emulated input event device: capability masks and the name as the
// kernel's driver copies them, bounded by the length in the request number,
// and the description's fail directives and malformed forms.

#include "simulator/devices/input_device.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <ostream>
#include <string>
#include <vector>

#include "simulator/devices/request_numbers.h"
#include "tests/simulator/devices/device_call.h"

namespace orvalex {
namespace {

using sim::answerInputRequest;
using testing::callModel;
using testing::DeviceModelCaseTest;
using testing::DeviceModelTest;
using testing::DeviceReply;
using testing::kGuardBytes;
using testing::unwritten;

// The library's three requests, as the target's numbers.
constexpr unsigned long kKeyMask96 = 0x80604521UL;
// The length is part of the number, in bits 16 to 29: 0x0008 here and 0x0028, or 40, in the name
// request. _IOC_SIZE takes it out again.
constexpr unsigned long kAxisMask8 = 0x80084523UL;
constexpr unsigned long kName40 = 0x80284506UL;

const std::string kNode = "/dev/input/event0";

// Bits 0 1 7 8 330 767 of the key mask and 0 1 48 53 54 63 of the axis
// mask, as the kernel lays them out.
const std::string kSpreadBits =
    "key 330\n"
    "key 0 1 7   # low bits\n"
    "\tkey 8 767 330\n"
    "abs 0 1 48 53 54 63\n";
// Bit n is in byte n / 8 with the value 1 << (n % 8). Bits 0, 1 and 7 make 0x83 and bit 8 makes
// 0x01 in the next byte; 330 is 41 * 8 + 2, so byte 41 holds 0x04; 767 is the top bit of byte 95.
const std::string kSpreadKeyMask = [] {
  std::string mask(96, '\0');
  mask[0] = '\x83';
  mask[1] = '\x01';
  mask[41] = '\x04';
  mask[95] = '\x80';
  return mask;
}();
// Bits 48, 53 and 54 share byte 6 as 0x01 + 0x20 + 0x40 = 0x61, and 63 is the top bit of byte 7.
// The count is given because the literal holds NULs.
const std::string kSpreadAxisMask("\x03\0\0\0\0\0\x61\x80", 8);

// 16 characters, so a request for 16 bytes takes the name without its NUL and one for 17 takes
// both.
const std::string kTouchName = "Velmor QX4 touch";
const std::string kTouchNameCopied = kTouchName + '\0';

// Each test writes a description and then queries it through callModel. The base class gives the
// fresh root and checks after the test that no descriptor was left open.
class InputDevice : public DeviceModelTest {
 protected:
  void describe(const std::string& text) { root_.write(kNode, text); }

  // The buffer is sized from the request number itself, so the model's limit and the start of the
  // guard bytes are the same place.
  DeviceReply ask(unsigned long request) {
    return callModel(answerInputRequest, root_.hostPath(kNode), request, _IOC_SIZE(request));
  }

  // The request failed with `error` and wrote nothing.
  void expectRefused(unsigned long request, int error) {
    const DeviceReply reply = ask(request);
    EXPECT_EQ(-1, reply.result) << std::hex << "request 0x" << request;
    EXPECT_EQ(error, reply.error) << strerror(reply.error) << std::hex << " request 0x" << request;
    // Compares the whole buffer, guard included, so a refused request that had already copied
    // something is caught.
    EXPECT_EQ(unwritten(_IOC_SIZE(request) + kGuardBytes), reply.buffer) << "nothing written";
  }

  // The request copied `bytes` and returned their count.
  void expectCopied(unsigned long request, const std::string& bytes) {
    const DeviceReply reply = ask(request);
    EXPECT_EQ(static_cast<int>(bytes.size()), reply.result) << strerror(reply.error);
    // What lies between the copied bytes and the request's length must stay untouched too. For the
    // touch name and a length of 40 that is 17 bytes of name and 40 + 16 - 17 = 39 bytes of
    // filler.
    EXPECT_EQ(bytes + unwritten(_IOC_SIZE(request) + kGuardBytes - bytes.size()), reply.buffer);
  }
};

TEST_F(InputDevice, MasksHoldTheListedBitsBitForBit) {
  // The bits come from several lines, and 330 is listed twice: lines add to the mask, and a repeat
  // changes nothing.
  describe("# a device\n\n" + kSpreadBits);
  expectCopied(kKeyMask96, kSpreadKeyMask);
  expectCopied(kAxisMask8, kSpreadAxisMask);
}

// Empty masks are an answer, not an error: the full 96 and 8 bytes are copied. A missing name is
// different and fails with ENOENT.
TEST_F(InputDevice, ADescriptionWithNoBitsHasZeroMasks) {
  describe("name " + kTouchName + "\n");
  expectCopied(kKeyMask96, std::string(96, '\0'));
  expectCopied(kAxisMask8, std::string(8, '\0'));
}

struct LengthCase {
  const char* name;
  unsigned long request;
  // Its size is also the result the request must return.
  std::string copied;
};

// Found by GoogleTest through the argument's type. It puts the short name into messages in place
// of the raw bytes.
void PrintTo(const LengthCase& c, std::ostream* os) { *os << c.name; }

// Has the device root and descriptor check of the other tests, but not the helpers of InputDevice,
// so the test below calls callModel directly.
class InputDeviceLength : public DeviceModelCaseTest<LengthCase> {};

// The kernel copies the smaller of the request's length and what it has,
// and writes nothing past the length.
TEST_P(InputDeviceLength, CopiesNoMoreThanTheRequestsLength) {
  // One description serves every row, so the rows differ just in the request and the part of the
  // answer that fits.
  root_.write(kNode, "name " + kTouchName + "\n" + kSpreadBits);
  const DeviceReply reply =
      callModel(answerInputRequest, root_.hostPath(kNode), GetParam().request, _IOC_SIZE(GetParam().request));
  const std::string& copied = GetParam().copied;
  EXPECT_EQ(static_cast<int>(copied.size()), reply.result) << strerror(reply.error);
  EXPECT_EQ(copied + unwritten(_IOC_SIZE(GetParam().request) + kGuardBytes - copied.size()), reply.buffer);
}

// The rows sit around the edges. Length 42 ends with the byte that holds bit 330; 95 loses the
// byte with bit 767; 97 still copies 96. A length of 0 succeeds with nothing copied. 0x3fff is the
// largest length the 14-bit field can hold, and the result is then what the device has, not what
// was asked for.
INSTANTIATE_TEST_SUITE_P(
    Lengths, InputDeviceLength,
    ::testing::Values(LengthCase{"key_0", EVIOCGBIT(EV_KEY, 0), ""},
                      LengthCase{"key_1", EVIOCGBIT(EV_KEY, 1), kSpreadKeyMask.substr(0, 1)},
                      LengthCase{"key_42", EVIOCGBIT(EV_KEY, 42), kSpreadKeyMask.substr(0, 42)},
                      LengthCase{"key_95", EVIOCGBIT(EV_KEY, 95), kSpreadKeyMask.substr(0, 95)},
                      LengthCase{"key_97", EVIOCGBIT(EV_KEY, 97), kSpreadKeyMask},
                      LengthCase{"key_largest", EVIOCGBIT(EV_KEY, 0x3fff), kSpreadKeyMask},
                      LengthCase{"abs_0", EVIOCGBIT(EV_ABS, 0), ""},
                      LengthCase{"abs_7", EVIOCGBIT(EV_ABS, 7), kSpreadAxisMask.substr(0, 7)},
                      LengthCase{"abs_9", EVIOCGBIT(EV_ABS, 9), kSpreadAxisMask},
                      LengthCase{"abs_96", EVIOCGBIT(EV_ABS, 96), kSpreadAxisMask},
                      LengthCase{"name_0", EVIOCGNAME(0), ""}, LengthCase{"name_1", EVIOCGNAME(1), "V"},
                      LengthCase{"name_16", EVIOCGNAME(16), kTouchName},
                      LengthCase{"name_17", EVIOCGNAME(17), kTouchNameCopied},
                      LengthCase{"name_largest", EVIOCGNAME(0x3fff), kTouchNameCopied}),
    [](const ::testing::TestParamInfo<LengthCase>& info) { return std::string(info.param.name); });

struct NameCase {
  const char* name;
  // Without its newline, which the test adds.
  std::string line;
  std::string copied;  // by EVIOCGNAME(40)
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class InputDeviceName : public DeviceModelCaseTest<NameCase> {};

TEST_P(InputDeviceName, IsCopiedWithItsNulWhenItFitsInForty) {
  // The name line stands between two others, so its end must be found at the newline, and neither
  // neighbour may leak into the name.
  root_.write(kNode, "key 330\n" + GetParam().line + "\nabs 0\n");
  const DeviceReply reply = callModel(answerInputRequest, root_.hostPath(kNode), kName40, 40);
  const std::string& copied = GetParam().copied;
  // The count includes the NUL when it fits: 39 characters return 40, and 40 characters also
  // return 40 but with no NUL.
  EXPECT_EQ(static_cast<int>(copied.size()), reply.result) << strerror(reply.error);
  EXPECT_EQ(copied + unwritten(40 + kGuardBytes - copied.size()), reply.buffer);
}

// 62 different characters, so a name cut at the wrong place cannot look right.
const std::string kLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// Blanks around the name are dropped, a carriage return included, but those inside it stay. A '#'
// in a name starts no comment, unlike on a key line. A name line with nothing after the keyword
// still gives a name, the lone NUL. From 40 characters on, the first 40 are copied and the NUL is
// lost without an error.
INSTANTIATE_TEST_SUITE_P(
    Names, InputDeviceName,
    ::testing::Values(NameCase{"plain", "name " + kTouchName, kTouchNameCopied},
                      NameCase{"blanks_around_dropped", "name \t " + kTouchName + " \t\r", kTouchNameCopied},
                      NameCase{"inner_blanks_and_hash_kept", "name QX4  #2\ttouch",
                               std::string("QX4  #2\ttouch\0", 14)},
                      NameCase{"empty", "name", std::string(1, '\0')},
                      NameCase{"only_blanks", "name \t ", std::string(1, '\0')},
                      NameCase{"bytes_39", "name " + kLetters.substr(0, 39), kLetters.substr(0, 39) + '\0'},
                      NameCase{"bytes_40_no_nul", "name " + kLetters.substr(0, 40), kLetters.substr(0, 40)},
                      NameCase{"bytes_41_cut", "name " + kLetters.substr(0, 41), kLetters.substr(0, 40)},
                      NameCase{"bytes_62_cut", "name " + kLetters, kLetters.substr(0, 40)}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

// The refusal concerns the name alone: the same description still answers both masks.
TEST_F(InputDevice, ADeviceWithNoNameLineHasNoName) {
  describe(kSpreadBits);
  expectRefused(kName40, ENOENT);
  expectCopied(kKeyMask96, kSpreadKeyMask);
  expectCopied(kAxisMask8, kSpreadAxisMask);
}

TEST_F(InputDevice, FailDirectivesFailTheirQueriesOnly) {
  struct Case {
    std::string lines;
    // Which of the three queries must fail with EIO; the others must answer in full.
    bool key, abs, name;
  };
  // One line may name several queries, several lines add up, and a repeated word is accepted. A
  // comment may follow the words.
  const std::vector<Case> cases = {
      {"fail key", true, false, false},
      {"fail abs", false, true, false},
      {"fail name", false, false, true},
      {"fail name abs key", true, true, true},
      {"fail name   # the name query\nfail key", true, false, true},
      {"fail abs abs", false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    // The name and the bits are all present, so an EIO comes from the fail line and not from
    // something the description lacks.
    describe("name " + kTouchName + "\n" + c.lines + "\n" + kSpreadBits);
    if (c.key) {
      expectRefused(kKeyMask96, EIO);
    } else {
      expectCopied(kKeyMask96, kSpreadKeyMask);
    }
    if (c.abs) {
      expectRefused(kAxisMask8, EIO);
    } else {
      expectCopied(kAxisMask8, kSpreadAxisMask);
    }
    if (c.name) {
      expectRefused(kName40, EIO);
    } else {
      expectCopied(kName40, kTouchNameCopied);
    }
  }
}

TEST_F(InputDevice, ADescriptionThatDoesNotParseFailsEveryQueryWithEBADMSG) {
  // Each row has one fault. The two numbers past the masks are the first that do not fit: bits run
  // to 767 in 96 bytes and to 63 in 8 bytes. The last row is sound up to its final line, so the
  // whole text must be parsed before any query is answered.
  const std::vector<std::string> descriptions = {
      "keys 330\n",                                  // unknown directive
      "Name touch\n",                                // directives are lower case
      "key\n",                                       // no bit
      "abs   # none\n",                              // no bit before the comment
      "key 768\n",                                   // past the key mask
      "abs 64\n",                                    // past the axis mask
      "key 4294967626\n",                            // 2^32 + 330: must not wrap to 330
      "key -1\n",                                    // bit numbers are decimal digits only
      "key +1\n",                                    // a sign
      "key 0x14a\n",                                 // hex
      "abs 1.5\n",                                   // a fraction
      "key 3 x\n",                                   // one bad word spoils the line
      "fail\n",                                      // no query
      "fail ioctl\n",                                // not a query of this device
      "fail key,abs\n",                              // queries are blank-separated
      "name one\nname two\n",                        // a second name
      std::string("name Vel\0mor\n", 13),            // a NUL in the name
      "name " + kTouchName + "\nkey 330\n#ok\n!\n",  // a stray line after good ones
  };
  for (const std::string& text : descriptions) {
    // Prints the text with its newlines and NUL escaped, so a failing row can be told from the
    // others.
    SCOPED_TRACE(::testing::PrintToString(text));
    describe(text);
    // All three queries fail whichever line is at fault: a bad abs line also refuses the key mask
    // and the name.
    expectRefused(kKeyMask96, EBADMSG);
    expectRefused(kAxisMask8, EBADMSG);
    expectRefused(kName40, EBADMSG);
  }
}

// No description is written, so the file does not exist. The reply then comes from callModel,
// which never reaches the model.
TEST_F(InputDevice, AMissingNodeFailsWithENOENT) {
  expectRefused(kKeyMask96, ENOENT);
  expectRefused(kAxisMask8, ENOENT);
  expectRefused(kName40, ENOENT);
}

TEST_F(InputDevice, OtherRequestsFailWithENOTTYWhateverTheNodeHolds) {
  // Each number differs from the known three in at least one part: direction, type or number.
  // EVIOCGPHYS(40) is the closest, with the direction, type and length of the name request and
  // another number.
  const std::vector<unsigned long> requests = {
      EVIOCGBIT(0, 4),                             // the event types
      EVIOCGBIT(EV_REL, 8),                        // relative axes
      EVIOCGBIT(EV_SW, 8),                         // switches
      _IOC(_IOC_WRITE, 'E', 0x21, 96),             // the key mask's number, written to
      _IOC(_IOC_READ | _IOC_WRITE, 'E', 0x23, 8),  // the axis mask's, both ways
      _IOC(_IOC_READ, 'F', 0x21, 96),              // another type
      EVIOCGPHYS(40),                              // the physical path
      EVIOCGID,                                    // the device id
      0x80046D01UL,                                // the camera's request
      0xC07C4D19UL,                                // the NV driver's request
      0,
  };
  // A good description, one that does not parse and raw bytes. ENOTTY for the last two, where a
  // known request gives EBADMSG, means that the request number is checked before the text is
  // parsed.
  const std::vector<std::string> nodes = {"name " + kTouchName + "\n" + kSpreadBits, "bogus\n",
                                          std::string("\0\xff\nname\0", 8)};
  for (const unsigned long request : requests) {
    for (const std::string& node : nodes) {
      describe(node);
      expectRefused(request, ENOTTY);
    }
  }
}

// The same node is rewritten between the calls, so anything kept from an earlier description would
// show.
TEST_F(InputDevice, ReadsTheNodeAfreshOnEveryCall) {
  describe("name first\nkey 1\n");
  expectCopied(kName40, std::string("first\0", 6));
  describe("name second\nkey 1\nfail key\n");
  // The new name is copied although the same text fails the key query.
  expectCopied(kName40, std::string("second\0", 7));
  expectRefused(kKeyMask96, EIO);
  describe("name second\nkey 2\n");
  // Bit 2 alone, 1 << 2 = 0x04: neither the earlier bit 1 nor the earlier fail line may linger.
  expectCopied(kKeyMask96, "\x04" + std::string(95, '\0'));
}

TEST_F(InputDevice, TakesTheLow32BitsOfTheRequestNumberAsTheKernelDoes) {
  describe("name " + kTouchName + "\n" + kSpreadBits);
  // An int holding the number, widened on its way to the 64-bit host's
  // unsigned long, arrives sign-extended; on the target nothing changes.
  const auto widened = [](unsigned long request) {
    // Turns 0x80284506 into 0xffffffff80284506 where long has 64 bits, because the number's top
    // bit is set. Comparing the full value would then miss every request. _IOC_SIZE masks the
    // upper bits away, so the buffer still gets 40 bytes.
    return static_cast<unsigned long>(static_cast<long>(static_cast<int32_t>(request)));
  };
  expectCopied(widened(kName40), kTouchNameCopied);
  expectCopied(widened(kKeyMask96), kSpreadKeyMask);
}

// Calls the model directly, since callModel always passes a real buffer.
TEST_F(InputDevice, ANullBufferFailsWithEFAULTUnlessNothingIsCopied) {
  describe("name " + kTouchName + "\n");
  // Cleared first so that an error left from before cannot pass for the model's own.
  errno = 0;
  EXPECT_EQ(-1, answerInputRequest(root_.read(kNode), kName40, nullptr));
  EXPECT_EQ(EFAULT, errno);
  // With a length of 0 there is nothing to copy, so the null pointer is no error and the result is
  // 0.
  EXPECT_EQ(0, answerInputRequest(root_.read(kNode), EVIOCGNAME(0), nullptr));
}

}  // namespace
}  // namespace orvalex
