// SPDX-License-Identifier: Apache-2.0
// The AT-port lock. The lock, its state and its stored password belong to
// the AT-lock library; these functions hand it a password and an operation
// code and report its answers. No password byte is ever logged.

#define LOG_TAG "OEMINFO"

#include "modem/at_lock.h"

#include <android-base/macros.h>
#include <atpswdck.h>
#include <errno.h>
#include <fcntl.h>
#include <log/log.h>
#include <string.h>
#include <unistd.h>

#include "device/device_seam.h"
#include "device/handles.h"

// Where the deployment keeps the default password, so that the password
// itself is never part of the library. A build may name another path.
#ifndef ORVALEX_ATLOCK_DEFAULT_PASSWORD_PATH
#define ORVALEX_ATLOCK_DEFAULT_PASSWORD_PATH "/vendor/etc/orvalex/atlock_default_password"
#endif

namespace orvalex::modem {

namespace {

constexpr const char kDefaultPasswordPath[] = ORVALEX_ATLOCK_DEFAULT_PASSWORD_PATH;

// The setting's 16 characters, an optional newline, and one byte more to
// see a longer file.
constexpr size_t kSettingReadSize = kDefaultPasswordLength + 2;

// Stores that the compiler may not drop although the bytes are never read
// again: no password outlives the call in the memory it leaves behind.
void wipe(void* bytes, size_t size) noexcept {
  volatile unsigned char* cursor = static_cast<volatile unsigned char*>(bytes);
  while (size-- > 0) *cursor++ = 0;
}

bool isPrintableAscii(char c) { return c >= 0x20 && c <= 0x7e; }

// Reads at most `size` bytes; the count read, or -1 when a read fails.
ssize_t readUpTo(android::base::borrowed_fd fd, char* bytes, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t got = TEMP_FAILURE_RETRY(::read(fd.get(), bytes + done, size - done));
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return static_cast<ssize_t>(done);
}

// Exactly kDefaultPasswordLength printable ASCII characters, optionally
// followed by a single newline.
bool isWellFormedSetting(const char* bytes, size_t size) {
  if (size == kDefaultPasswordLength + 1 && bytes[kDefaultPasswordLength] == '\n') {
    size = kDefaultPasswordLength;
  }
  if (size != kDefaultPasswordLength) return false;
  for (size_t i = 0; i < size; ++i) {
    if (!isPrintableAscii(bytes[i])) return false;
  }
  return true;
}

}  // namespace

int atLockStatus() noexcept {
  const int state = states_at_lock();
  ALOGE("get the ret :%d\n", state);
  return state;
}

bool readDefaultPassword(DefaultPasswordBuffer& buffer) noexcept {
  memset(buffer, 0, sizeof buffer);
  char setting[kSettingReadSize] = {};
  ssize_t size = -1;
  {
    // Without waiting: a FIFO in the setting's place must not hang the call.
    const device::UniqueFd fd(device::openPath(kDefaultPasswordPath, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.ok()) size = readUpTo(fd, setting, sizeof setting);
  }
  bool wellFormed = false;
  if (size < 0) {
    ALOGE("atlock default password setting %s cannot be read", kDefaultPasswordPath);
  } else if (!isWellFormedSetting(setting, static_cast<size_t>(size))) {
    ALOGE("atlock default password setting %s is not 16 printable ascii characters", kDefaultPasswordPath);
  } else {
    memcpy(buffer, setting, kDefaultPasswordLength);
    wellFormed = true;
  }
  wipe(setting, sizeof setting);
  return wellFormed;
}

bool openAtLock(int op) noexcept {
  DefaultPasswordBuffer password;
  if (!readDefaultPassword(password)) return false;
  const int result = atlock_password_check(password, op);
  wipe(password, sizeof password);
  const bool checked = result != 0;
  ALOGE("pwdcheck:%d", checked ? 1 : 0);
  return checked;
}

bool takeCallerPassword(const void* bytes, size_t length, CallerPasswordBuffer& buffer) noexcept {
  memset(buffer, 0, sizeof buffer);
  if (length > kCallerPasswordMax) return false;
  ALOGE("pPwd_len = %d", static_cast<int>(length));
  if (length > 0) memcpy(buffer, bytes, length);
  return true;
}

bool checkCallerPassword(CallerPasswordBuffer& buffer, int op) noexcept {
  const int result = atlock_password_check(buffer, op);
  wipe(buffer, sizeof buffer);
  return result != 0;
}

}  // namespace orvalex::modem
