// SPDX-License-Identifier: Apache-2.0
// Streams through the device seam open as fopen opens them, and descriptors
// as openPath opens them, but never wait in the open, nor on a FIFO: a FIFO
// in place of a kernel file must not hang a method.

#include "device/stream_open.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "device/device_seam.h"
#include "device/handles.h"
#include "host/file/host_file.h"
#include "tests/support/test_support.h"

namespace orvalex {
namespace {

using testing::TempDeviceRoot;

// Opens regular files, FIFOs and a link to a device beneath a temporary root, through openStream
// and openPathWithoutWaiting, and checks what can be read, what can be written and which errno is
// left. On regular files the modes must act as those of fopen. On a FIFO, a missing or silent peer
// must give a result at once, so a regression here shows as a hanging test and not as a failed
// check. The FIFO tests first write a placeholder to create the folder, then make the FIFO and,
// where one is needed, open the peer before the call under test.
std::string readAll(FILE* stream) {
  std::string text;
  char chunk[64];
  // A count of zero ends the loop at the end of the data and on an error alike, so callers that
  // care must look at errno or the stream.
  size_t count;
  while ((count = fread(chunk, 1, sizeof chunk, stream)) > 0) text.append(chunk, count);
  return text;
}

TEST(StreamOpen, ModesActAsFopensOnRegularFiles) {
  TempDeviceRoot root;
  root.write("/sys/switch", "old text\n");
  {
    // The block limits the stream's life: closing it flushes buffered text, and without that the
    // root.read after a writing block could still see the old contents.
    const device::UniqueFile file(device::openStream("/sys/switch", "r"));
    ASSERT_TRUE(file != nullptr);
    EXPECT_EQ("old text\n", readAll(file.get()));
    EXPECT_EQ(EOF, fputs("x", file.get())) << "read-only";
  }
  {
    const device::UniqueFile file(device::openStream("/sys/switch", "w"));
    ASSERT_TRUE(file != nullptr);
    fputs("new", file.get());
  }
  EXPECT_EQ("new", root.read("/sys/switch")) << "w truncates";
  {
    const device::UniqueFile file(device::openStream("/sys/switch", "a"));
    ASSERT_TRUE(file != nullptr);
    fputs("+more", file.get());
  }
  EXPECT_EQ("new+more", root.read("/sys/switch"));
  {
    // Writing starts at offset 0 and replaces one byte, so "new+more" becomes "New+more".
    const device::UniqueFile file(device::openStream("/sys/switch", "r+"));
    ASSERT_TRUE(file != nullptr);
    fputs("N", file.get());
  }
  EXPECT_EQ("New+more", root.read("/sys/switch")) << "r+ neither truncates nor appends";
  {
    const device::UniqueFile file(device::openStream("/sys/created", "we"));
    ASSERT_TRUE(file != nullptr);
  }
  EXPECT_EQ("", root.read("/sys/created"));

  // A mode must begin with r, w or a. "+r" holds valid letters in the wrong order and is refused
  // like the others.
  for (const char* mode : {"", "x", "+r"}) {
    errno = 0;
    const device::UniqueFile file(device::openStream("/sys/switch", mode));
    EXPECT_FALSE(file != nullptr) << mode;
    EXPECT_EQ(EINVAL, errno) << mode;
  }
  errno = 0;
  const device::UniqueFile missing(device::openStream("/proc/missing", "r"));
  EXPECT_FALSE(missing != nullptr);
  EXPECT_EQ(ENOENT, errno);
}

TEST(StreamOpen, AFifoWithoutItsPeerNeverBlocksTheOpen) {
  TempDeviceRoot root;
  root.write("/proc/placeholder", "");
  const std::string fifo = root.hostPath("/proc/app_info");
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));

  // A read open that does not wait succeeds with no writer, and a read then returns zero bytes,
  // which the stream takes as end of file.
  const device::UniqueFile reader(device::openStream("/proc/app_info", "r"));
  ASSERT_TRUE(reader != nullptr) << "no writer: opens, and reads as empty";
  EXPECT_EQ("", readAll(reader.get()));

  errno = 0;
  // A write open that does not wait needs a reader to be present. The stream above is that reader,
  // so it must stay open until here.
  const device::UniqueFile writer(device::openStream("/proc/app_info", "w"));
  EXPECT_TRUE(writer != nullptr) << "the reader above is there";
}

TEST(StreamOpen, AFifoThatAPeerHoldsAndLeavesSilentNeverBlocksARead) {
  TempDeviceRoot root;
  root.write("/proc/placeholder", "");
  const std::string fifo = root.hostPath("/proc/app_info");
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  // The peer holds a write end, so an empty FIFO is "nothing yet" (EAGAIN) and not end of file as
  // in the test before.
  const android::base::unique_fd peer(::open(fifo.c_str(), O_RDWR | O_NONBLOCK));
  ASSERT_TRUE(peer.ok());

  const device::UniqueFile reader(device::openStream("/proc/app_info", "r"));
  ASSERT_TRUE(reader != nullptr);
  char line[16];
  errno = 0;
  EXPECT_EQ(nullptr, fgets(line, sizeof line, reader.get())) << "nothing to read: no wait";
  EXPECT_EQ(EAGAIN, errno);

  ASSERT_EQ(3, ::write(peer.get(), "ON\n", 3));
  // The failed read set the stream's error indicator, which stays set until cleared.
  clearerr(reader.get());
  ASSERT_NE(nullptr, fgets(line, sizeof line, reader.get())) << "what the peer sent is read";
  EXPECT_STREQ("ON\n", line);
}

TEST(StreamOpen, AFifoWithNoReaderFailsAWriteOpen) {
  TempDeviceRoot root;
  root.write("/proc/sys/kernel/placeholder", "");
  // Nobody opens this FIFO for reading, and POSIX then has a write open that does not wait fail
  // with ENXIO.
  ASSERT_EQ(0, mkfifo(root.hostPath("/proc/sys/kernel/printk").c_str(), 0600));
  errno = 0;
  const device::UniqueFile writer(device::openStream("/proc/sys/kernel/printk", "w"));
  EXPECT_FALSE(writer != nullptr);
  EXPECT_EQ(ENXIO, errno);
}

TEST(PathOpen, AFifoThatAPeerHoldsFullFailsAWriteAtOnce) {
  TempDeviceRoot root;
  root.write("/sys/touch_screen/placeholder", "");
  const std::string fifo = root.hostPath("/sys/touch_screen/update_firmware");
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  const android::base::unique_fd peer(::open(fifo.c_str(), O_RDWR | O_NONBLOCK));
  ASSERT_TRUE(peer.ok());
  const char byte = '2';
  // Single bytes fill the FIFO to the last place, so that not even the one-byte write below can
  // fit. The peer does not wait either, so the loop ends with -1 once it is full.
  while (::write(peer.get(), &byte, 1) == 1) {
  }
  ASSERT_EQ(EAGAIN, errno) << "full";

  const device::UniqueFd control(device::openPathWithoutWaiting("/sys/touch_screen/update_firmware", O_RDWR));
  ASSERT_TRUE(control.ok());
  errno = 0;
  EXPECT_EQ(-1, ::write(control.get(), &byte, 1)) << "no room now: no wait";
  EXPECT_EQ(EAGAIN, errno);

  char drained[4096];
  // The peer keeps a write end open itself, so the loop ends on EAGAIN when the FIFO is empty, not
  // on end of file.
  while (::read(peer.get(), drained, sizeof drained) > 0) {
  }
  EXPECT_EQ(1, ::write(control.get(), &byte, 1)) << "room again: the byte goes";
}

TEST(PathOpen, FilesAndDevicesWaitAsThroughOpenPath) {
  TempDeviceRoot root;
  root.write("/proc/sys/kernel/printk", "4\t4\t1\t7\n");
  root.write("/sys/placeholder", "");
  ASSERT_EQ(0, symlink("/dev/null", root.hostPath("/sys/null").c_str()));
  // The loop covers a regular file and a character device reached through a link: neither may keep
  // O_NONBLOCK, and both must honour the O_CLOEXEC that was asked for.
  for (const char* path : {"/proc/sys/kernel/printk", "/sys/null"}) {
    const device::UniqueFd file(device::openPathWithoutWaiting(path, O_RDWR | O_CLOEXEC));
    ASSERT_TRUE(file.ok()) << path;
    const int flags = fcntl(file.get(), F_GETFL);
    EXPECT_EQ(0, flags & O_NONBLOCK) << path;
    EXPECT_NE(0, fcntl(file.get(), F_GETFD) & FD_CLOEXEC) << path;
    EXPECT_EQ(1, ::write(file.get(), "7", 1)) << path;
  }
  // The open did not truncate: the single byte replaced the leading 4 and left the rest.
  EXPECT_EQ("7\t4\t1\t7\n", root.read("/proc/sys/kernel/printk"));

  errno = 0;
  EXPECT_EQ(-1, device::openPathWithoutWaiting("/proc/missing", O_RDWR));
  EXPECT_EQ(ENOENT, errno);
}

}  // namespace
}  // namespace orvalex
