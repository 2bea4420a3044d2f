// SPDX-License-Identifier: Apache-2.0
// A device root of the fuzz targets' own: a fresh folder under the scratch
// space (TMPDIR, else /dev/shm when it exists, else /tmp), named in
// ORVALEX_DEVICE_ROOT for the whole run and removed when the run ends.
// Files are rewritten for every input, so the stand-ins read exactly that
// input.
#pragma once

#include <string>
#include <string_view>

#include "tests/fuzz/fuzz_check.h"

namespace orvalex::fuzz {

class ScratchRoot {
 public:
  // Makes the folder and sets ORVALEX_DEVICE_ROOT; aborts when it cannot,
  // since no input could then be tried.
  ScratchRoot();
  ~ScratchRoot();
  ScratchRoot(const ScratchRoot&) = delete;
  ScratchRoot& operator=(const ScratchRoot&) = delete;

  const std::string& path() const { return path_; }

  // The host path of a device path ("/system/build.prop").
  std::string host(std::string_view devicePath) const;

  // Writes `bytes` as the whole file at `devicePath`, making its folders.
  void write(std::string_view devicePath, std::string_view bytes) const;

  // The whole file at `devicePath`; false when it cannot be read.
  bool read(std::string_view devicePath, std::string& bytes) const;

  // Removes the file at `devicePath`, when it exists.
  void remove(std::string_view devicePath) const;

 private:
  std::string path_;
};

}  // namespace orvalex::fuzz
