// SPDX-License-Identifier: Apache-2.0
package com.android.velmor.orvalex;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.android.velmor.orvalex.menu.LogCapture;
import com.android.velmor.orvalex.testing.ChildJvm;
import com.android.velmor.orvalex.testing.Handset;
import com.android.velmor.orvalex.testing.Observed;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import java.util.regex.Pattern;
import java.util.function.Supplier;
import java.util.stream.Stream;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * The AT-port lock through the libatpswdck stand-in: data/atlock holds the
 * state and the stored password, .sim/atlock/calls records every call with
 * its password's length, and the default password is the deployment's
 * setting file.
 */
class AtLockTest {
    private static final Orvalex MENU = new Orvalex();
    private static final LogCapture CAPTURE = LogCapture.fromEnvironment();
    private static final String SETTING = "/vendor/etc/orvalex/atlock_default_password";
    private static final String CALLS = "/.sim/atlock/calls";
    private static final String STATE = "/data/atlock/state";
    private static final String STORED = "/data/atlock/password";
    /** Every password is made of these characters, which no log line of the lock holds. */
    private static final String PASSWORD_CHARACTERS = "ABCDEFGHIJKLMNOQRSTUVWXYZ#$&*+?@!^~[]{}|";
    private static final String DEFAULT = "QX#Z$JK&VW*Y+?@!";
    private static final String SEVENTEEN = "QXJZ#$&*+?@!^~KVB";
    private static final String UNREADABLE =
            "6 OEMINFO atlock default password setting " + SETTING + " cannot be read";
    private static final String MALFORMED =
            "6 OEMINFO atlock default password setting " + SETTING + " is not 16 printable ascii characters";

    private Handset handset;
    private long logMark;

    @BeforeEach
    void lockedHandset() {
        handset = Handset.empty().write(STATE, "1\n").write(STORED, DEFAULT + "\n").write(SETTING, DEFAULT + "\n")
                .write(CALLS, "");
        logMark = CAPTURE.mark();
    }

    @AfterEach
    void noPasswordByteWasLoggedOrJournalled() {
        for (LogCapture.Line line : CAPTURE.since(logMark)) {
            assertTrue(line.message().chars().noneMatch(c -> PASSWORD_CHARACTERS.indexOf(c) >= 0),
                    "a log line with a password byte: " + line);
        }
        if (java.nio.file.Files.exists(handset.path(CALLS))) {
            assertTrue(handset.read(CALLS).chars().noneMatch(c -> PASSWORD_CHARACTERS.indexOf(c) >= 0),
                    handset.read(CALLS));
        }
    }

    private static <T> Observed<T> call(Supplier<T> method) {
        Observed<T> observed = Observed.call(method);
        assertEquals(List.of(), observed.leakedDescriptors(), "descriptors left open");
        return observed;
    }

    private List<String> calls() {
        String text = handset.read(CALLS);
        return text.isEmpty() ? List.of() : List.of(text.split("\n"));
    }

    private static byte[] bytes(String text) {
        return text.getBytes(StandardCharsets.ISO_8859_1);
    }

    static Stream<Arguments> states() {
        return Stream.of(
                Arguments.of("1\n", "", 1),
                Arguments.of("0\n", "", 0),
                Arguments.of("1\n", "state -5\n", -5),
                Arguments.of(null, "", -1));
    }

    @ParameterizedTest(name = "state file {0}, control {1}: {2}")
    @MethodSource("states")
    void theLockStateComesBackUnchanged(String stateFile, String control, int state) {
        if (stateFile == null) {
            handset.remove(STATE);
        } else {
            handset.write(STATE, stateFile);
        }
        handset.write("/.sim/atlock/control", control);
        Observed<Integer> observed = call(MENU::getATLockStatus);
        assertEquals(state, observed.result());
        assertEquals(List.of("6 OEMINFO get the ret :" + state + "\\n"), observed.logText());
        assertEquals(List.of("states_at_lock -> " + state), calls());
    }

    static Stream<Arguments> callerPasswords() {
        return Stream.of(
                Arguments.of("empty", "", ""),
                Arguments.of("16 bytes", DEFAULT, DEFAULT),
                Arguments.of("17 bytes", SEVENTEEN, SEVENTEEN),
                Arguments.of("a zero byte inside", "QX\0ZJ", "QX"),
                Arguments.of("a zero byte first", "\0QXJZ", ""),
                Arguments.of("bytes above 0x7f", "\u00ff\u0080QX\u00e9", "\u00ff\u0080QX\u00e9"));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("callerPasswords")
    void closePassesTheCallersTextUpToItsFirstZeroByte(String name, String password, String passed) {
        handset.write(STORED, passed);
        byte[] array = bytes(password);
        Observed<Boolean> observed = call(() -> MENU.setATLockClose(array, 2));
        assertTrue(observed.result(), "the stored password is the text the library was handed");
        assertEquals(List.of("6 OEMINFO pPwd_len = " + password.length()), observed.logText());
        assertEquals(List.of("atlock_password_check length=" + passed.length() + " op=2 -> 1"), calls());
        assertEquals("1\n", handset.read(STATE));
        assertArrayEquals(bytes(password), array, "nothing is written back to the array");
    }

    @Test
    void closeRefuses18BytesAndNullUnloggedAndUncalled() {
        handset.write(STORED, SEVENTEEN + "C");
        Observed<Boolean> eighteen = call(() -> MENU.setATLockClose(bytes(SEVENTEEN + "C"), 0));
        assertFalse(eighteen.result());
        assertEquals(List.of(), eighteen.logText());
        Observed<Boolean> none = call(() -> MENU.setATLockClose(null, 0));
        assertFalse(none.result());
        assertEquals(List.of(), none.logText());
        assertEquals(List.of(), calls());
    }

    @Test
    void openChecksTheDefaultPasswordWithTheOperation() {
        Observed<Boolean> opened = call(() -> MENU.setATLockOpen(1));
        assertTrue(opened.result());
        assertEquals(List.of("6 OEMINFO pwdcheck:1"), opened.logText());
        assertEquals(0, MENU.getATLockStatus());
        assertEquals(List.of("atlock_password_check length=16 op=1 -> 1", "states_at_lock -> 0"), calls());
    }

    @Test
    void aCheckThatFailsIsFalse() {
        handset.write(STORED, "QX#Z$JK&VW*Y+?@?");
        Observed<Boolean> wrong = call(() -> MENU.setATLockOpen(1));
        assertFalse(wrong.result());
        assertEquals(List.of("6 OEMINFO pwdcheck:0"), wrong.logText());
        handset.write(STORED, DEFAULT).write("/.sim/atlock/control", "fail check\n");
        Observed<Boolean> failing = call(() -> MENU.setATLockOpen(1));
        assertFalse(failing.result());
        assertEquals(List.of("6 OEMINFO pwdcheck:0"), failing.logText());
        assertFalse(MENU.setATLockClose(bytes(DEFAULT), 1));
        assertEquals(List.of("atlock_password_check length=16 op=1 -> 0", "atlock_password_check length=16 op=1 -> 0",
                "atlock_password_check length=16 op=1 -> 0"), calls());
        assertEquals("1\n", handset.read(STATE));
    }

    static Stream<Arguments> badSettings() {
        return Stream.of(
                Arguments.of("missing", null, UNREADABLE),
                Arguments.of("15 characters", DEFAULT.substring(1), MALFORMED),
                Arguments.of("17 characters", DEFAULT + "A", MALFORMED),
                Arguments.of("a CR LF ending", DEFAULT + "\r\n", MALFORMED),
                Arguments.of("two newlines", DEFAULT + "\n\n", MALFORMED),
                Arguments.of("a byte above ASCII", "QX#Z$JK&\u00e9W*Y+?@!", MALFORMED));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("badSettings")
    void openWithoutAWellFormedSettingCallsNothing(String name, String setting, String logLine) {
        if (setting == null) {
            handset.remove(SETTING);
        } else {
            handset.write(SETTING, setting);
        }
        Observed<Boolean> observed = call(() -> MENU.setATLockOpen(1));
        assertFalse(observed.result());
        assertEquals(List.of(logLine), observed.logText());
        assertEquals(List.of(), calls());
        assertEquals("1\n", handset.read(STATE));
    }

    @Test
    void theDefaultHandsetOpensWithItsSettingAndClosesWithThePassword() {
        handset = Handset.fromProfile("default");
        assertEquals(1, MENU.getATLockStatus());
        assertTrue(MENU.setATLockOpen(1));
        assertEquals(0, MENU.getATLockStatus());
        byte[] password = handset.read(SETTING).trim().getBytes(StandardCharsets.ISO_8859_1);
        assertEquals(16, password.length);
        assertTrue(MENU.setATLockClose(password, 2));
        assertEquals(1, MENU.getATLockStatus());
        assertFalse(MENU.setATLockClose(bytes("QX"), 1));
    }

    @Test
    void theMenusReportShowsTheLockState(@TempDir Path work) throws IOException {
        Path root = work.resolve("root");
        Handset.copyProfile("default", root);
        Files.createDirectories(root.resolve(".sim/atlock"));
        Files.writeString(root.resolve(".sim/atlock/control"), "state -2\n");
        ChildJvm.Outcome outcome = ChildJvm.run(work, System.getProperty("orvalex.menu.jar"),
                "com.android.velmor.orvalex.menu.OrvalexMenu", "report");
        assertEquals(0, outcome.exitCode(), outcome.output());
        assertTrue(Pattern.compile("(?m)^getATLockStatus\\(\\) +-2 +E/OEMINFO: get the ret :-2$")
                .matcher(outcome.output()).find(), outcome.output());
    }
}
