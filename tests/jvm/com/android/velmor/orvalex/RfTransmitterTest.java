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

import com.android.velmor.orvalex.testing.DataCases;
import com.android.velmor.orvalex.testing.ModemChannel;
import com.android.velmor.orvalex.testing.ModemHandset;
import com.android.velmor.orvalex.testing.ModemHandsets;
import com.android.velmor.orvalex.testing.Observed;

import java.util.Collections;
import java.util.List;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.RegisterExtension;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.CsvSource;
import org.junit.jupiter.params.provider.MethodSource;
import org.junit.jupiter.params.provider.ValueSource;

/** setPAStatus and getPAStatus against the simulated modem. */
class RfTransmitterTest {
    private static final Orvalex MENU = new Orvalex();

    @RegisterExtension
    final ModemHandsets phones = new ModemHandsets();

    /** The set-ups of tests/data/pa_test_setups.txt, which the native test reads too. */
    static Stream<Arguments> setUps() {
        return DataCases.read("pa_test_setups.txt", 3).stream()
                .map(setUp -> Arguments.of(Integer.parseInt(setUp.get(0)), setUp.get(1), setUp.get(2)));
    }

    @ParameterizedTest(name = "mode {0}")
    @MethodSource("setUps")
    void startReportAndStop(int mode, String numbers, String dac) {
        ModemHandset phone = phones.open();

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
