// SPDX-License-Identifier: Apache-2.0
#include "modem/rf_transmitter.h"

#include <string.h>

#include <iterator>
#include <string_view>

#include "modem/at_senders.h"
#include "orvalex/modem.h"

namespace orvalex::modem {

namespace {

struct PaTestChannel {
  int mode;
  const char* channelCommand;
  const char* dacCommand;
  const char* expectedAnswer;  // the modem's channel answer while this set-up runs
  size_t comparedLength;       // characters of the answer compared: all of them
};

constexpr PaTestChannel kPaTestChannels[] = {
    {1, "AT^FCHAN=0,0,9750", "AT^FDAC=24", "^FCHAN:0,0,9750", 15},
    {2, "AT^FCHAN=3,6,62", "AT^FDAC=33", "^FCHAN:3,6,62", 13},
    {3, "AT^FCHAN=3,2,699", "AT^FDAC=30", "^FCHAN:3,2,699", 14},
    {4, "AT^FCHAN=0,1,9400", "AT^FDAC=26", "^FCHAN:0,1,9400", 15},
    {5, "AT^FCHAN=0,3,1412", "AT^FDAC=26", "^FCHAN:0,3,1412", 15},
    {6, "AT^FCHAN=0,7,4182", "AT^FDAC=26", "^FCHAN:0,7,4182", 15},
    {7, "AT^FCHAN=0,6,2788", "AT^FDAC=26", "^FCHAN:0,6,2788", 15},
    {8, "AT^FCHAN=0,3,8837", "AT^FDAC=26", "^FCHAN:0,3,8837", 15},
};

constexpr bool rowsAreConsistent() {
  int mode = 1;
  for (const PaTestChannel& row : kPaTestChannels) {
    if (row.mode != mode++) return false;
    if (std::string_view(row.expectedAnswer).size() != row.comparedLength) return false;
    // The answer repeats the three numbers that the command sends.
    if (std::string_view(row.channelCommand).substr(9) != std::string_view(row.expectedAnswer).substr(7))
      return false;
  }
  return true;
}
static_assert(rowsAreConsistent(), "each row's answer is its channel command's numbers, compared in full");

constexpr const char kTestModeOn[] = "AT^TMODE=1";
constexpr const char kTransmitterOn[] = "AT^FTXON=1";
constexpr const char kTransmitterOff[] = "AT^FTXON=0";
constexpr const char kTestModeOff[] = "AT^TMODE=0";

constexpr const char kTransmitterQuery[] = "AT^FTXON?";
constexpr const char kTransmitterPrefix[] = "^FTXON:";
constexpr const char kTransmitterOnAnswer[] = "^FTXON:1";
constexpr const char kChannelQuery[] = "AT^FCHAN?";
constexpr const char kChannelPrefix[] = "^FCHAN:";

constexpr size_t kQueryBufferSize = 20;

}  // namespace

bool setPaTest(int mode) noexcept {
  int sum = 0;
  if (mode >= 1 && mode <= static_cast<int>(std::size(kPaTestChannels))) {
    const PaTestChannel& row = kPaTestChannels[mode - 1];
    // Every command is sent, whatever the earlier ones returned.
    sum += send_at_command(kTestModeOn);
    sum += send_at_command(row.channelCommand);
    sum += send_at_command(row.dacCommand);
    sum += send_at_command(kTransmitterOn);
  } else if (mode == 0) {
    sum += send_at_command(kTransmitterOff);
    sum += send_at_command(kTestModeOff);
  } else {
    return false;
  }
  return sum == 0;
}

int runningPaTest() noexcept {
  char answer[kQueryBufferSize] = {};
  int code = send_at_command_singleline(kTransmitterQuery, kTransmitterPrefix, answer, sizeof answer);
  logAtResult(code, answer);
  if (code != 0) return 0;
  if (strncmp(answer, kTransmitterOnAnswer, strlen(kTransmitterOnAnswer)) != 0) return 0;

  memset(answer, 0, sizeof answer);
  code = send_at_command_singleline(kChannelQuery, kChannelPrefix, answer, sizeof answer);
  logAtResult(code, answer);
  if (code != 0) return -1;
  for (const PaTestChannel& row : kPaTestChannels) {
    if (strncmp(answer, row.expectedAnswer, row.comparedLength) == 0) return row.mode;
  }
  return -1;
}

}  // namespace orvalex::modem
