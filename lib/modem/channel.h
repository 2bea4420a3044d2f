// SPDX-License-Identifier: Apache-2.0
// What the AT senders use of the modem channel besides its exported
// interface (orvalex/modem.h).
#pragma once

namespace orvalex::modem {

// Names the opening of the channel that is live now; every successful
// opening takes a new number.
unsigned channelOpening() noexcept;

// The AT channel library reported the channel closed (end of file or a
// hang-up on the tty) during a command sent on `opening`: the channel is
// marked closed, so that the next sender runs the opening sequence again.
// A channel opened since then is live and left alone.
void channelReportedClosed(unsigned opening) noexcept;

}  // namespace orvalex::modem
