// SPDX-License-Identifier: Apache-2.0
package com.android.velmor.orvalex;

import static org.junit.jupiter.api.Assertions.assertEquals;

import com.android.velmor.orvalex.testing.Handset;
import com.android.velmor.orvalex.testing.ModemChannel;
import com.android.velmor.orvalex.testing.ModemLog;
import com.android.velmor.orvalex.testing.ModemSimulator;
import com.android.velmor.orvalex.testing.Observed;

import java.io.IOException;
import java.nio.file.Files;
import java.util.ArrayList;
import java.util.List;
import org.junit.jupiter.api.Test;

/** The first modem method of a process opens the channel, which then stays open. */
class ModemChannelTest {
    private static final Orvalex MENU = new Orvalex();

    private static long descriptorsOn(String target) {
        return Observed.openDescriptors().values().stream().filter(target::equals).count();
    }

    @Test
    void firstModemMethodOpensTheChannelAndKeepsItsTty() throws IOException {
        ModemChannel.close();
        Handset handset = Handset.fromProfile("default");
        try (ModemSimulator modem = ModemSimulator.start(handset)) {
            Observed<Integer> first = Observed.call(MENU::getCardMode);
            assertEquals(0, first.result());
            List<String> log = new ArrayList<>(List.of(
                    "6 - send_at_command_singleline command=AT^SIMLESS?,responsePrefix=^SIMLESS:.\\n",
                    "6 - begin to open /dev/xmd-tty6:\\n"));
            log.addAll(ModemLog.answered("AT^SIMLESS?", "^SIMLESS:", "^SIMLESS:0").subList(1, 8));
            assertEquals(log, first.logText());
            assertEquals(1, first.descriptorsLeftOpen(), "the channel holds the tty");
            assertEquals(1, ModemChannel.isOpen());

            Observed<Integer> second = Observed.call(MENU::getCardMode);
            assertEquals(ModemLog.answered("AT^SIMLESS?", "^SIMLESS:", "^SIMLESS:0"), second.logText());
            assertEquals(0, second.descriptorsLeftOpen());
            assertEquals(List.of("ATE1Q0V1", "AT^SIMLESS?", "AT^SIMLESS?"), modem.commands());

            String tty = Files.readSymbolicLink(handset.path("/dev/xmd-tty6")).toString();
            assertEquals(1, descriptorsOn(tty));
            ModemChannel.close();
            assertEquals(0, ModemChannel.isOpen());
            assertEquals(0, descriptorsOn(tty), "closing the channel closes its tty");
        } finally {
            ModemChannel.close();
        }
    }
}
