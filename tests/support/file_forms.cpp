// SPDX-License-Identifier: Apache-2.0
#include "tests/support/file_forms.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace orvalex::testing {

namespace fs = std::filesystem;

namespace {

constexpr size_t kBinarySize = 4096;
constexpr size_t kStatePrefix = 4096;  // bytes of a regular file that nodeState shows
constexpr size_t kFifoFillChunk = 4096;  // a full FIFO is filled this much at a time first

}  // namespace

const std::vector<Form>& allForms() {
  static const std::vector<Form> forms = {Form::kEmpty, Form::kHuge,     Form::kBinary,    Form::kFolder,
                                          Form::kFifo,  Form::kHeldFifo, Form::kZeroDevice};
  return forms;
}

const std::vector<Form>& writtenFileForms() {
  static const std::vector<Form> forms = [] {
    // A copy, so the shared list of seven stays as it is and only this one gains an eighth form.
    std::vector<Form> written = allForms();
    written.push_back(Form::kFullFifo);
    return written;
  }();
  return forms;
}

const char* nameOf(Form form) {
  switch (form) {
    case Form::kEmpty:
      return "Empty";
    case Form::kHuge:
      return "Huge";
    case Form::kBinary:
      return "Binary";
    case Form::kFolder:
      return "Folder";
    case Form::kFifo:
      return "Fifo";
    case Form::kHeldFifo:
      return "HeldFifo";
    case Form::kZeroDevice:
      return "ZeroDevice";
    case Form::kFullFifo:
      return "FullFifo";
  }
  return "?";
}

std::string formName(const ::testing::TestParamInfo<Form>& info) { return nameOf(info.param); }

const std::string& binaryBytes() {
  static const std::string bytes = [] {
    // The seed is fixed, so runs with the same standard library get the same bytes; how the
    // distribution maps the numbers is left to the library.
    std::mt19937 random(20261222);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string text(kBinarySize, '\0');
    for (char& c : text) c = static_cast<char>(byte(random));
    return text;
  }();
  return bytes;
}

// root is destroyed after this body, so the FIFOs are closed before their folder is removed.
FileForms::~FileForms() {
  for (const int peer : peers_) ::close(peer);
}

void FileForms::plant(const std::string& devicePath) {
  const fs::path path = root.hostPath(devicePath);
  std::error_code ignored;
  // Removes a link itself, not its target, and a folder with its contents; a missing path is no
  // error.
  fs::remove_all(path, ignored);
  fs::create_directories(path.parent_path());
  switch (form()) {
    case Form::kEmpty:
      std::ofstream(path, std::ios::binary).flush();
      break;
    case Form::kHuge:
      std::ofstream(path, std::ios::binary).flush();
      // Extends the empty file to 104857600 bytes without writing them; the gap reads as zeros. A
      // failed ASSERT only leaves plant(), so the caller goes on.
      ASSERT_EQ(0, ::truncate(path.c_str(), kHugeFileSize));
      break;
    case Form::kBinary:
      std::ofstream(path, std::ios::binary) << binaryBytes();
      break;
    case Form::kFolder:
      fs::create_directory(path);
      break;
    case Form::kFifo:
      ASSERT_EQ(0, ::mkfifo(path.c_str(), 0600));
      break;
    case Form::kHeldFifo: {
      ASSERT_EQ(0, ::mkfifo(path.c_str(), 0600));
      // Both ends, so that a reader finds a writer and a writer a reader.
      const int peer = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
      ASSERT_LE(0, peer);
      peers_.push_back(peer);
      break;
    }
    case Form::kZeroDevice:
      fs::create_symlink("/dev/zero", path);
      break;
    case Form::kFullFifo: {
      ASSERT_EQ(0, ::mkfifo(path.c_str(), 0600));
      const int peer = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
      ASSERT_LE(0, peer);
      peers_.push_back(peer);
      // In chunks, then byte by byte, so that not even one byte more fits.
      const std::string zeros(kFifoFillChunk, '\0');
      // A nonblocking write of at most PIPE_BUF bytes (4096 on Linux) goes in whole or fails. With
      // a 64 KiB pipe 16 chunks fit, the 17th fails, and the single bytes then use up any room
      // left.
      for (const size_t size : {zeros.size(), size_t{1}}) {
        while (::write(peer, zeros.data(), size) > 0) {
        }
        ASSERT_EQ(EAGAIN, errno) << "the FIFO is full";
      }
      break;
    }
  }
}

std::string FileForms::nodeState(const std::string& devicePath) const {
  const std::string path = root.hostPath(devicePath);
  struct stat status;
  // lstat, not stat, so the link to /dev/zero is described as a link and its target is not looked
  // at.
  if (::lstat(path.c_str(), &status) != 0) return "missing";
  if (S_ISLNK(status.st_mode)) return "link to " + fs::read_symlink(path).string();
  if (S_ISDIR(status.st_mode)) return "folder";
  if (S_ISFIFO(status.st_mode)) return "fifo";
  if (!S_ISREG(status.st_mode)) return "other";
  std::string prefix(kStatePrefix, '\0');
  std::ifstream in(path, std::ios::binary);
  in.read(prefix.data(), static_cast<std::streamsize>(prefix.size()));
  // Cuts the buffer to what was read: an empty file gives "regular 0: ", a huge one its full size
  // and 4096 zero bytes.
  prefix.resize(static_cast<size_t>(in.gcount()));
  return "regular " + std::to_string(status.st_size) + ": " + prefix;
}

std::string FileForms::headOf(const std::string& devicePath, size_t count) const {
  std::string head(count, '\0');
  std::ifstream in(root.hostPath(devicePath), std::ios::binary);
  in.read(head.data(), static_cast<std::streamsize>(count));
  head.resize(static_cast<size_t>(in.gcount()));
  return head;
}

std::string FileForms::drainHeldFifo() const {
  std::string bytes;
  if (peers_.empty()) return bytes;
  // The peer holds the write end too, so an empty FIFO gives EAGAIN, not end of file, and the loop
  // stops there.
  char chunk[256];
  ssize_t got;
  while ((got = ::read(peers_.back(), chunk, sizeof chunk)) > 0) bytes.append(chunk, static_cast<size_t>(got));
  return bytes;
}

}  // namespace orvalex::testing
