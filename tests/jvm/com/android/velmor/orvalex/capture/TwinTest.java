// SPDX-License-Identifier: Apache-2.0
package com.android.velmor.orvalex.capture;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.charset.StandardCharsets;
import java.util.List;
import java.util.Map;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * The forms a capture reads and writes, on the cases a round trip through
 * the simulated handset cannot show: modem answers in every form, NV bytes
 * of every kind, names a description cannot hold, console output cut short.
 */
class TwinTest {
    private static HandsetItems.ModemQuery query(String prefix) {
        return HandsetItems.MODEM_QUERIES.stream().filter(q -> q.prefix().equals(prefix)).findFirst().get();
    }

    static Stream<Arguments> modemAnswers() {
        return Stream.of(
                // prefix, result, lines, the state line or, when none holds it, the fault rule
                Arguments.of("^FTXON:", 0, List.of("^FTXON:1"), "ftxon = 1", ""),
                Arguments.of("^FTXON:", 0, List.of("^FTXON: 1"), null, "AT^FTXON? reply ^FTXON: 1\n"),
                Arguments.of("^FTXON:", 0, List.of("^FTXON:2"), null, "AT^FTXON? reply ^FTXON:2\n"),
                Arguments.of("^FCHAN:", 0, List.of("^FCHAN:0,3,1412"), "fchan = 0,3,1412", ""),
                Arguments.of("^FCHAN:", 0, List.of("^FCHAN:03,6,62"), null, "AT^FCHAN? reply ^FCHAN:03,6,62\n"),
                Arguments.of("^FCHAN:", 0, List.of("^FCHAN:3,6,62", "^FCHAN:0,0,9750"), null,
                        "AT^FCHAN? reply ^FCHAN:3,6,62\\n^FCHAN:0,0,9750\n"),
                Arguments.of("^SIMLESS:", -2, List.of(), null, "AT^SIMLESS? error\n"),
                Arguments.of("^SIMLESS:", -3, List.of(), null, "AT^SIMLESS? ok\n"),
                Arguments.of("+CGCLASS:", 0, List.of("+CGCLASS: \"CG\""), "cgclass = CG", ""),
                Arguments.of("+CGCLASS:", 0, List.of("+CGCLASS: \"X\""), null, "AT+CGCLASS? reply +CGCLASS: \"X\"\n"),
                Arguments.of("+XCELLINFO:", 0, List.of("+XCELLINFO: a\tb\\c "), "xcellinfo = +XCELLINFO: a\\tb\\\\c\\s", ""),
                Arguments.of("+XCELLINFO:", -3, List.of(), "xcellinfo = ", ""),
                Arguments.of("+XGENDATA:", -2, List.of(), null, "at+xgendata error\n"));
    }

    @ParameterizedTest
    @MethodSource("modemAnswers")
    void eachModemAnswerIsHeldByTheStateOrByAFaultRule(String prefix, int result, List<String> lines, String state,
            String faults) {
        Twin twin = new Twin();
        twin.modemAnswers.put(query(prefix), new Twin.ModemAnswer(result, lines));
        List<String> stateLines = twin.modemState().lines().filter(line -> !line.startsWith("#")).toList();
        assertEquals(state == null ? List.of() : List.of(state), stateLines);
        assertEquals(faults, twin.modemFaults());
    }

    @Test
    void nvBytesOfEveryKindAreWrittenAsTheImageReadsThem() {
        Twin twin = new Twin();
        byte[] data = "Q\"X\\4\u0000\u00ff\u007f\n #\u0000\u0000".getBytes(StandardCharsets.ISO_8859_1);
        twin.nvItems.put(HandsetItems.NV_ITEMS.get(0), data);
        twin.nvItems.put(HandsetItems.NV_ITEMS.get(4), new byte[104]);
        assertEquals(List.of("2 SN \"Q\\\"X\\\\4\" 00 ff 7f 0a \" #\"", "208 LOGCTL"),
                twin.nvImage().lines().skip(1).toList());
    }

    @Test
    void aDescriptionSaysWhatTheDeviceAnsweredAndFailsWhatItRefused() {
        ConsoleAnswers.InputDevice device = ConsoleAnswers.inputDevices(List.of(
                "/dev/input/event3 name \"pad\\x0atwo \\\"q\\\" \\\\\"",
                "/dev/input/event3 key 1 767",
                "/dev/input/event3 abs failed: errno 5 (Input/output error)",
                "/dev/input/event4 name failed: errno 2 (No such file or directory)",
                "/dev/input/event4 key",
                "/dev/input/event4 abs 0")).get("/dev/input/event3");
        assertEquals("pad\ntwo \"q\" \\", device.name());
        assertEquals("# input device /dev/input/event3, as captured\nname pad\nkey 1 767\nfail abs\n",
                Twin.inputDescription(device));
        ConsoleAnswers.InputDevice nameless = ConsoleAnswers.inputDevices(List.of(
                "/dev/input/event4 name failed: errno 2 (No such file or directory)",
                "/dev/input/event4 key",
                "/dev/input/event4 abs 0")).get("/dev/input/event4");
        assertEquals("# input device /dev/input/event4, as captured\nabs 0\n", Twin.inputDescription(nameless),
                "a device with no name has no name line, and no fault");
    }

    @Test
    void aDumpThatIsCutOrMalformedIsNoAnswer() {
        List<String> whole = List.of("item 2 SN: 17 bytes",
                "0000  51 58 34 41 32 34 30 39 30 30 30 31 32 33 00 00  QX4A2409000123..",
                "0010  ff                                               .");
        byte[] bytes = ConsoleAnswers.dump(whole, "item 2 SN");
        assertArrayEquals("QX4A2409000123\0\0\u00ff".getBytes(StandardCharsets.ISO_8859_1), bytes);
        assertArrayEquals(new byte[0], ConsoleAnswers.dump(List.of("oem record 7: 0 bytes"), "oem record 7"));
        assertNull(ConsoleAnswers.dump(whole.subList(0, 2), "item 2 SN"), "a line short");
        assertNull(ConsoleAnswers.dump(whole, "item 3 SN"), "another item's");
        assertNull(ConsoleAnswers.dump(List.of("item 2 SN: 1 byte", "0000  5"), "item 2 SN"), "a byte cut");
        assertNull(ConsoleAnswers.dump(List.of(), "item 2 SN"));
        assertNull(ConsoleAnswers.unquote("\"open"));
        assertEquals("\u00e9\"", ConsoleAnswers.unquote("\"\\xe9\\\"\""));
    }

    @Test
    void linesOfAnotherFormArePassedOverAndHostileNumbersAreNoAnswer() {
        String warning = "WARNING: linker: unused DT entry";
        // A warning before the header and between the lines, and a line of bytes at an offset out of turn.
        List<String> mixed = List.of(warning, "item 2 SN: 17 bytes", warning,
                "0000  51 58 34 41 32 34 30 39 30 30 30 31 32 33 00 00  QX4A2409000123..",
                "0000  41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41  AAAAAAAAAAAAAAAA",
                "0010  ff                                               .", warning);
        assertArrayEquals("QX4A2409000123\0\0\u00ff".getBytes(StandardCharsets.ISO_8859_1),
                ConsoleAnswers.dump(mixed, "item 2 SN"));
        assertTrue(ConsoleAnswers.dumpForm(mixed.get(3), "item 2 SN"));
        assertFalse(ConsoleAnswers.dumpForm(warning, "item 2 SN"));
        assertNull(ConsoleAnswers.dump(List.of("item 2 SN: 99999999999999999999 bytes", "0000  41"), "item 2 SN"));

        assertNull(ConsoleAnswers.unquote("\"\\xZZ\""), "an escape that is no hex");
        assertNull(ConsoleAnswers.atResult(List.of("result: 99999999999999 ok")));
        assertNull(ConsoleAnswers.atLockState(List.of("atlock state: 99999999999999")));
        assertEquals(-1, ConsoleAnswers.errno("errno 99999999999999 (x)"));

        // A node with a blank is seen whole; bits beyond nine digits make no line of the form.
        Map<String, ConsoleAnswers.InputDevice> devices = ConsoleAnswers.inputDevices(List.of(
                "/dev/input/two words name \"pad\"", "/dev/input/two words key 1 2",
                "/dev/input/event9 key 99999999999", warning));
        assertEquals(List.of("/dev/input/two words"), List.copyOf(devices.keySet()));
        assertEquals(List.of(1, 2), devices.get("/dev/input/two words").keys());
        assertNull(ConsoleAnswers.inputLine("/dev/input/event9 key 99999999999"));
        assertNull(ConsoleAnswers.inputLine(warning));
    }

    @Test
    void redactionKeepsEachFormAndLengthAndFindsAnIdentifierElsewhere() {
        assertEquals("XX0X-00 00_X\0.", Redaction.placeholder("QX4a-12 34_\u00e9\0."));
        assertArrayEquals("XXXX\n".getBytes(StandardCharsets.ISO_8859_1),
                Redaction.secret("pw#1\n".getBytes(StandardCharsets.ISO_8859_1)));
        Twin twin = new Twin();
        twin.nvItems.put(HandsetItems.NV_ITEMS.get(5), "QX4R7120M_VB_36712".getBytes(StandardCharsets.ISO_8859_1));
        twin.nvItems.put(HandsetItems.NV_ITEMS.get(0), "AB12".getBytes(StandardCharsets.ISO_8859_1));
        twin.files.put("/proc/app_info", "board_id\nQX4R7120M_VB_36712\nAB12\n".getBytes(StandardCharsets.ISO_8859_1));
        Redaction.apply(twin);
        assertEquals("board_id\nXX0X0000X_XX_00000\nAB12\n",
                new String(twin.files.get("/proc/app_info"), StandardCharsets.ISO_8859_1),
                "an identifier shorter than six bytes is replaced where it was found only");
        assertEquals("XX00", new String(twin.nvItems.get(HandsetItems.NV_ITEMS.get(0)), StandardCharsets.ISO_8859_1));
    }
}
