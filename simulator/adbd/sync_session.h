// SPDX-License-Identifier: Apache-2.0
//
// The file transfer service of a "sync:" stream, as a handset serves it to
// `adb pull`, `adb ls` and `adb push`. Each request is four letters, a
// little-endian 32-bit length and that many bytes; the handset answers
// STAT, LIST and RECV and the newer STA2, LST2 and LIS2 from its folder, where "/" is the handset's root and
// every path resolves as it would on the handset (a link inside the
// handset is followed inside it; nothing leads out). The handset is
// read-only to adb: SEND is answered with FAIL once its data has come.
#pragma once

#include <android-base/unique_fd.h>
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <string_view>

namespace orvalex::adbd {

// The longest path a request may name.
inline constexpr size_t kSyncPathMax = 1024;
// The largest DATA piece either side sends.
inline constexpr size_t kSyncDataMax = 64 * 1024;

class SyncSession {
 public:
  // `root` is the handset's folder, open (O_PATH or O_DIRECTORY); it stays
  // the caller's and must outlive the session.
  explicit SyncSession(int root) : root_(root) {}

  // Takes the bytes the client wrote into the stream.
  void take(std::string_view bytes);

  // Moves up to `budget` bytes of the answers into `out`, reading on into
  // a file being received as needed.
  void produce(std::string& out, size_t budget);

  // Whether answers are waiting for produce().
  bool hasOutput() const { return !pending_.empty() || file_.ok(); }
  // Bytes taken and not yet worked through (the client's writes should
  // wait while there are many).
  size_t backlog() const { return input_.size(); }
  // The client said QUIT, or broke the protocol: end the stream once the
  // output has gone.
  bool finished() const { return finished_; }
  // What the client did wrong, "" after a QUIT or while it goes on.
  const std::string& error() const { return error_; }

 private:
  void work();
  bool request(std::string_view id, std::string_view argument);
  void stat(std::string_view path);
  void statV2(std::string_view path, bool follow);
  void list(std::string_view path, bool v2);
  void receive(std::string_view path);
  void fail(std::string_view message);
  void broken(std::string message);

  int root_;
  std::string input_;
  std::string pending_;
  android::base::unique_fd file_;   // the file a RECV is reading
  bool refusingSend_ = false;       // a SEND's data is coming, to be answered FAIL
  bool finished_ = false;
  std::string error_;
};

}  // namespace orvalex::adbd
