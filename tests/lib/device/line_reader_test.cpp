// SPDX-License-Identifier: Apache-2.0
// Line reads through a descriptor take lines as fgets(3) takes them, a
// buffer-full per read, and never wait on a FIFO.

#include "device/line_reader.h"

#include <android-base/unique_fd.h>
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "device/handles.h"
#include "tests/support/test_support.h"

namespace orvalex {
namespace {

using device::LineEnd;
using testing::TempDeviceRoot;

// Every line of `text` (no zero bytes) as reads into a buffer of `size` take them.
std::vector<std::pair<std::string, LineEnd>> linesOf(const std::string& text, size_t size) {
  TempDeviceRoot root;
  root.write("/proc/lines", text);
  const device::UniqueFd fd(device::openForReading("/proc/lines"));
  EXPECT_TRUE(fd.ok());
  device::LineReader reader(fd.get());
  std::vector<std::pair<std::string, LineEnd>> lines;
  // The buffer counts the terminator too, so a size of 4 yields at most three characters a call.
  std::vector<char> buffer(size);
  for (;;) {
    const LineEnd end = reader.readLine(buffer.data(), buffer.size());
    if (end == LineEnd::kNothing) return lines;
    // Building the string from a bare pointer stops at the first zero byte, so this relies on the
    // reader's terminator.
    lines.emplace_back(std::string(buffer.data()), end);
  }
}

TEST(LineReader, TakesLinesAsFgetsDoes) {
  using Lines = std::vector<std::pair<std::string, LineEnd>>;
  EXPECT_EQ((Lines{{"ab\n", LineEnd::kNewline}, {"cd", LineEnd::kEndOfData}}), linesOf("ab\ncd", 64));
  // A newline that ends the data is not followed by an extra empty line: the next call gives
  // kNothing.
  EXPECT_EQ((Lines{{"ab\n", LineEnd::kNewline}, {"\n", LineEnd::kNewline}}), linesOf("ab\n\n", 64));
  // With room for three characters, "abcdef\n" comes as "abc" and "def", both kFull, and the
  // newline is left to form a line of its own.
  EXPECT_EQ((Lines{{"abc", LineEnd::kFull}, {"def", LineEnd::kFull}, {"\n", LineEnd::kNewline}}),
            linesOf("abcdef\n", 4));
  EXPECT_EQ(Lines{}, linesOf("", 64));
  const std::string longLine(5000, 'l');
  EXPECT_EQ((Lines{{longLine + "\n", LineEnd::kNewline}, {"x", LineEnd::kEndOfData}}),
            linesOf(longLine + "\nx", 8192))
      << "a line longer than one read";
}

TEST(LineReader, KeepsZeroBytesInTheLine) {
  TempDeviceRoot root;
  // The explicit length of 5 keeps the bytes after the zero, which a plain literal would lose.
  root.write("/proc/lines", std::string("a\0b\nc", 5));
  const device::UniqueFd fd(device::openForReading("/proc/lines"));
  device::LineReader reader(fd.get());
  char line[16];
  // The filler shows that the zero after the newline was written by the reader and was not there
  // before.
  memset(line, 'z', sizeof line);
  ASSERT_EQ(LineEnd::kNewline, reader.readLine(line, sizeof line));
  EXPECT_EQ(std::string("a\0b\n\0", 5), std::string(line, 5));
}

TEST(LineReader, AFifoThatAPeerHoldsAndLeavesSilentNeverBlocksARead) {
  TempDeviceRoot root;
  root.write("/proc/placeholder", "");
  const std::string fifo = root.hostPath("/proc/app_info");
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  const android::base::unique_fd peer(::open(fifo.c_str(), O_RDWR | O_NONBLOCK));
  ASSERT_TRUE(peer.ok());

  const device::UniqueFd fd(device::openForReading("/proc/app_info"));
  ASSERT_TRUE(fd.ok());
  device::LineReader reader(fd.get());
  char line[16];
  errno = 0;
  EXPECT_EQ(LineEnd::kNothing, reader.readLine(line, sizeof line)) << "nothing to read: no wait";
  EXPECT_EQ(EAGAIN, errno);

  ASSERT_EQ(3, ::write(peer.get(), "ON\n", 3));
  ASSERT_EQ(LineEnd::kNewline, reader.readLine(line, sizeof line)) << "what the peer sent is read";
  EXPECT_STREQ("ON\n", line);

  // Part of a line, and then silence: the line so far is what the read
  // gives, as fgets(3) gives it, and the next read finds nothing at once.
  ASSERT_EQ(3, ::write(peer.get(), "OFF", 3));
  ASSERT_EQ(LineEnd::kEndOfData, reader.readLine(line, sizeof line)) << "the part the peer sent";
  EXPECT_STREQ("OFF", line);
  EXPECT_EQ(LineEnd::kNothing, reader.readLine(line, sizeof line));
  ASSERT_EQ(2, ::write(peer.get(), "1\n", 2));
  ASSERT_EQ(LineEnd::kNewline, reader.readLine(line, sizeof line)) << "the rest, when it comes";
  EXPECT_STREQ("1\n", line);
}

// The bytes a reader takes from `devicePath` until its data ends.
size_t bytesUntilTheEnd(const char* devicePath) {
  const device::UniqueFd fd(device::openForReading(devicePath));
  EXPECT_TRUE(fd.ok());
  device::LineReader reader(fd.get());
  size_t total = 0;
  for (std::string_view piece = reader.take(8192); !piece.empty(); piece = reader.take(8192)) {
    total += piece.size();
  }
  return total;
}

// A device that never ends ends after kEndlessAfter bytes; a regular file,
// however long, is read to its end.
TEST(LineReader, EndsAnEndlessDeviceAndReadsAFileToItsEnd) {
  TempDeviceRoot root;
  root.write("/proc/placeholder", "");
  std::filesystem::create_symlink("/dev/zero", root.hostPath("/proc/zero"));
  const size_t fromZero = bytesUntilTheEnd("/proc/zero");
  EXPECT_GE(fromZero, device::kEndlessAfter);
  EXPECT_LT(fromZero, device::kEndlessAfter + 8192);

  const size_t fileSize = 3 * device::kEndlessAfter + 5;
  {
    const android::base::unique_fd file(
        ::open(root.hostPath("/proc/long").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    ASSERT_TRUE(file.ok());
    ASSERT_EQ(0, ::ftruncate(file.get(), static_cast<off_t>(fileSize - 5)));
    ASSERT_EQ(5, ::pwrite(file.get(), "tail\n", 5, static_cast<off_t>(fileSize - 5)));
  }
  EXPECT_EQ(fileSize, bytesUntilTheEnd("/proc/long"));
}

TEST(LineReader, ADeviceInPlaceOfTheFileReadsWaitingAsUsual) {
  TempDeviceRoot root;
  root.write("/proc/placeholder", "");
  std::filesystem::create_symlink("/dev/null", root.hostPath("/proc/app_info"));
  const device::UniqueFd fd(device::openForReading("/proc/app_info"));
  ASSERT_TRUE(fd.ok());
  // O_NONBLOCK is a status flag read with F_GETFL, while close-on-exec is a descriptor flag and
  // needs F_GETFD.
  EXPECT_EQ(0, fcntl(fd.get(), F_GETFL) & O_NONBLOCK);
  EXPECT_NE(0, fcntl(fd.get(), F_GETFD) & FD_CLOEXEC);
}

}  // namespace
}  // namespace orvalex
