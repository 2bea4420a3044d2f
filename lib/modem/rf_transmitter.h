// SPDX-License-Identifier: Apache-2.0
// The RF transmitter test: eight fixed set-ups of channel and DAC level,
// started and stopped with the modem's factory test commands.
#pragma once

namespace orvalex::modem {

// Starts set-up 1 to 8, or stops the test with 0: true when every command
// of the sequence succeeded; false, with nothing sent, for any other mode.
bool setPaTest(int mode) noexcept;

// The mode of the running test, 0 when the transmitter is off or its state
// cannot be read, -1 when it is on with a channel no set-up has.
int runningPaTest() noexcept;

}  // namespace orvalex::modem
