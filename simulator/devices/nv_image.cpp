// SPDX-License-Identifier: Apache-2.0
// The NV partition driver of the host build. The NV image is a text file
// of one item per line (nv_image_text.h, docs/handset-formats.md). Items
// are found by number, and the request's name must be the item's. A read
// fills the request's data field with the item's bytes and zeros after
// them; a write stores the whole data field (its trailing zeros dropped,
// since a read gives them back), whatever the request's valid size says,
// and adds the item when the image has none of that number. A write
// rewrites only its item's line; every other line stays as it was. Writers
// hold an flock on the image's folder dev/, write .sim/nve0/image.tmp, sync
// it and rename it over the image, so a writer that dies leaves the old
// image or the new one; readers take no lock. When .sim/nve0/requests
// exists, every request is appended to it as the record's 124 bytes in
// hex, as they reached the driver, and the result. The image is worked on
// at its own path in the root the library opened it in, every step of a
// write beneath that root.
//
// Every request reads the image afresh, through the descriptor the library
// opened, and parses it in one pass. A request costs time in proportion to
// the image's size; a read of a small image costs one read (file_text.h).

#include "simulator/devices/nv_image.h"

#include <android-base/macros.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdint.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "host/file/file_text.h"
#include "host/file/host_file.h"
#include "host/root/host_root.h"
#include "simulator/devices/nv_image_text.h"

namespace orvalex::sim {

namespace {

using nvimage::Item;
using nvimage::Refusal;
using nvimage::Scan;
using nvimage::scanImage;
using nvimage::itemLine;

// The request record as the driver reads it, field by field.
constexpr size_t kRecordSize = 124;
constexpr size_t kOperationOffset = 0;
constexpr size_t kNumberOffset = 4;
constexpr size_t kNameOffset = 8;
constexpr size_t kNameSize = nvimage::kItemNameField;
constexpr size_t kDataOffset = 20;
constexpr size_t kDataSize = nvimage::kItemDataSize;
static_assert(kNameOffset + kNameSize + 4 == kDataOffset && kDataOffset + kDataSize == kRecordSize);

constexpr int32_t kOperationWrite = 0;
constexpr int32_t kOperationRead = 1;


// The image, and the files of the simulated driver that the handset has no
// counterpart of.
constexpr char kImageFolder[] = "/dev";
constexpr const char* kImageName = kNvImagePath + sizeof kImageFolder;  // past "/dev/"
static_assert(std::string_view(kNvImagePath).starts_with(std::string_view(kImageFolder)) &&
              kNvImagePath[sizeof kImageFolder - 1] == '/');
constexpr char kSimFolder[] = "/.sim/nve0";
constexpr char kTemporaryFile[] = "image.tmp";
constexpr const char* kRequestJournal = kNvRequestJournal;

constexpr char kHex[] = "0123456789abcdef";

int32_t load32(const unsigned char* bytes) {
  int32_t value;
  memcpy(&value, bytes, sizeof value);
  return value;
}

// What a request works on: the image as the library opened it, the root
// it was opened in, and whether the request's one look-up found simulator
// files (only then is the journal looked for).
struct Node {
  int fd;
  hostroot::Root& root;
  bool simFiles;
};

// The image at its path now, for a node that a writer replaced since the
// library opened it.
hostfile::FileText currentImage(hostroot::Root& root, int flags, android::base::unique_fd& current) {
  current.reset(root.open(kNvImagePath, flags | O_NONBLOCK | O_CLOEXEC));
  struct stat status;
  if (!current.ok() || ::fstat(current.get(), &status) != 0) throw Refusal{errno};
  hostfile::FileText text = hostfile::readText(current.get(), status);
  if (!text.regular) throw Refusal{ENOTTY};
  return text;
}

void refuseUnread(const hostfile::FileText& text) {
  if (text.error != 0) throw Refusal{text.error};
}

// The item a request names: found by number, with the same name.
Item& requestedItem(Scan& scan, const std::string& name) {
  if (!scan.item || scan.item->name != name) throw Refusal{ENOENT};
  if (scan.item->fails) throw Refusal{EIO};
  return *scan.item;
}

int readItem(Node& node, hostfile::FileText text, unsigned char* record, int32_t number,
             const std::string& name) {
  android::base::unique_fd current;
  if (text.replaced()) text = currentImage(node.root, O_RDONLY, current);
  refuseUnread(text);
  Scan scan = scanImage(text.view(), number);
  const Item& item = requestedItem(scan, name);
  memset(record + kDataOffset, 0, kDataSize);
  memcpy(record + kDataOffset, item.data.data(), item.data.size());
  return item.answer.value_or(0);
}

// Holds the image's folder, locked, for as long as the object lives:
// writers take turns on it.
class WriterLock {
 public:
  explicit WriterLock(hostroot::Root& root) : folder_(root.openFolder(kImageFolder)) {
    if (!folder_.ok()) throw Refusal{errno};
    if (TEMP_FAILURE_RETRY(::flock(folder_.get(), LOCK_EX)) != 0) throw Refusal{errno};
  }
  int folder() const { return folder_.get(); }

 private:
  android::base::unique_fd folder_;
};

int writeItem(Node& node, const unsigned char* record, int32_t number, const std::string& name) {
  // Every step of the write beneath one descriptor of the root: the one
  // the node was opened in, when its path held a link.
  if (!node.root.bind()) throw Refusal{errno};
  const WriterLock lock(node.root);
  // Looked at again under the lock: another writer may have replaced the
  // image since the library opened it.
  int imageFd = node.fd;
  android::base::unique_fd current;
  struct stat status;
  if (::fstat(imageFd, &status) != 0) throw Refusal{errno};
  hostfile::FileText text = hostfile::readText(imageFd, status);
  if (text.replaced()) {
    // Open for writing as well, to empty it once replaced (below), where
    // the image lets itself be.
    try {
      text = currentImage(node.root, O_RDWR, current);
    } catch (const Refusal& refusal) {
      if (refusal.error != EACCES) throw;
      text = currentImage(node.root, O_RDONLY, current);
    }
    imageFd = current.get();
  }
  refuseUnread(text);
  const std::string_view image = text.view();
  Scan scan = scanImage(image, number);
  size_t length = kDataSize;
  while (length > 0 && record[kDataOffset + length - 1] == 0) --length;
  const std::string data(reinterpret_cast<const char*>(record + kDataOffset), length);
  std::string replaced;
  int result = 0;
  if (!scan.item) {
    if (!nvimage::isItemName(name)) throw Refusal{EINVAL};
    Item item;
    item.number = number;
    item.name = name;
    item.data = data;
    replaced.reserve(image.size() + kDataSize * 4);
    replaced.append(image);
    if (!image.empty() && image.back() != '\n') replaced += '\n';
    replaced += itemLine(item);
    replaced += '\n';
  } else {
    Item& item = requestedItem(scan, name);
    item.data = data;
    replaced.reserve(image.size() + kDataSize * 4);
    replaced.append(image.substr(0, scan.lineBegin));
    replaced += itemLine(item);
    replaced.append(image.substr(scan.lineEnd));
    result = item.answer.value_or(0);
  }
  {
    const android::base::unique_fd staging(node.root.openFolder(kSimFolder, true));
    if (!staging.ok() || !hostfile::replaceAt(lock.folder(), kImageName, staging.get(), kTemporaryFile,
                                                 replaced, text.status.st_mode & 07777)) {
      throw Refusal{errno};
    }
  }
  // The image replaced is emptied once no name links it: a descriptor
  // still open on it then reads nothing, looks at the node and reads the
  // new image at its path (file_text.h), as a driver would answer after the
  // write. Emptied whole, in one call, so that a read of it is either the
  // old image or nothing.
  struct stat old;
  if (::fstat(imageFd, &old) == 0 && old.st_nlink == 0) (void)!::ftruncate(imageFd, 0);
  // The folder of the temporary image stays for the next write: a
  // request's look-up asks for its journal, not for folders.
  return result;
}

// Appends the request as received and its result to the request journal,
// when that file exists.
void journal(Node& node, const unsigned char* received, int result) {
  if (!node.simFiles) return;
  const android::base::unique_fd fd(hostroot::openInPlace(node.root, kRequestJournal, O_WRONLY | O_APPEND));
  if (!fd.ok()) return;
  std::string line;
  for (size_t i = 0; i < kRecordSize; ++i) {
    line += kHex[received[i] >> 4];
    line += kHex[received[i] & 0x0f];
  }
  line += ' ' + std::to_string(result) + '\n';
  const ssize_t ignored = ::write(fd.get(), line.data(), line.size());  // one write: lines never interleave
  (void)ignored;
}

std::string requestedName(const unsigned char* record) {
  const char* nameField = reinterpret_cast<const char*>(record + kNameOffset);
  if (memchr(nameField, '\0', kNameSize) == nullptr) throw Refusal{EINVAL};
  return std::string(nameField);
}

// The request's answer; `regular` false, and nothing answered, for a node
// that is no regular file.
int serve(Node& node, unsigned char* record, bool& regular) {
  const int32_t operation = load32(record + kOperationOffset);
  const int32_t number = load32(record + kNumberOffset);
  if (operation == kOperationRead) {
    // A read is answered from what one read of the node gives.
    hostfile::FileText text = hostfile::readText(node.fd);
    regular = text.regular;
    if (!regular) return -1;
    return readItem(node, std::move(text), record, number, requestedName(record));
  }
  struct stat status;
  if (::fstat(node.fd, &status) != 0) throw Refusal{errno};
  regular = S_ISREG(status.st_mode);
  if (!regular) return -1;
  const std::string name = requestedName(record);
  if (operation == kOperationWrite) return writeItem(node, record, number, name);
  throw Refusal{EINVAL};
}

}  // namespace

int answerNvRequest(int fd, hostroot::Root& root, bool simFiles, void* record, bool& emulated) noexcept {
  emulated = true;
  if (record == nullptr) {
    errno = EFAULT;
    return -1;
  }
  unsigned char* bytes = static_cast<unsigned char*>(record);
  unsigned char received[kRecordSize];
  memcpy(received, bytes, sizeof received);
  Node node{fd, root, simFiles};
  int result = -1;
  int error = 0;
  try {
    try {
      result = serve(node, bytes, emulated);
      if (!emulated) return -1;
    } catch (const Refusal& refusal) {
      error = refusal.error != 0 ? refusal.error : EIO;
    }
    journal(node, received, result);
  } catch (...) {
    error = ENOMEM;  // the only other failure: a buffer that could not grow
    result = -1;
  }
  if (result == -1 && error != 0) errno = error;
  return result;
}

}  // namespace orvalex::sim
