// SPDX-License-Identifier: Apache-2.0
#include "sync_session.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <android-base/macros.h>

#include <algorithm>
#include <memory>

#include "simulator/adbd/little_endian.h"

namespace orvalex::adbd {

namespace {

constexpr size_t kRequestHeaderSize = 8;
// An entry of LIST (id, mode, size, time, name length) and of LIS2 (id,
// error, the stat of STA2, name length), without the name.
constexpr size_t kDentV1Size = 5 * 4;
constexpr size_t kDentV2Size = 4 + 4 + 64 + 4;

void appendLong(std::string& out, uint64_t word) {
  appendWord(out, static_cast<uint32_t>(word));
  appendWord(out, static_cast<uint32_t>(word >> 32));
}

// The stat of STA2, LST2 and LIS2: dev, ino, mode, nlink, uid, gid, size,
// atime, mtime, ctime (64 bytes, little-endian, no padding).
void appendStatV2(std::string& out, const struct stat& status) {
  appendLong(out, status.st_dev);
  appendLong(out, status.st_ino);
  appendWord(out, status.st_mode);
  appendWord(out, static_cast<uint32_t>(status.st_nlink));
  appendWord(out, status.st_uid);
  appendWord(out, status.st_gid);
  appendLong(out, static_cast<uint64_t>(status.st_size));
  appendLong(out, static_cast<uint64_t>(status.st_atime));
  appendLong(out, static_cast<uint64_t>(status.st_mtime));
  appendLong(out, static_cast<uint64_t>(status.st_ctime));
}

// A path inside the handset: absolute links and ".." stay inside it, as
// they would on the handset itself.
int openInside(int root, std::string_view path, uint64_t flags) {
  const std::string name(path);
  struct open_how how = {};
  how.flags = flags | O_CLOEXEC;
  how.resolve = RESOLVE_IN_ROOT | RESOLVE_NO_MAGICLINKS;
  return static_cast<int>(TEMP_FAILURE_RETRY(syscall(SYS_openat2, root, name.c_str(), &how, sizeof how)));
}

bool isPath(std::string_view path) {
  return !path.empty() && path.size() <= kSyncPathMax && path.find('\0') == std::string_view::npos;
}

struct DirCloser {
  void operator()(DIR* folder) const { closedir(folder); }
};

}  // namespace

void SyncSession::take(std::string_view bytes) {
  if (finished_) return;
  input_.append(bytes);
  work();
}

void SyncSession::work() {
  while (!finished_ && !file_.ok()) {
    if (input_.size() < kRequestHeaderSize) return;
    const std::string_view id(input_.data(), 4);
    const uint32_t length = wordAt(input_, 4);
    if (refusingSend_) {
      // The pieces of a SEND: DATA pieces, then DONE with the file's time.
      if (id == "DATA") {
        if (length > kSyncDataMax) return broken("a DATA piece of " + std::to_string(length) + " bytes");
        if (input_.size() < kRequestHeaderSize + length) return;
        input_.erase(0, kRequestHeaderSize + length);
        continue;
      }
      if (id == "DONE") {
        input_.erase(0, kRequestHeaderSize);
        refusingSend_ = false;
        fail("couldn't create file: Read-only file system");
        continue;
      }
      return broken("a SEND's data ended by " + std::string(id));
    }
    if (id == "QUIT") {
      input_.erase(0, kRequestHeaderSize);
      finished_ = true;
      return;
    }
    if (length > kSyncPathMax) return broken("a sync request of " + std::to_string(length) + " bytes");
    if (input_.size() < kRequestHeaderSize + length) return;
    const std::string argument = input_.substr(kRequestHeaderSize, length);
    const std::string name(id);
    input_.erase(0, kRequestHeaderSize + length);
    if (!request(name, argument)) return;
  }
}

bool SyncSession::request(std::string_view id, std::string_view argument) {
  if (id == "STAT") {
    stat(argument);
  } else if (id == "STA2" || id == "LST2") {
    statV2(argument, id == "STA2");
  } else if (id == "LIST") {
    list(argument, false);
  } else if (id == "LIS2") {
    list(argument, true);
  } else if (id == "RECV") {
    receive(argument);
  } else if (id == "SEND") {
    // "PATH,MODE": the data follows whatever it is; the answer comes after it.
    refusingSend_ = true;
  } else {
    broken("unknown sync request " + std::string(id));
    return false;
  }
  return true;
}

void SyncSession::stat(std::string_view path) {
  struct stat status = {};
  bool found = false;
  if (isPath(path)) {
    const android::base::unique_fd node(openInside(root_, path, O_PATH | O_NOFOLLOW));
    found = node.ok() && fstat(node.get(), &status) == 0;
  }
  pending_.append("STAT");
  appendWord(pending_, found ? status.st_mode : 0);
  appendWord(pending_, found ? static_cast<uint32_t>(status.st_size) : 0);
  appendWord(pending_, found ? static_cast<uint32_t>(status.st_mtime) : 0);
}

void SyncSession::statV2(std::string_view path, bool follow) {
  struct stat status = {};
  const struct stat none = {};
  int error = ENOENT;
  if (isPath(path)) {
    const android::base::unique_fd node(openInside(root_, path, O_PATH | (follow ? 0 : O_NOFOLLOW)));
    error = node.ok() && fstat(node.get(), &status) == 0 ? 0 : errno;
  }
  pending_.append("STA2");
  appendWord(pending_, static_cast<uint32_t>(error));
  appendStatV2(pending_, error == 0 ? status : none);
}

void SyncSession::list(std::string_view path, bool v2) {
  android::base::unique_fd folderFd(isPath(path) ? openInside(root_, path, O_RDONLY | O_DIRECTORY) : -1);
  std::unique_ptr<DIR, DirCloser> folder(folderFd.ok() ? fdopendir(folderFd.get()) : nullptr);
  if (folder != nullptr) {
    [[maybe_unused]] const int owned = folderFd.release();  // the DIR owns it now
    while (const struct dirent* entry = readdir(folder.get())) {
      if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
      struct stat status = {};
      if (fstatat(dirfd(folder.get()), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
      const size_t nameLength = strlen(entry->d_name);
      if (v2) {
        pending_.append("DNT2");
        appendWord(pending_, 0);
        appendStatV2(pending_, status);
      } else {
        pending_.append("DENT");
        appendWord(pending_, status.st_mode);
        appendWord(pending_, static_cast<uint32_t>(status.st_size));
        appendWord(pending_, static_cast<uint32_t>(status.st_mtime));
      }
      appendWord(pending_, static_cast<uint32_t>(nameLength));
      pending_.append(entry->d_name, nameLength);
    }
  }
  // DONE has the size of an entry without a name, all zero.
  pending_.append("DONE");
  pending_.append(v2 ? kDentV2Size - 4 : kDentV1Size - 4, '\0');
}

void SyncSession::receive(std::string_view path) {
  if (!isPath(path)) return fail("open failed: No such file or directory");
  // Without waiting: a FIFO in the handset's folder must not hold the stream.
  android::base::unique_fd file(openInside(root_, path, O_RDONLY | O_NONBLOCK | O_NOCTTY));
  if (!file.ok()) return fail(std::string("open failed: ") + strerror(errno));
  struct stat status = {};
  if (fstat(file.get(), &status) != 0) return fail(std::string("open failed: ") + strerror(errno));
  if (S_ISDIR(status.st_mode)) return fail("open failed: Is a directory");
  if (!S_ISREG(status.st_mode)) return fail("open failed: not a regular file");
  file_ = std::move(file);
}

void SyncSession::produce(std::string& out, size_t budget) {
  while (budget > 0) {
    if (!pending_.empty()) {
      const size_t piece = std::min(budget, pending_.size());
      out.append(pending_, 0, piece);
      pending_.erase(0, piece);
      budget -= piece;
      continue;
    }
    if (!file_.ok()) return;
    char data[kSyncDataMax];
    const ssize_t got = TEMP_FAILURE_RETRY(read(file_.get(), data, sizeof data));
    if (got < 0) {
      file_.reset();
      fail(std::string("read failed: ") + strerror(errno));
    } else if (got == 0) {
      file_.reset();
      pending_.append("DONE");
      appendWord(pending_, 0);
    } else {
      pending_.append("DATA");
      appendWord(pending_, static_cast<uint32_t>(got));
      pending_.append(data, static_cast<size_t>(got));
    }
    if (!file_.ok()) work();  // requests that came while the file was read
  }
}

void SyncSession::fail(std::string_view message) {
  pending_.append("FAIL");
  appendWord(pending_, static_cast<uint32_t>(message.size()));
  pending_.append(message);
}

void SyncSession::broken(std::string message) {
  error_ = std::move(message);
  finished_ = true;
  input_.clear();
}

}  // namespace orvalex::adbd
