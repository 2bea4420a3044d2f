// SPDX-License-Identifier: Apache-2.0
package com.android.velmor.orvalex;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.android.velmor.orvalex.testing.Handset;
import com.android.velmor.orvalex.testing.Observed;

import java.nio.charset.StandardCharsets;
import java.util.List;
import java.util.function.Supplier;
import java.util.stream.Stream;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

class FixedAnswersTest {
    private static final Orvalex MENU = new Orvalex();

    @BeforeEach
    void freshHandset() {
        Handset.empty();
    }

    static Stream<Arguments> fixedAnswers() {
        return Stream.of(
                answer("lockFreq(5)", () -> MENU.lockFreq(5), true),
                answer("lockFreq(-1)", () -> MENU.lockFreq(-1), true),
                answer("diagLock", MENU::diagLock, false),
                answer("export_OTP_QCN", MENU::export_OTP_QCN, 0),
                answer("updateCompass", MENU::updateCompass, true),
                answer("setWakeFlag(1)", () -> MENU.setWakeFlag(1), false),
                answer("setWakeFlag(MIN)", () -> MENU.setWakeFlag(Integer.MIN_VALUE), false),
                answer("getWakeFlag", MENU::getWakeFlag, 0),
                answer("setChangingFlag(1)", () -> MENU.setChangingFlag(1), false),
                answer("getChargingFlag", MENU::getChargingFlag, 0),
                answer("initPLMN", MENU::initPLMN, true, "6 OEMINFO dbgmark initPLMN  end\\n"),
                answer("updateModemAndApp", MENU::updateModemAndApp, true, "6 OEMINFO doUpdateFromSDCard"),
                answer("InitNVBkInfo", MENU::InitNVBkInfo, false,
                        "6 OEMINFO dbgmark InitNVBkInfo\\n",
                        "6 OEMINFO dbgmark InitNVBkInfo  read result = 0\\n",
                        "6 OEMINFO dbgmark InitNVBkInfo  read len = 0\\n",
                        "6 OEMINFO dbgmark InitNVBkInreadNv114fo  end\\n"),
                answer("getQfuseStatus", MENU::getQfuseStatus, 0,
                        "3 OEMINFO getQfuseStatus\\n", "3 OEMINFO getQfuseStatus, qfuse state = 0\\n"),
                answer("readMemType", MENU::readMemType, "", "3 OEMINFO readMemType is \\n"),
                answer("diagLockStateQuery", MENU::diagLockStateQuery, false,
                        "6 OEMINFO dbgmark diagLockStateQuery\\n",
                        "6 OEMINFO dbgmark diagUnLock output = 0",
                        "6 OEMINFO dbgmark diagUnLock output = 0"));
    }

    private static Arguments answer(String name, Supplier<Object> call, Object expected, String... log) {
        return Arguments.of(name, call, expected, List.of(log));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("fixedAnswers")
    void returnsItsFixedAnswerAndLogsExactly(String name, Supplier<Object> call, Object expected, List<String> log) {
        Observed<Object> observed = Observed.call(call);
        assertEquals(expected, observed.result());
        assertEquals(log, observed.logText());
        assertEquals(List.of(), observed.leakedDescriptors());
    }

    static Stream<Arguments> frequencies() {
        return Stream.of(
                Arguments.of("", false, "6 OEMINFO lockCdmaFreq lock paramter = "),
                Arguments.of("283", true, "6 OEMINFO lockCdmaFreq lock paramter = 283"),
                Arguments.of("%s%n", true, "6 OEMINFO lockCdmaFreq lock paramter = %s%n"),
                // The log carries the modified UTF-8 bytes of the text.
                Arguments.of("\u03a9", true, "6 OEMINFO lockCdmaFreq lock paramter = \\xce\\xa9"));
    }

    @ParameterizedTest(name = "lockCdmaFreq(\"{0}\")")
    @MethodSource("frequencies")
    void lockCdmaFreqIsTrueForAnyTextButTheEmptyOne(String text, boolean expected, String logLine) {
        Observed<Boolean> observed = Observed.call(() -> MENU.lockCdmaFreq(text));
        assertEquals(expected, observed.result());
        assertEquals(List.of(logLine), observed.logText());
    }

    static Stream<Arguments> passwords() {
        String ascii16 = "0123456789abcdef";
        String cjk16 = "\u5bc6\u7801".repeat(8);
        return Stream.of(
                Arguments.of(ascii16, 16),
                Arguments.of(ascii16 + "g", 17),
                Arguments.of(cjk16, 16),
                Arguments.of(cjk16 + "\u5bc6", 17),
                // One character outside the basic plane is two UTF-16 units.
                Arguments.of("\uD83D\uDE00".repeat(8), 16),
                Arguments.of("", 0));
    }

    @ParameterizedTest(name = "diagUnLock of {1} units")
    @MethodSource("passwords")
    void diagUnLockLogsOnlyTheLengthInUtf16Units(String password, int units) {
        Observed<Boolean> observed = Observed.call(() -> MENU.diagUnLock(password));
        assertFalse(observed.result());
        List<String> expected = units <= 16
                ? List.of("6 OEMINFO dbgmark diagUnLock password len = " + units,
                        "6 OEMINFO dbgmark diagUnLock output = 0", "6 OEMINFO dbgmark diagUnLock output = 0")
                : List.of("6 OEMINFO dbgmark diagUnLock password len = " + units);
        assertEquals(expected, observed.logText());
        if (!password.isEmpty()) {
            String asLogged = new String(password.getBytes(StandardCharsets.UTF_8), StandardCharsets.ISO_8859_1);
            observed.log().forEach(line -> assertFalse(line.message().contains(asLogged)));
        }
    }

    @Test
    void nullStringsGiveFalseAndLogNothing() {
        Observed<Boolean> frequency = Observed.call(() -> MENU.lockCdmaFreq(null));
        assertFalse(frequency.result());
        assertEquals(List.of(), frequency.log());
        Observed<Boolean> password = Observed.call(() -> MENU.diagUnLock(null));
        assertFalse(password.result());
        assertEquals(List.of(), password.log());
    }

    @Test
    void readMemTypeIsAnEmptyStringNotNull() {
        String memType = MENU.readMemType();
        assertTrue(memType != null && memType.isEmpty());
    }
}
