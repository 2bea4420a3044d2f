// SPDX-License-Identifier: Apache-2.0
#include "simulator/modem/input_file.h"

#include <android-base/unique_fd.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/root/host_root.h"

namespace orvalex::sim {

namespace {

using android::base::unique_fd;

// Reads the regular file open at `fd`, named `name` in a message.
InputFile readOpened(int fd, const std::string& name, std::string& text, std::string& error) {
  struct stat status;
  if (fstat(fd, &status) != 0) {
    error = "cannot read " + name + ": " + strerror(errno);
    return InputFile::kRefused;
  }
  if (!S_ISREG(status.st_mode)) {
    error = name + " is no regular file";
    return InputFile::kRefused;
  }
  if (static_cast<unsigned long long>(status.st_size) > kInputFileMax) {
    error = name + " is larger than " + std::to_string(kInputFileMax) + " bytes";
    return InputFile::kRefused;
  }
  text.assign(static_cast<size_t>(status.st_size), '\0');
  size_t got = 0;
  // A file that grows meanwhile is read as far as it was when looked at.
  while (got < text.size()) {
    const ssize_t read = pread(fd, text.data() + got, text.size() - got, static_cast<off_t>(got));
    if (read < 0 && errno == EINTR) continue;
    if (read < 0) {
      error = "cannot read " + name + ": " + strerror(errno);
      return InputFile::kRefused;
    }
    if (read == 0) break;
    got += static_cast<size_t>(read);
  }
  text.resize(got);
  return InputFile::kRead;
}

}  // namespace

InputFile readRootFile(const Options& options, const char* devicePath, std::string& text, std::string& error) {
  hostroot::Root root(options.root == "/" ? "" : options.root, -1, false);
  const std::string name = options.path(devicePath);
  const unique_fd fd(root.open(devicePath, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.ok()) {
    if (errno == ENOENT) return InputFile::kMissing;
    error = "cannot read " + name + ": " +
            (errno == EXDEV ? std::string("a link out of the root") : std::string(strerror(errno)));
    return InputFile::kRefused;
  }
  return readOpened(fd.get(), name, text, error);
}

InputFile readGivenFile(const std::string& path, std::string& text, std::string& error) {
  const unique_fd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.ok()) {
    if (errno == ENOENT) return InputFile::kMissing;
    error = "cannot read " + path + ": " + strerror(errno);
    return InputFile::kRefused;
  }
  return readOpened(fd.get(), path, text, error);
}

bool readFaults(const Options& options, std::string& error, std::vector<FaultRule>* rules) {
  if (options.faultsPath.empty()) return true;
  std::string text;
  const InputFile read = options.faultsOfRoot ? readRootFile(options, kRootFaultsFile, text, error)
                                              : readGivenFile(options.faultsPath, text, error);
  if (read == InputFile::kRefused) return false;
  if (read == InputFile::kMissing || rules == nullptr) return true;
  std::vector<std::string> warnings;
  *rules = readFaultFile(options.faultsPath, text, warnings);
  for (const std::string& warning : warnings) warn(warning);
  return true;
}

}  // namespace orvalex::sim
