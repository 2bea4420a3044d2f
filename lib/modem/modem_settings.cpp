// SPDX-License-Identifier: Apache-2.0
#define LOG_TAG "OEMINFO"

#include "modem/modem_settings.h"

#include <log/log.h>
#include <string.h>

#include <iterator>

#include "modem/at_senders.h"
#include "orvalex/modem.h"

namespace orvalex::modem {

namespace {

constexpr const char kUnknownNetwork[] = "Unknown";
constexpr const char kCellInfoQuery[] = "AT+XCELLINFO?";
constexpr const char kCellInfoPrefix[] = "+XCELLINFO:";

constexpr const char kSimStateQuery[] = "AT+XSIMSTATE?";
constexpr const char kSimLockPrefix[] = "+XLOCK:";
constexpr size_t kSimLockBufferSize = 200;

// The "+XLOCK:" line is read at these character positions, counted from
// its first character; a '1' adds the position's weight.
struct SimLockPosition {
  size_t index;
  int weight;
};
// With a '1' at 13 and 31 the result is 1 + 5 = 6. The weights 1, 3 and 5 give a different sum for
// each combination, so the result shows which positions were set. Positions 40 and 49 weigh 0:
// they are logged but never change it. Every index must stay below kSimLockBufferSize.
constexpr SimLockPosition kSimLockPositions[] = {{13, 1}, {22, 3}, {31, 5}, {40, 0}, {49, 0}};

constexpr const char kSimlessQuery[] = "AT^SIMLESS?";
constexpr const char kSimlessPrefix[] = "^SIMLESS:";
constexpr const char kSimlessOff[] = "^SIMLESS:0";
constexpr const char kSimlessOn[] = "^SIMLESS:1";
// Indexed by the card mode, so the order must match the digit each command sets.
constexpr const char* kSimlessCommands[] = {"AT^SIMLESS=0", "AT^SIMLESS=1"};

constexpr const char kClassQuery[] = "AT+CGCLASS?";
constexpr const char kClassPrefix[] = "+CGCLASS:";
// Indexed by the domain number: the set command and the answer that names it.
struct ServiceDomain {
  const char* command;
  const char* answer;
};
// The row order fixes the numbers that serviceDomain returns and setServiceDomain accepts.
constexpr ServiceDomain kServiceDomains[] = {
    {"AT+CGCLASS=CC", "+CGCLASS: \"CC\""},
    {"AT+CGCLASS=CG", "+CGCLASS: \"CG\""},
    {"AT+CGCLASS=B", "+CGCLASS: \"B\""},
};

// Room for 19 characters and the NUL. The longest text compared, the "CC" answer, has 14, so
// cutting a longer line does not affect the comparison.
constexpr size_t kShortAnswerBufferSize = 20;

// Trace off and on: the trace command, then the trace port setting.
constexpr const char* kTraceOffCommands[] = {"AT+TRACE=0", "AT+XSIO=0"};
constexpr const char* kTraceOnCommands[] = {"AT+TRACE=1", "AT+XSIO=11"};

}  // namespace

const char* networkStatus(CellInfoBuffer& buffer) noexcept {
  memset(buffer, 0, sizeof buffer);
  const int code = send_at_command_singleline(kCellInfoQuery, kCellInfoPrefix, buffer, sizeof buffer);
  logAtResult(code, buffer);
  // On success the result points into the caller's buffer and lives only as long as it does.
  return code == 0 ? buffer : kUnknownNetwork;
}

int simLockStatus() noexcept {
  char answer[kSimLockBufferSize] = {};
  ALOGD("dbgmark getSimLockStatus\n");
  // A failed query leaves the buffer zeroed, which holds no '1'.
  send_at_command_singleline(kSimStateQuery, kSimLockPrefix, answer, sizeof answer);
  ALOGD("lockmark getSimLockStatus, simlock state = %s\n", answer);
  int simLockStatus = 0;
  for (const SimLockPosition& position : kSimLockPositions) {
    // An answer shorter than this position reads as NUL here, because the rest of the buffer is
    // zero.
    const char c = answer[position.index];
    ALOGD("output[idx] = %c,idx=%d", c, static_cast<int>(position.index));
    if (c == '1') {
      simLockStatus += position.weight;
      ALOGD("sim_lock_status = %d", simLockStatus);
    }
  }
  return simLockStatus;
}

int cardMode() noexcept {
  char answer[kShortAnswerBufferSize] = {};
  const int code = send_at_command_singleline(kSimlessQuery, kSimlessPrefix, answer, sizeof answer);
  logAtResult(code, answer);
  if (code != 0) return -1;
  // Only the start is compared, so text after the digit is ignored.
  if (strncmp(answer, kSimlessOff, strlen(kSimlessOff)) == 0) return 0;
  if (strncmp(answer, kSimlessOn, strlen(kSimlessOn)) == 0) return 1;
  return -1;
}

bool setCardMode(int mode) noexcept {
  // The mode is used as an array index below, so this check must come first.
  if (mode != 0 && mode != 1) return false;
  return send_at_command(kSimlessCommands[mode]) == 0;
}

int serviceDomain() noexcept {
  char answer[kShortAnswerBufferSize] = {};
  const int code = send_at_command_singleline(kClassQuery, kClassPrefix, answer, sizeof answer);
  logAtResult(code, answer);
  ALOGD("ret = %d", code);
  ALOGD("output = %s", answer);
  if (code != 0) return -1;
  // Three independent comparisons; the last that matches wins, and an
  // answer that matches none counts as "CC".
  int domainTypeState = 0;
  // For the answer +CGCLASS: "B" the rows 0 and 1 do not match and row 2 does, which gives 2.
  for (int number = 0; number < static_cast<int>(std::size(kServiceDomains)); ++number) {
    const char* expected = kServiceDomains[number].answer;
    if (strncmp(answer, expected, strlen(expected)) == 0) {
      ALOGD("domain_type_state = %d", number);
      domainTypeState = number;
    }
  }
  return domainTypeState;
}

bool setServiceDomain(int domainType) noexcept {
  ALOGD("set service domain! domain_type = %d\n", domainType);
  // Keeps the index inside the table; a row added there widens the accepted range by itself.
  if (domainType < 0 || domainType >= static_cast<int>(std::size(kServiceDomains))) return false;
  return send_at_command(kServiceDomains[domainType].command) == 0;
}

bool setModemTrace(int mode) noexcept {
  const char* const* commands = nullptr;
  if (mode == 0) {
    ALOGD("set_modemlogcat_mode: false");
    commands = kTraceOffCommands;
  } else if (mode == 1) {
    ALOGD("set_modemlogcat_mode: true");
    commands = kTraceOnCommands;
  } else {
    // Other modes count as done, with nothing sent.
    return true;
  }
  // The second command is sent whatever the first returned.
  int sum = send_at_command(commands[0]);
  sum += send_at_command(commands[1]);
  return sum == 0;
}

}  // namespace orvalex::modem
