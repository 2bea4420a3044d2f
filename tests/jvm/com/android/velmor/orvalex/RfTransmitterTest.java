// SPDX-License-Identifier: Apache-2.0
package com.android.velmor.orvalex;

import static com.android.velmor.orvalex.testing.ModemLog.answered;
import static com.android.velmor.orvalex.testing.ModemLog.commandFailed;
import static com.android.velmor.orvalex.testing.ModemLog.concat;
import static com.android.velmor.orvalex.testing.ModemLog.refusedAndLogged;
import static com.android.velmor.orvalex.testing.ModemLog.unreachable;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.android.velmor.orvalex.testing.ModemChannel;
import com.android.velmor.orvalex.testing.ModemHandset;
import com.android.velmor.orvalex.testing.ModemHandsets;
import com.android.velmor.orvalex.testing.Observed;

import java.util.Collections;
import java.util.List;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.RegisterExtension;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;
import org.junit.jupiter.params.provider.ValueSource;

/** setPAStatus and getPAStatus against the simulated modem. */
class RfTransmitterTest {
    private static final Orvalex MENU = new Orvalex();

    @RegisterExtension
    final ModemHandsets phones = new ModemHandsets();

    @ParameterizedTest(name = "mode {0}")
    @CsvSource({
        "1, 0,0,9750, 24", "2, 3,6,62, 33", "3, 3,2,699, 30", "4, 0,1,9400, 26",
        "5, 0,3,1412, 26", "6, 0,7,4182, 26", "7, 0,6,2788, 26", "8, 0,3,8837, 26"})
    void startReportAndStop(int mode, int band, int system, int channel, int dac) {
        ModemHandset phone = phones.open();
        String numbers = band + "," + system + "," + channel;

        Observed<Boolean> start = Observed.call(() -> MENU.setPAStatus(mode));
        assertTrue(start.result());
        assertEquals(List.of(), start.logText());
        assertEquals(0, start.descriptorsLeftOpen());
        assertEquals(List.of("AT^TMODE=1", "AT^FCHAN=" + numbers, "AT^FDAC=" + dac, "AT^FTXON=1"),
                phone.modem.commands());

        phone.modem.clearRecord();
        Observed<Integer> running = Observed.call(MENU::getPAStatus);
        assertEquals(mode, running.result());
        assertEquals(concat(answered("AT^FTXON?", "^FTXON:", "^FTXON:1"),
                answered("AT^FCHAN?", "^FCHAN:", "^FCHAN:" + numbers)), running.logText());
        assertEquals(0, running.descriptorsLeftOpen());
        assertEquals(List.of("AT^FTXON?", "AT^FCHAN?"), phone.modem.commands());

        phone.modem.clearRecord();
        assertTrue(MENU.setPAStatus(0));
        assertEquals(List.of("AT^FTXON=0", "AT^TMODE=0"), phone.modem.commands());

        phone.modem.clearRecord();
        Observed<Integer> stopped = Observed.call(MENU::getPAStatus);
        assertEquals(0, stopped.result());
        assertEquals(answered("AT^FTXON?", "^FTXON:", "^FTXON:0"), stopped.logText());
        assertEquals(List.of("AT^FTXON?"), phone.modem.commands(), "no channel query while off");
    }

    @ParameterizedTest(name = "setPAStatus({0})")
    @ValueSource(ints = {9, -1, Integer.MIN_VALUE, Integer.MAX_VALUE})
    void modesWithoutASetUpSendNothing(int mode) {
        ModemHandset phone = phones.open();
        Observed<Boolean> observed = Observed.call(() -> MENU.setPAStatus(mode));
        assertFalse(observed.result());
        assertEquals(List.of(), observed.logText());
        assertEquals(List.of(), phone.modem.commands());
    }

    @Test
    void stopWhileNoTestRunsSendsBothCommands() {
        ModemHandset phone = phones.open();
        assertTrue(MENU.setPAStatus(0));
        assertEquals(List.of("AT^FTXON=0", "AT^TMODE=0"), phone.modem.commands());
    }

    @Test
    void failingChannelCommandStillSendsTheRestAndFails() {
        ModemHandset phone = phones.open("--fail", "AT^FCHAN=* error");
        Observed<Boolean> observed = Observed.call(() -> MENU.setPAStatus(2));
        assertFalse(observed.result());
        assertEquals(List.of(commandFailed("AT^FCHAN=3,6,62", 0)), observed.logText());
        assertEquals(List.of("AT^TMODE=1", "AT^FCHAN=3,6,62", "AT^FDAC=33", "AT^FTXON=1"), phone.modem.commands());
    }

    @Test
    void unpoweredModemFailsEveryCommandAndReportsOff() {
        ModemHandset phone = phones.open();
        ModemChannel.close();
        phone.handset.write("/sys/devices/platform/xmm_boot/state", "OFF\n");
        List<String> unreachableCommand = List.of("6 - cp is not power on.\\n", "6 - atInitCpChannel failed.\\n");

        Observed<Boolean> start = Observed.call(() -> MENU.setPAStatus(2));
        assertFalse(start.result());
        assertEquals(Collections.nCopies(4, unreachableCommand).stream().flatMap(List::stream).toList(),
                start.logText(), "each of the four commands tries to open the channel");

        Observed<Integer> running = Observed.call(MENU::getPAStatus);
        assertEquals(0, running.result());
        assertEquals(unreachable("AT^FTXON?", "^FTXON:"), running.logText());
        assertEquals(0, running.descriptorsLeftOpen());
        assertEquals(List.of(), phone.modem.commands());
    }

    @Test
    void transmitterOnWithAFailingChannelQueryIsNotRecognised() {
        ModemHandset phone = phones.open("--set", "ftxon=1", "--fail", "AT^FCHAN? error");
        Observed<Integer> observed = Observed.call(MENU::getPAStatus);
        assertEquals(-1, observed.result());
        assertEquals(concat(answered("AT^FTXON?", "^FTXON:", "^FTXON:1"), refusedAndLogged("AT^FCHAN?", "^FCHAN:")),
                observed.logText());
        assertEquals(List.of("AT^FTXON?", "AT^FCHAN?"), phone.modem.commands());
    }

    @ParameterizedTest(name = "^FCHAN:{0} gives {1}")
    @CsvSource(delimiter = ';', value = {
        "3,6,621; 2",    // only the first 13 characters of mode 2's answer are compared
        "0,3,14120; 5",
        "1,1,1; -1",
        "0,3,141; -1"})
    void channelAnswerIsMatchedOverTheExpectedAnswersLength(String channel, int expected) {
        phones.open("--set", "ftxon=1", "--set", "fchan=" + channel);
        assertEquals(expected, MENU.getPAStatus());
    }

    @Test
    void transmitterAnswerOtherThanOnMeansOff() {
        ModemHandset phone = phones.open("--fail", "AT^FTXON? reply ^FTXON: 1");
        assertEquals(0, MENU.getPAStatus());
        assertEquals(List.of("AT^FTXON?"), phone.modem.commands());
    }

    @Test
    void silentModemReportsOffWithinTheTimeLimit() {
        ModemHandset phone = phones.open();
        phone.modem.faults("* silent");
        Observed<Integer> observed = Observed.call(MENU::getPAStatus);
        assertEquals(0, observed.result());
        assertTrue(observed.logText().contains(commandFailed("AT^FTXON?", -3)), observed.logText().toString());
        assertEquals(List.of("AT^FTXON?"), phone.modem.commands());
    }

    @Test
    void silentModemFailsAStartAfterTryingEveryCommand() {
        ModemHandset phone = phones.open();
        phone.modem.faults("* silent");
        Observed<Boolean> observed = Observed.call(() -> MENU.setPAStatus(3));
        assertFalse(observed.result());
        assertEquals(List.of(commandFailed("AT^TMODE=1", -3), commandFailed("AT^FCHAN=3,2,699", -3),
                commandFailed("AT^FDAC=30", -3), commandFailed("AT^FTXON=1", -3)), observed.logText());
        assertEquals(List.of("AT^TMODE=1", "AT^FCHAN=3,2,699", "AT^FDAC=30", "AT^FTXON=1"), phone.modem.commands());
    }
}
