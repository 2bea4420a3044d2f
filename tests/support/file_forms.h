// SPDX-License-Identifier: Apache-2.0
// Device and kernel files in the forms a broken or hostile handset gives
// them: empty, huge, binary, a folder, a FIFO with nobody at the other end
// or with a silent peer holding it, a link to /dev/zero; and, for the
// control files that are written, a FIFO that a peer holds full. The fault tests
// plant one form at a path and check that every method using the path
// returns (a hang fails by the test's time limit), leaves no descriptor
// open and reports only what happened.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace orvalex::testing {

enum class Form {
  kEmpty,       // a regular file of no bytes
  kHuge,        // a sparse regular file of 100 MiB of zero bytes
  kBinary,      // a regular file of 4 KiB of bytes of every value
  kFolder,      // an empty folder
  kFifo,        // a FIFO that nothing else has open
  kHeldFifo,    // a FIFO that a peer holds open at both ends and never uses
  kZeroDevice,  // a symbolic link to /dev/zero
  kFullFifo,    // a FIFO that a peer holds open at both ends, filled with zero bytes and never read
};

inline constexpr long long kHugeFileSize = 100LL << 20;

const std::vector<Form>& allForms();
// allForms() and the full FIFO: the forms of a control file that a method
// writes, where a write that cannot be taken now must fail, not wait.
const std::vector<Form>& writtenFileForms();
const char* nameOf(Form form);
inline void PrintTo(Form form, std::ostream* out) { *out << nameOf(form); }

// Whether a form is a regular file, whose bytes a write lands in.
inline bool isRegular(Form form) { return form == Form::kEmpty || form == Form::kHuge || form == Form::kBinary; }
inline bool isFifo(Form form) {
  return form == Form::kFifo || form == Form::kHeldFifo || form == Form::kFullFifo;
}

// The bytes of the binary form: a fixed pseudo-random 4 KiB, zero bytes,
// 0xFF, newlines and printable runs included.
const std::string& binaryBytes();

// A test over one form: a fresh root and log capture, the form planted at a
// path, and each call observed for the descriptors it leaves open.
class FileForms : public ::testing::TestWithParam<Form> {
 protected:
  ~FileForms() override;

  Form form() const { return GetParam(); }

  // Replaces whatever is at `devicePath` (folders made as needed) by the
  // test's form. The peer of a held or full FIFO stays open until the test
  // ends.
  void plant(const std::string& devicePath);

  // What is at `devicePath`, told without reading a FIFO or a device: its
  // kind, and a regular file's size and first 4 KiB. Equal before and after
  // a call that must leave the node alone.
  std::string nodeState(const std::string& devicePath) const;

  // The first `count` bytes of the regular file at `devicePath`.
  std::string headOf(const std::string& devicePath, size_t count) const;

  // Reads what a method wrote into the held FIFO (nonblocking).
  std::string drainHeldFifo() const;

  // Runs `call` with the log cleared and checks that it left no descriptor
  // open; returns its result.
  template <class Call>
  auto observe(Call call) {
    log.clear();
    const int before = openDescriptorCount();
    auto result = call();
    EXPECT_EQ(before, openDescriptorCount()) << "descriptors left open";
    return result;
  }

  // observe() for a call that returns nothing.
  template <class Call>
  void observeVoid(Call call) {
    observe([&] {
      call();
      return 0;
    });
  }

  std::vector<LogLine> lines() const { return log.lines(); }

  TempDeviceRoot root;
  LogCapture log;

 private:
  std::vector<int> peers_;
};

// Names the instances by their form ("Huge", "HeldFifo").
std::string formName(const ::testing::TestParamInfo<Form>& info);

}  // namespace orvalex::testing
