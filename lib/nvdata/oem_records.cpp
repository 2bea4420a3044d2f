// SPDX-License-Identifier: Apache-2.0
// OEM information records through liboeminfo: a read is init_device,
// get_info, read; a write is init, program, finalize, then the read again
// and a byte-for-byte comparison.

#define LOG_TAG "OEMINFO"

#include "nvdata/oem_records.h"

#include <log/log.h>
#include <oeminfo.h>
#include <stdlib.h>
#include <string.h>

#include <new>

namespace orvalex::nvdata {

namespace {

struct FreeDeleter {
  void operator()(unsigned char* block) const noexcept { free(block); }
};
using HeapBytes = std::unique_ptr<unsigned char, FreeDeleter>;

}  // namespace

std::unique_ptr<char[]> readOemRecord(int type) noexcept {
  if (oeminfo_init_device() == 0) {
    ALOGE("oeminfo_init_device() fail.1");
    return nullptr;
  }
  int first = 0;
  int size = 0;
  if (oeminfo_get_info(type, &first, &size) == 0) {
    ALOGE("oeminfo_get_info() fail.2");
    return nullptr;
  }
  // Compared unsigned: a negative size is too large as well.
  if (static_cast<unsigned int>(size) > static_cast<unsigned int>(kOemRecordMax)) {
    ALOGE("total_size is %d, buffer_len is too small.", size);
    return nullptr;
  }
  // On the heap rather than the caller's stack: 64 KiB is too much for a
  // thread the VM sized. Zeroed as far as a reader of the text can reach:
  // the record's bytes and the one after them, which ends the text. The
  // rest is never read, and zeroing all 64 KiB at every read would cost
  // more than the read.
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[kOemReadBufferSize]);
  if (buffer == nullptr) {
    ALOGE("malloc fail.");
    return nullptr;
  }
  memset(buffer.get(), 0, static_cast<size_t>(size) + 1);
  if (oeminfo_read(type, buffer.get(), size) == 0) {
    ALOGE("oeminfo_read() fail.3");
    return nullptr;
  }
  return buffer;
}

bool writeOemRecord(int type, int length, const char* text) noexcept {
  // A type outside the area's is refused: written as another type, it would
  // overwrite that record and be reported as done.
  if (type < kOemTypeFirst || type > kOemTypeLast) {
    ALOGE("type is err, type is %d.", type);
    return false;
  }
  ALOGE("type is ok, type is %d.", type);
  if (length <= 0) {
    ALOGE("info_len is err, info_len is %d.", length);
    return false;
  }
  ALOGE("info_len is ok, info_len is %d.", length);

  const size_t size = static_cast<size_t>(length);
  // Both zeroed: the text is copied over the start of the first, and its
  // tail stays zero where the text is shorter than the record.
  const HeapBytes written(static_cast<unsigned char*>(calloc(size, 1)));
  const HeapBytes readBack(static_cast<unsigned char*>(calloc(size, 1)));
  if (written == nullptr || readBack == nullptr) {
    ALOGE("malloc fail.");
    return false;
  }
  memcpy(written.get(), text, strnlen(text, size));

  if (oeminfo_init(type, length) == 0) {
    ALOGE("oeminfo_init() fail.1");
    return false;
  }
  if (oeminfo_program(type, written.get(), length) == 0) {
    ALOGE("oeminfo_program() fail.2");
    return false;
  }
  if (oeminfo_finalize(type) == 0) {
    ALOGE("oeminfo_finalize() fail.3");
    return false;
  }
  if (oeminfo_init_device() == 0) {
    ALOGE("oeminfo_init_device() fail.4");
    return false;
  }
  int first = 0;
  int recordSize = 0;
  if (oeminfo_get_info(type, &first, &recordSize) == 0) {
    ALOGE("oeminfo_get_info() fail.5");
    return false;
  }
  if (recordSize != length) return false;  // reported by the result alone
  if (oeminfo_read(type, readBack.get(), length) == 0) {
    ALOGE("oeminfo_read() fail.6");
    return false;
  }
  if (memcmp(written.get(), readBack.get(), size) != 0) {
    ALOGE("oeminfo write fail. _end.");
    return false;
  }
  return true;
}

}  // namespace orvalex::nvdata
