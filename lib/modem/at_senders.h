// SPDX-License-Identifier: Apache-2.0
// What the modem methods use of the AT senders besides their exported
// interface (orvalex/modem.h).
#pragma once

#include "orvalex/modem.h"

namespace orvalex::modem {

// Logs one line for a sender's result code after a query: the response
// text itself for 0, a fixed text for every other code.
void logAtResult(AtResult code, const char* response) noexcept;

}  // namespace orvalex::modem
