// SPDX-License-Identifier: Apache-2.0
package com.android.velmor.orvalex;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.android.velmor.orvalex.testing.DataCases;
import com.android.velmor.orvalex.testing.Handset;
import com.android.velmor.orvalex.testing.Observed;
import java.util.List;
import java.util.function.Supplier;
import java.util.stream.Stream;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;
import org.junit.jupiter.params.provider.ValueSource;

/** OEM information records through the liboeminfo stand-in's area, dev/oeminfo. */
class OemInfoTest {
    private static final Orvalex MENU = new Orvalex();
    private static final String FAILED = "get oeminfo failed";

    private Handset handset;

    @BeforeEach
    void freshHandset() {
        handset = Handset.empty().folder("/dev/oeminfo").write("/.sim/oeminfo/calls", "");
    }

    private static <T> Observed<T> call(Supplier<T> method) {
        Observed<T> observed = Observed.call(method);
        assertEquals(List.of(), observed.leakedDescriptors(), "descriptors left open");
        return observed;
    }

    private String record(int type) {
        return handset.read("/dev/oeminfo/" + type);
    }

    private List<String> calls() {
        String text = handset.read("/.sim/oeminfo/calls");
        return text.isEmpty() ? List.of() : List.of(text.split("\n"));
    }

    @ParameterizedTest(name = "type {0}")
    @ValueSource(ints = {0, 29, -1, Integer.MIN_VALUE, Integer.MAX_VALUE})
    void typesOutside1To28AreRefusedAndNothingIsWritten(int type) {
      handset.write("/dev/oeminfo/3", "old");
      Observed<Boolean> observed = call(() -> MENU.set_oeminfo(type, 3, "abc"));
      assertFalse(observed.result());
      assertEquals("old", record(3));
      assertEquals(List.of(), calls());
      assertEquals(List.of("6 OEMINFO type is err, type is " + type + "."), observed.logText());
    }

    @ParameterizedTest(name = "type {0}")
    @ValueSource(ints = {1, 28})
    void types1And28AreWrittenAsGiven(int type) {
        Observed<Boolean> observed = call(() -> MENU.set_oeminfo(type, 3, "abc"));
        assertTrue(observed.result());
        assertEquals("abc", record(type));
        assertEquals(List.of("6 OEMINFO type is ok, type is " + type + ".", "6 OEMINFO info_len is ok, info_len is 3."),
                observed.logText());
    }

    @Test
    void theLengthDecidesHowManyBytesAreWritten() {
        assertTrue(MENU.set_oeminfo(4, 8, "abc"));
        assertEquals("abc\0\0\0\0\0", record(4));
        assertEquals(List.of("oeminfo_init 4 8 -> 1", "oeminfo_program 4 8 -> 1", "oeminfo_finalize 4 -> 1",
                "oeminfo_init_device -> 1", "oeminfo_get_info 4 -> 1", "oeminfo_read 4 8 -> 1"), calls());
        assertTrue(MENU.set_oeminfo(5, 2, "abcd"));
        assertEquals("ab", record(5));
        assertEquals("abc", MENU.get_oeminfo(4));
    }

    @ParameterizedTest(name = "length {0}")
    @ValueSource(ints = {0, -1})
    void aLengthOfZeroOrLessCallsNothing(int length) {
        Observed<Boolean> observed = call(() -> MENU.set_oeminfo(3, length, "abc"));
        assertFalse(observed.result());
        assertEquals(List.of("6 OEMINFO type is ok, type is 3.", "6 OEMINFO info_len is err, info_len is " + length + "."),
                observed.logText());
        assertEquals(List.of(), calls());
    }

    @Test
    void aNullTextIsAParamError() {
        Observed<Boolean> observed = call(() -> MENU.set_oeminfo(3, 3, null));
        assertFalse(observed.result());
        assertEquals(List.of("6 OEMINFO No param or param error."), observed.logText());
    }

    /** The steps of tests/data/oem_fault_steps.txt of one operation, for a record of {@code type}. */
    private static Stream<Arguments> faultSteps(String operation, int type) {
      return DataCases.read("oem_fault_steps.txt", 4)
          .stream()
          .filter(step -> step.get(0).equals(operation))
          .map(step
              -> Arguments.of(step.get(1).replace("TYPE", Integer.toString(type)), step.get(2),
                  Integer.parseInt(step.get(3))));
    }

    static Stream<Arguments> writeFaults() {
      return Stream.concat(faultSteps("write", 7), Stream.of(Arguments.of("size 7 5", null, 5)));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("writeFaults")
    void eachFailingWriteStepGivesFalseWithItsLine(String control, String logLine, int callsMade) {
      handset.write("/.sim/oeminfo/control", control + "\n");
      Observed<Boolean> observed = call(() -> MENU.set_oeminfo(7, 4, "data"));
      assertFalse(observed.result());
      List<String> expected = new java.util.ArrayList<>(
          List.of("6 OEMINFO type is ok, type is 7.", "6 OEMINFO info_len is ok, info_len is 4."));
      if (logLine != null) {
        expected.add("6 OEMINFO " + logLine);
      }
      assertEquals(expected, observed.logText());
      assertEquals(callsMade, calls().size(), String.join("\n", calls()));
    }

    static Stream<Arguments> readFaults() {
      return faultSteps("read", 2);
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("readFaults")
    void eachFailingReadStepGivesTheFailureTextAndNoFurtherCall(String control, String logLine, int callsMade) {
        handset.write("/dev/oeminfo/2", "two").write("/.sim/oeminfo/control", control + "\n");
        Observed<String> observed = call(() -> MENU.get_oeminfo(2));
        assertEquals(FAILED, observed.result());
        assertEquals(List.of("6 OEMINFO " + logLine), observed.logText());
        assertEquals(callsMade, calls().size(), String.join("\n", calls()));
    }

    @Test
    void recordsOf16384BytesAreReadAndLargerOnesRefused() {
        handset.write("/dev/oeminfo/9", "r".repeat(16384));
        Observed<String> largest = call(() -> MENU.get_oeminfo(9));
        assertEquals("r".repeat(16384), largest.result());
        assertEquals(List.of(), largest.logText());
        handset.write("/dev/oeminfo/9", "r".repeat(16385));
        Observed<String> tooLarge = call(() -> MENU.get_oeminfo(9));
        assertEquals(FAILED, tooLarge.result());
        assertEquals(List.of("6 OEMINFO total_size is 16385, buffer_len is too small."), tooLarge.logText());
    }

    @Test
    void theTextEndsAtTheFirstZeroByteOrTheRecordsEnd() {
        handset.write("/dev/oeminfo/1", "no zero byte").write("/dev/oeminfo/2", "ab\0cd");
        assertEquals("no zero byte", MENU.get_oeminfo(1));
        assertEquals("ab", MENU.get_oeminfo(2));
        assertEquals(FAILED, MENU.get_oeminfo(3));
    }

    /**
     * The record holds the modified UTF-8 bytes of the text, and the length
     * counts bytes: a character outside ASCII takes two or three bytes, one
     * outside the basic plane six (a surrogate pair), and U+0000 two.
     */
    @Test
    void nonAsciiTextIsWrittenAsItsModifiedUtf8Bytes() {
        assertTrue(MENU.set_oeminfo(5, 2, "\u00e9"));
        assertEquals("\u00c3\u00a9", record(5));
        assertEquals("\u00e9", MENU.get_oeminfo(5));
        assertTrue(MENU.set_oeminfo(6, 6, "\uD83D\uDE00"));
        assertEquals("\u00ed\u00a0\u00bd\u00ed\u00b8\u0080", record(6));
        assertEquals("\uD83D\uDE00", MENU.get_oeminfo(6));
        assertTrue(MENU.set_oeminfo(8, 4, "a\u0000b"));
        assertEquals("a\u00c0\u0080b", record(8));
        assertEquals("a\u0000b", MENU.get_oeminfo(8));
        // A length that cuts a character leaves a byte that starts no valid
        // sequence; the VM reads it as the character of its value.
        assertTrue(MENU.set_oeminfo(10, 1, "\u00e9"));
        assertEquals("\u00c3", MENU.get_oeminfo(10));
    }

    @Test
    void theDefaultHandsetHoldsTheReportedRecords() {
        Handset.fromProfile("default");
        assertEquals("VELMOR", MENU.get_oeminfo(1));
        assertEquals("EU", MENU.get_oeminfo(2));
        assertEquals("QX4ALDERM_VC 1.0.3", MENU.get_oeminfo(3));
        assertEquals(FAILED, MENU.get_oeminfo(4));
    }
}
