// SPDX-License-Identifier: Apache-2.0
#include "tools/console/commands.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "tools/console/device_reads.h"
#include "tools/console/format.h"
#include "tools/console/help_text.h"
#include "orvalex/identity.h"
#include "orvalex/modem.h"
#include "orvalex/nvdata.h"

namespace orvalex::console {

namespace {

constexpr char kProgram[] = "orvalex-console";
// The multi-line sender's buffer: the largest the library's own callers pass.
constexpr int kAnswerSize = 5120;
// What read_file_tag and read_board_id may write.
constexpr size_t kIdentitySize = ORVALEX_IDENTITY_VALUE_SIZE;
// The first argument of velmOperaNVWR. Swapping the two values would make nv read overwrite the
// item with its zeroed buffer.
constexpr int kNvOperationWrite = 0;
constexpr int kNvOperationRead = 1;

// Writes by length, so a percent sign or a zero byte in an answer goes out unchanged.
void print(const std::string& text) { fwrite(text.data(), 1, text.size(), stdout); }

void printError(const std::string& text) { fprintf(stderr, "%s: %s\n", kProgram, text.c_str()); }

// Only called for a result other than AT_RESULT_OK, which would fall to the default text.
std::string atFailure(int result, const Request& request) {
  switch (result) {
    case AT_RESULT_CHANNEL_FAILED:
      return "the channel to the modem could not be opened (the modem is not powered, or its tty or the "
             "handshake failed)";
    case AT_RESULT_COMMAND_FAILED:
      return "the command failed: the modem answered with an error, or did not answer within the time limit";
    case AT_RESULT_NO_RESPONSE:
      return "the command succeeded, but no response line begins with " + quoted(request.prefix.value_or(""));
    default:
      return "the sender gave an unknown result";
  }
}

int runAt(const Request& request) {
  const char* command = request.atCommand.c_str();
  std::string answer;
  AtResult result = AT_RESULT_OK;
  if (request.prefix) {
    char buffer[kAnswerSize] = {};
    result = send_at_command_multiline(command, request.prefix->c_str(), buffer, kAnswerSize);
    // The length is bounded by the buffer, so the copy stays inside it even without a terminating
    // zero. The copy also outlives the buffer, which ends with this block.
    if (result == AT_RESULT_OK) answer.assign(buffer, strnlen(buffer, kAnswerSize));
  } else {
    result = send_at_command(command);
  }
  // The console is the channel's only user in its process: it leaves the
  // tty closed, as it found it.
  atFiniCpchannel();

  if (result == AT_RESULT_OK && request.prefix) {
    if (request.eachLine) {
      for (const std::string& line : splitAtPrefix(answer, *request.prefix)) print(line + "\n");
    } else {
      print(answer + "\n");
    }
    // A terminated answer in 5120 bytes has at most 5119 characters. Reaching exactly that
    // suggests a cut, though a complete answer of that length warns too; the exit status is
    // unaffected.
    if (answer.size() == static_cast<size_t>(kAnswerSize - 1)) {
      printError("at: the answer fills the console's " + std::to_string(kAnswerSize - 1) +
                 " characters and may have been cut");
    }
  }
  // Printed on failure as well, so standard output ends with the result whichever sender ran.
  print("result: " + atResultWords(result) + "\n");
  if (result != AT_RESULT_OK) {
    printError("at " + request.atCommand + ": " + atFailure(result, request));
    return kExitFailed;
  }
  return kExitOk;
}

std::string itemWords(const Request& request) {
  return "item " + std::to_string(request.itemNumber) + " " + request.itemName;
}

// Relies on byteCount being within 0..kNvDataMax: it is checked neither here nor before the
// conversion to size_t, where a negative count would become huge.
int runNvRead(const Request& request) {
  unsigned char data[kNvDataMax] = {};
  const size_t count = static_cast<size_t>(request.byteCount);
  if (velmOperaNVWR(kNvOperationRead, request.itemNumber, request.itemName.c_str(), request.byteCount,
                    data) != 0) {
    printError("nv read: " + itemWords(request) +
               " could not be read (the NV device did not open, or its driver refused the request)");
    return kExitFailed;
  }
  print(itemWords(request) + ": " + byteCount(count) + "\n" + hexDump(data, count));
  return kExitOk;
}

int runNvWrite(const Request& request) {
  // Tested before any library call, so an unconfirmed request never reaches the driver.
  if (!request.confirmed) {
    printError(
        "nv write: NV items hold the handset's factory data, so a write must be confirmed: add --yes to "
        "write " +
        itemWords(request) + "; nothing was written");
    return kExitNotConfirmed;
  }
  const size_t count = request.data.size();
  unsigned char written[kNvDataMax] = {};
  // The copy has no bound of its own, so data must hold at most kNvDataMax bytes. Bytes after it
  // stay zero.
  std::copy(request.data.begin(), request.data.end(), written);
  if (velmOperaNVWR(kNvOperationWrite, request.itemNumber, request.itemName.c_str(), request.byteCount,
                    written) != 0) {
    printError("nv write: " + itemWords(request) +
               " could not be written (the NV device did not open, or its driver refused the request)");
    return kExitFailed;
  }
  print(itemWords(request) + ": wrote " + byteCount(count) + "\n");

  unsigned char readBack[kNvDataMax] = {};
  if (velmOperaNVWR(kNvOperationRead, request.itemNumber, request.itemName.c_str(), request.byteCount,
                    readBack) != 0) {
    printError("nv write: " + itemWords(request) + " was written, but could not be read back");
    // The driver has already accepted the write here, so the status must differ from kExitFailed,
    // which means the write call itself failed.
    return kExitReadBackDiffers;
  }
  print("read back " + byteCount(count) + ":\n" + hexDump(readBack, count));
  // Compares just the bytes the user gave: with 6 bytes of data, offsets 0 to 5 decide and the
  // rest are ignored.
  if (!std::equal(written, written + count, readBack)) {
    print("read back differs from what was written\n");
    printError("nv write: " + itemWords(request) + " was written, but reads back differently");
    return kExitReadBackDiffers;
  }
  print("read back matches what was written\n");
  return kExitOk;
}

int runTag(const Request& request) {
  char value[kIdentitySize] = {};
  // Success is exactly 1 here and in read_board_id, unlike velmOperaNVWR, where it is 0.
  if (read_file_tag(request.tag.c_str(), static_cast<int>(request.tag.size()), value) != 1) {
    printError("tag: the application information holds no value for " + quoted(request.tag));
    return kExitFailed;
  }
  print(std::string(value, strnlen(value, kIdentitySize)) + "\n");
  return kExitOk;
}

int runBoard() {
  // The tag is not looked at; these are the words the library's own caller passes.
  static const char kBoardTag[] = "board_id";
  char line[kIdentitySize] = {};
  if (read_board_id(kBoardTag, static_cast<int>(strlen(kBoardTag)), line) != 1) {
    printError("board: the board-id line could not be read");
    return kExitFailed;
  }
  std::string text(line, strnlen(line, kIdentitySize));
  // Adds a line end only where the text lacks one, so "x" and "x\n" print alike and an empty text
  // gives a blank line.
  if (text.empty() || text.back() != '\n') text += '\n';
  print(text);
  return kExitOk;
}

}  // namespace

int run(const Request& request) {
  switch (request.command) {
    case Command::Help:
      print(helpText(request.topic));
      return kExitOk;
    case Command::At:
      return runAt(request);
    case Command::NvRead:
      return runNvRead(request);
    case Command::NvWrite:
      return runNvWrite(request);
    case Command::Tag:
      return runTag(request);
    case Command::Board:
      return runBoard();
    case Command::OemRead:
      return runOemRead(request);
    case Command::Input:
      return runInput(request);
    case Command::Camera:
      return runCamera(request);
    case Command::AtLockState:
      return runAtLockState();
  }
  // Reached only if command holds a value outside the enumerators. Without a default label,
  // compilers can warn when a new Command has no case.
  return kExitFailed;
}

}  // namespace orvalex::console
