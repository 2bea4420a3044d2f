// SPDX-License-Identifier: Apache-2.0
package com.android.velmor.orvalex;

import static com.android.velmor.orvalex.testing.ModemLog.answered;
import static com.android.velmor.orvalex.testing.ModemLog.commandFailed;
import static com.android.velmor.orvalex.testing.ModemLog.concat;
import static com.android.velmor.orvalex.testing.ModemLog.delivered;
import static com.android.velmor.orvalex.testing.ModemLog.refused;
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

import java.util.ArrayList;
import java.util.List;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.RegisterExtension;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.CsvSource;
import org.junit.jupiter.params.provider.MethodSource;
import org.junit.jupiter.params.provider.ValueSource;

/** The modem status and mode methods against the simulated modem. */
class ModemSettingsTest {
    private static final Orvalex MENU = new Orvalex();
    private static final String DEFAULT_CELL_INFO = "+XCELLINFO: 0,460,01,2A3F,0C51,62,-71";

    @RegisterExtension
    final ModemHandsets phones = new ModemHandsets();

    // getNetworkStatus

    @Test
    void networkStatusIsTheCellInformationLine() {
        ModemHandset phone = phones.open();
        Observed<String> observed = Observed.call(MENU::getNetworkStatus);
        assertEquals(DEFAULT_CELL_INFO, observed.result());
        assertEquals(answered("AT+XCELLINFO?", "+XCELLINFO:", DEFAULT_CELL_INFO), observed.logText());
        assertEquals(0, observed.descriptorsLeftOpen());
        assertEquals(List.of("AT+XCELLINFO?"), phone.modem.commands());
    }

    @Test
    void networkStatusCutsALongLineToItsBuffer() {
        String line = "+XCELLINFO: " + "7".repeat(6000);
        phones.open("--set", "xcellinfo=" + line);
        assertEquals(line.substring(0, 5119), MENU.getNetworkStatus());
    }

    @Test
    void networkStatusIsUnknownWhenTheQueryFailsOrTheModemIsOff() {
        ModemHandset phone = phones.open("--fail", "AT+XCELLINFO? cme 30");
        Observed<String> refused = Observed.call(MENU::getNetworkStatus);
        assertEquals("Unknown", refused.result());
        assertEquals(refusedAndLogged("AT+XCELLINFO?", "+XCELLINFO:"), refused.logText());

        ModemChannel.close();
        phone.handset.write("/sys/devices/platform/xmm_boot/state", "OFF\n");
        Observed<String> off = Observed.call(MENU::getNetworkStatus);
        assertEquals("Unknown", off.result());
        assertEquals(unreachable("AT+XCELLINFO?", "+XCELLINFO:"), off.logText());
    }

    @Test
    void silentModemGivesEachQueryItsFailureResult() {
        ModemHandset phone = phones.open();
        phone.modem.faults("* silent");
        assertEquals("Unknown", MENU.getNetworkStatus());
        assertEquals(-1, MENU.getCardMode());
        assertEquals(-1, MENU.serviceDomainGetting());
        assertEquals(0, MENU.getSimLockStatus());
        assertFalse(MENU.setCardMode(1));
        assertEquals(List.of("AT+XCELLINFO?", "AT^SIMLESS?", "AT+CGCLASS?", "AT+XSIMSTATE?", "AT^SIMLESS=1"),
                phone.modem.commands());
    }

    // getSimLockStatus

    /** The lines of getSimLockStatus for an answer, with the running sums logged at each '1'. */
    private static List<String> simLockLog(List<String> query, String answer, String runningSums) {
        List<String> lines = new ArrayList<>(List.of("3 OEMINFO dbgmark getSimLockStatus\\n"));
        lines.addAll(query);
        lines.add("3 OEMINFO lockmark getSimLockStatus, simlock state = " + answer + "\\n");
        String[] sums = runningSums.split(" ");
        int[] positions = {13, 22, 31, 40, 49};
        for (int i = 0; i < positions.length; i++) {
            int position = positions[i];
            String c = position < answer.length() ? String.valueOf(answer.charAt(position)) : "\\x00";
            lines.add("3 OEMINFO output[idx] = " + c + ",idx=" + position);
            if (!sums[i].equals("-")) {
                lines.add("3 OEMINFO sim_lock_status = " + sums[i]);
            }
        }
        return lines;
    }

    static Stream<Arguments> simLockAnswers() {
        return Stream.of(
                Arguments.of("+XLOCK: \"PN\",0,0;\"PU\",0,0;\"PP\",0,0;\"PC\",0,0;\"PS\",0,0", 0, "- - - - -"),
                Arguments.of("+XLOCK: \"PN\",1,0;\"PU\",1,0;\"PP\",1,0;\"PC\",1,0;\"PS\",1,0", 9, "1 4 9 9 9"),
                Arguments.of("+XLOCK: \"PN\",0,1;\"PU\",1,1;\"PP\",0,1;\"PC\",0,0;\"PS\",0,0", 3, "- 3 - - -"),
                Arguments.of("+XLOCK: \"PN\",0,0;\"PU\",0,0;\"PP\",0,0;\"PC\",1,0;\"PS\",1,0", 0, "- - - 0 0"),
                Arguments.of("+XLOCK: 1,1", 0, "- - - - -"));
    }

    @ParameterizedTest(name = "{0} gives {1}")
    @MethodSource("simLockAnswers")
    void simLockStatusWeighsTheLockPositions(String answer, int expected, String runningSums) {
        ModemHandset phone = phones.open("--set", "xlock=" + answer);
        Observed<Integer> observed = Observed.call(MENU::getSimLockStatus);
        assertEquals(expected, observed.result());
        assertEquals(simLockLog(delivered("AT+XSIMSTATE?", "+XLOCK:"), answer, runningSums), observed.logText());
        assertEquals(0, observed.descriptorsLeftOpen());
        assertEquals(List.of("AT+XSIMSTATE?"), phone.modem.commands());
    }

    @Test
    void simLockStatusOfAFailedQueryIsZero() {
        phones.open("--fail", "AT+XSIMSTATE? error");
        Observed<Integer> observed = Observed.call(MENU::getSimLockStatus);
        assertEquals(0, observed.result());
        assertEquals(simLockLog(refused("AT+XSIMSTATE?", "+XLOCK:"), "", "- - - - -"), observed.logText());
    }

    // getCardMode and setCardMode

    @ParameterizedTest(name = "{0} gives {1}")
    @CsvSource(delimiter = ';', value = {"^SIMLESS:0; 0", "^SIMLESS:1; 1", "^SIMLESS:1,ready; 1", "^SIMLESS:2; -1"})
    void cardModeReadsTheSimlessAnswer(String answer, int expected) {
        ModemHandset phone = phones.open("--fail", "AT^SIMLESS? reply " + answer);
        Observed<Integer> observed = Observed.call(MENU::getCardMode);
        assertEquals(expected, observed.result());
        assertEquals(answered("AT^SIMLESS?", "^SIMLESS:", answer), observed.logText());
        assertEquals(List.of("AT^SIMLESS?"), phone.modem.commands());
    }

    @Test
    void cardModeOfAFailedQueryIsMinusOne() {
        phones.open("--fail", "AT^SIMLESS? error");
        Observed<Integer> observed = Observed.call(MENU::getCardMode);
        assertEquals(-1, observed.result());
        assertEquals(refusedAndLogged("AT^SIMLESS?", "^SIMLESS:"), observed.logText());
    }

    @Test
    void setCardModeSwitchesSimlessModeBothWays() {
        ModemHandset phone = phones.open();
        Observed<Boolean> on = Observed.call(() -> MENU.setCardMode(1));
        assertTrue(on.result());
        assertEquals(List.of(), on.logText());
        assertEquals(1, MENU.getCardMode());
        assertTrue(MENU.setCardMode(0));
        assertEquals(0, MENU.getCardMode());
        assertEquals(List.of("AT^SIMLESS=1", "AT^SIMLESS?", "AT^SIMLESS=0", "AT^SIMLESS?"), phone.modem.commands());
    }

    @ParameterizedTest(name = "setCardMode({0})")
    @ValueSource(ints = {2, -1})
    void setCardModeWithoutACommandSendsNothing(int mode) {
        ModemHandset phone = phones.open();
        Observed<Boolean> observed = Observed.call(() -> MENU.setCardMode(mode));
        assertFalse(observed.result());
        assertEquals(List.of(), observed.logText());
        assertEquals(List.of(), phone.modem.commands());
    }

    @Test
    void setCardModeFailsWithTheCommand() {
        phones.open("--fail", "AT^SIMLESS=1 cme 3");
        Observed<Boolean> observed = Observed.call(() -> MENU.setCardMode(1));
        assertFalse(observed.result());
        assertEquals(List.of(commandFailed("AT^SIMLESS=1", 0)), observed.logText());
    }

    // serviceDomainGetting and serviceDomainSetting

    @ParameterizedTest(name = "class {0} gives {1}")
    @CsvSource({"CC, 0, 0", "CG, 1, 1", "B, 2, 2", "A, 0, -"})
    void serviceDomainNamesTheMobileStationClass(String mobileClass, int expected, String matched) {
        ModemHandset phone = phones.open("--set", "cgclass=" + mobileClass);
        String answer = "+CGCLASS: \"" + mobileClass + "\"";
        Observed<Integer> observed = Observed.call(MENU::serviceDomainGetting);
        assertEquals(expected, observed.result());
        List<String> log = new ArrayList<>(answered("AT+CGCLASS?", "+CGCLASS:", answer));
        log.addAll(List.of("3 OEMINFO ret = 0", "3 OEMINFO output = " + answer));
        if (!matched.equals("-")) {
            log.add("3 OEMINFO domain_type_state = " + matched);
        }
        assertEquals(log, observed.logText());
        assertEquals(List.of("AT+CGCLASS?"), phone.modem.commands());
    }

    @Test
    void serviceDomainOfAFailedQueryIsMinusOne() {
        phones.open("--fail", "AT+CGCLASS? error");
        Observed<Integer> observed = Observed.call(MENU::serviceDomainGetting);
        assertEquals(-1, observed.result());
        assertEquals(concat(refusedAndLogged("AT+CGCLASS?", "+CGCLASS:"),
                List.of("3 OEMINFO ret = -2", "3 OEMINFO output = ")), observed.logText());
    }

    @ParameterizedTest(name = "domain {0}")
    @CsvSource({"0, AT+CGCLASS=CC", "1, AT+CGCLASS=CG", "2, AT+CGCLASS=B"})
    void serviceDomainSettingSetsTheClassTheGetterReports(int domain, String command) {
        ModemHandset phone = phones.open("--set", "cgclass=A");
        Observed<Boolean> observed = Observed.call(() -> MENU.serviceDomainSetting(domain));
        assertTrue(observed.result());
        assertEquals(List.of("3 OEMINFO set service domain! domain_type = " + domain + "\\n"), observed.logText());
        assertEquals(List.of(command), phone.modem.commands());
        assertEquals(domain, MENU.serviceDomainGetting());
    }

    @ParameterizedTest(name = "serviceDomainSetting({0})")
    @ValueSource(ints = {3, -1})
    void serviceDomainSettingWithoutACommandOnlyLogs(int domain) {
        ModemHandset phone = phones.open();
        Observed<Boolean> observed = Observed.call(() -> MENU.serviceDomainSetting(domain));
        assertFalse(observed.result());
        assertEquals(List.of("3 OEMINFO set service domain! domain_type = " + domain + "\\n"), observed.logText());
        assertEquals(List.of(), phone.modem.commands());
    }

    // setModemlogcatMode

    /** The command pairs of tests/data/modem_trace_commands.txt, which the native test reads too. */
    static Stream<Arguments> traceModes() {
        return DataCases.read("modem_trace_commands.txt", 4).stream()
                .map(mode -> Arguments.of(Integer.parseInt(mode.get(0)), mode.get(1), mode.get(2), mode.get(3)));
    }

    @ParameterizedTest(name = "mode {0}")
    @MethodSource("traceModes")
    void modemTraceSendsTraceThenXsio(int mode, String named, String trace, String xsio) {
        ModemHandset phone = phones.open();
        Observed<Boolean> observed = Observed.call(() -> MENU.setModemlogcatMode(mode));
        assertTrue(observed.result());
        assertEquals(List.of("3 OEMINFO set_modemlogcat_mode: " + named), observed.logText());
        assertEquals(0, observed.descriptorsLeftOpen());
        assertEquals(List.of(trace, xsio), phone.modem.commands());
    }

    @Test
    void modemTraceOfAnotherModeSendsNothingAndSucceeds() {
        ModemHandset phone = phones.open();
        Observed<Boolean> observed = Observed.call(() -> MENU.setModemlogcatMode(2));
        assertTrue(observed.result());
        assertEquals(List.of(), observed.logText());
        assertEquals(List.of(), phone.modem.commands());
    }

    @Test
    void modemTraceSendsXsioEvenWhenTraceFails() {
        ModemHandset phone = phones.open("--fail", "AT+TRACE=1 error");
        Observed<Boolean> observed = Observed.call(() -> MENU.setModemlogcatMode(1));
        assertFalse(observed.result());
        assertEquals(List.of("3 OEMINFO set_modemlogcat_mode: true", commandFailed("AT+TRACE=1", 0)),
                observed.logText());
        assertEquals(List.of("AT+TRACE=1", "AT+XSIO=11"), phone.modem.commands());
    }
}
