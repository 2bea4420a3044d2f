// SPDX-License-Identifier: Apache-2.0
package com.android.velmor.orvalex;

import static com.android.velmor.orvalex.testing.ModemLog.answered;
import static com.android.velmor.orvalex.testing.ModemLog.commandFailed;
import static com.android.velmor.orvalex.testing.ModemLog.failedAndLogged;
import static com.android.velmor.orvalex.testing.ModemLog.unreachable;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;

import com.android.velmor.orvalex.testing.Handset;
import com.android.velmor.orvalex.testing.ModemChannel;
import com.android.velmor.orvalex.testing.ModemHandset;
import com.android.velmor.orvalex.testing.ModemHandsets;
import com.android.velmor.orvalex.testing.ModemSimulator;
import com.android.velmor.orvalex.testing.Observed;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.RegisterExtension;

/** Modem methods on a modem or a tty that misbehaves: each call ends, with its own answer or an error. */
class ModemFaultTest {
    private static final Orvalex MENU = new Orvalex();
    private static final String POWER_STATE = "/sys/devices/platform/xmm_boot/state";
    // The AT channel's codes as the senders log them (platform/include/atchannel.h).
    private static final int CHANNEL_CLOSED = -2;
    private static final int TIMED_OUT = -3;

    @RegisterExtension
    final ModemHandsets phones = new ModemHandsets();

    @AfterEach
    void closeChannel() {
        ModemChannel.close();
    }

    private static long descriptorsOn(Path target) {
        return Observed.openDescriptors().values().stream().filter(target.toString()::equals).count();
    }

    @Test
    void lateAnswerOfAQueryIsNotTakenForTheNextCommand() {
        // The test JVM's commands have 1000 ms: the query's answer comes in the next command's time.
        ModemHandset phone = phones.open("--fail", "AT^SIMLESS? delay 1500", "--fail", "AT^SIMLESS=1 error");
        Observed<Integer> query = Observed.call(MENU::getCardMode);
        assertEquals(-1, query.result());
        assertEquals(failedAndLogged("AT^SIMLESS?", "^SIMLESS:", TIMED_OUT), query.logText());

        Observed<Boolean> set = Observed.call(() -> MENU.setCardMode(1));
        assertFalse(set.result(), "the modem answered ERROR");
        assertEquals(List.of(commandFailed("AT^SIMLESS=1", 0)), set.logText());
        assertEquals("+XCELLINFO: 0,460,01,2A3F,0C51,62,-71", MENU.getNetworkStatus());
        assertEquals(List.of("AT^SIMLESS?", "AT^SIMLESS=1", "AT+XCELLINFO?"), phone.modem.commands());
    }

    @Test
    void restartedModemIsReachedAgainByTheNextCall() throws IOException {
        ModemHandset phone = phones.open();
        assertEquals(0, MENU.getCardMode());
        Path oldTty = Files.readSymbolicLink(phone.handset.path("/dev/xmd-tty6"));
        phone.modem.close();

        Observed<Integer> lost = Observed.call(MENU::getCardMode);
        assertEquals(-1, lost.result());
        assertEquals(failedAndLogged("AT^SIMLESS?", "^SIMLESS:", CHANNEL_CLOSED), lost.logText());
        assertEquals(0, ModemChannel.isOpen());
        assertEquals(0, descriptorsOn(oldTty), "the dead tty is closed");

        try (ModemSimulator again = ModemSimulator.start(phone.handset, "--set", "simless=1")) {
            Observed<Integer> back = Observed.call(MENU::getCardMode);
            assertEquals(1, back.result());
            List<String> log = new ArrayList<>(List.of(
                    "6 - send_at_command_singleline command=AT^SIMLESS?,responsePrefix=^SIMLESS:.\\n",
                    "6 - begin to open /dev/xmd-tty6:\\n"));
            log.addAll(answered("AT^SIMLESS?", "^SIMLESS:", "^SIMLESS:1").subList(1, 8));
            assertEquals(log, back.logText());
            assertEquals(List.of("ATE1Q0V1", "AT^SIMLESS?"), again.commands());
            ModemChannel.close();
        }
    }

    @Test
    void ttyThatNeverRunsDryCostsTheOpeningItsTimeLimits() throws IOException {
        ModemChannel.close();
        Handset handset = Handset.fromProfile("default");
        Files.createDirectories(handset.path("/dev"));
        Files.createSymbolicLink(handset.path("/dev/xmd-tty6"), Path.of("/dev/zero"));
        Observed<Integer> observed = Observed.call(MENU::getCardMode);
        assertEquals(-1, observed.result());
        assertEquals(List.of(
                "6 - send_at_command_singleline command=AT^SIMLESS?,responsePrefix=^SIMLESS:.\\n",
                "6 - begin to open /dev/xmd-tty6:\\n",
                "6 - AT error " + TIMED_OUT + " on at_handshake",
                "6 - atInitCpChannel failed.\\n",
                "6 OEMINFO CP channel not initialized and init failed"), observed.logText());
        assertEquals(0, observed.descriptorsLeftOpen());
        assertEquals(0, ModemChannel.isOpen());
    }

    @Test
    void powerStateFifoWithoutAWriterMeansNotPowered() throws IOException, InterruptedException {
        ModemChannel.close();
        Handset handset = Handset.fromProfile("default");
        Path state = handset.path(POWER_STATE);
        Files.delete(state);
        assertEquals(0, new ProcessBuilder("mkfifo", state.toString()).inheritIO().start().waitFor());
        Observed<Integer> observed = Observed.call(MENU::getCardMode);
        assertEquals(-1, observed.result());
        assertEquals(unreachable("AT^SIMLESS?", "^SIMLESS:"), observed.logText());
        assertEquals(0, observed.descriptorsLeftOpen());
    }
}
