// SPDX-License-Identifier: Apache-2.0
package com.android.velmor.orvalex;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.android.velmor.orvalex.testing.ChildJvm;
import com.android.velmor.orvalex.testing.Handset;
import com.android.velmor.orvalex.testing.MenuMethods;
import com.android.velmor.orvalex.testing.Observed;

import java.lang.reflect.Method;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/** The NV-backed methods on a handset whose dev/nve0 is an NV image. */
class NvDataTest {
    private static final Orvalex MENU = new Orvalex();
    private static final String OK = "6 OEMINFO velmOperaNVWR read or write nv file ok";
    private static final String IOCTL_ERROR = "6 OEMINFO velmOperaNVWR read or write nv file error";
    private static final String OPEN_ERROR = "6 OEMINFO velmOperaNVWR open nv file error =-1";
    private static final String SIZEOF = "6 OEMINFO sizeof is:1";

    private static Handset withImage(String image) {
        return Handset.empty().write("/dev/nve0", image);
    }

    private static <T> Observed<T> call(java.util.function.Supplier<T> method) {
        Observed<T> observed = Observed.call(method);
        assertEquals(List.of(), observed.leakedDescriptors(), "descriptors left open");
        return observed;
    }

    /** The request records the driver received, as hex texts of 124 bytes. */
    private static List<byte[]> requests(Handset handset) {
        List<byte[]> records = new ArrayList<>();
        for (String line : handset.read("/.sim/nve0/requests").split("\n")) {
            if (line.isEmpty()) {
                continue;
            }
            byte[] record = new byte[124];
            for (int i = 0; i < record.length; i++) {
                record[i] = (byte) Integer.parseInt(line.substring(2 * i, 2 * i + 2), 16);
            }
            records.add(record);
        }
        return records;
    }

    static Stream<Arguments> usbModes() {
        return Stream.of(
                Arguments.of("101 USBPORT \"3\"\n", 3, "6 OEMINFO usbmode get ok\\n"),
                Arguments.of("101 USBPORT \"abc\"\n", -1, "6 OEMINFO usbmode get ok\\n"),
                Arguments.of("101 USBPORT\n", -1, "6 OEMINFO usbmode get ok\\n"),
                Arguments.of("101 USBPORT \"3\" @fail\n", 0, "6 OEMINFO usbmode ioctl error\\n"),
                Arguments.of("101 USBPORT \"3\" @answer=1\n", 0, "6 OEMINFO usbmode ioctl error\\n"),
                Arguments.of(null, 0, "6 OEMINFO nve partion open error\\n"));
    }

    @ParameterizedTest(name = "{0} gives {1}")
    @MethodSource("usbModes")
    void getUSBModeGivesTheStoredModeOrItsFailureValue(String image, int mode, String logLine) {
        if (image == null) {
            Handset.empty();
        } else {
            withImage(image);
        }
        Observed<Integer> observed = call(MENU::getUSBMode);
        assertEquals(mode, observed.result());
        assertEquals(List.of(logLine), observed.logText());
    }

    @Test
    void setUSBModeSendsTheDecimalTextWithItsLength() {
        Handset handset = withImage("101 USBPORT \"0\"\n").write("/.sim/nve0/requests", "");
        Observed<Boolean> observed = call(() -> MENU.setUSBMode(-12));
        assertTrue(observed.result());
        assertEquals(List.of(), observed.logText());
        byte[] record = requests(handset).get(0);
        assertEquals(3, record[16] & 0xff | (record[17] & 0xff) << 8, "valid size");
        assertEquals("-12", new String(record, 20, 3, java.nio.charset.StandardCharsets.ISO_8859_1));
        assertEquals(0, record[23]);
        assertEquals("101 USBPORT \"-12\"\n", handset.read("/dev/nve0"));
        assertEquals(-12, MENU.getUSBMode());
    }

    @Test
    void setUSBModeFailsWithoutTheDeviceOrWithANonZeroAnswer() {
        Handset.empty();
        Observed<Boolean> absent = call(() -> MENU.setUSBMode(1));
        assertFalse(absent.result());
        assertEquals(List.of("6 OEMINFO nve partion open error\\n"), absent.logText());
        withImage("101 USBPORT \"0\" @answer=7\n");
        Observed<Boolean> refused = call(() -> MENU.setUSBMode(1));
        assertFalse(refused.result());
        assertEquals(List.of("6 OEMINFO usbmode ioctl error\\n"), refused.logText());
    }

    @Test
    void logOnOffStoresTheLowByteThatLogSwitchQueryReads() {
        Handset handset = withImage("208 LOGCTL 00\n");
        Observed<Boolean> written = call(() -> MENU.logOnOff(257));
        assertTrue(written.result());
        assertEquals(List.of(SIZEOF, OK, "6 OEMINFO write nv for log switch succuss"), written.logText());
        assertEquals("208 LOGCTL 01\n", handset.read("/dev/nve0"));
        Observed<Integer> read = call(MENU::logSwitchQuery);
        assertEquals(1, read.result());
        assertEquals(List.of(SIZEOF, OK, "6 OEMINFO read nv for log switch succuss"), read.logText());
        withImage("208 LOGCTL ff\n");
        assertEquals(255, MENU.logSwitchQuery());
    }

    @Test
    void logSwitchFailuresAreMinusOneAndFalse() {
        Handset.empty();
        Observed<Integer> read = call(MENU::logSwitchQuery);
        assertEquals(-1, read.result());
        assertEquals(List.of(SIZEOF, OPEN_ERROR, "6 OEMINFO read nv for log switch fail"), read.logText());
        withImage("208 LOGCTL 01 @fail\n");
        Observed<Boolean> written = call(() -> MENU.logOnOff(0));
        assertFalse(written.result());
        assertEquals(List.of(SIZEOF, IOCTL_ERROR, "6 OEMINFO write nv for log switch fail"), written.logText());
    }

    @Test
    void readNv114WithBothReadsFailingPublishes128SpacesAndIsFalse() {
      Handset.empty();
      Orvalex.m_nv114 = "before";
      Observed<Boolean> observed = call(MENU::readNv114);
      assertFalse(observed.result());
      assertEquals(" ".repeat(128), Orvalex.m_nv114);
      assertEquals(List.of("6 OEMINFO readNv114\\n", OPEN_ERROR, OPEN_ERROR,
                       "6 OEMINFO read nv failed retNv = 1, retNvSec = 1",
                       "6 OEMINFO Read Result: faciInfoArray1 = \\n", "6 OEMINFO dbgmark readNv114 END\\n"),
          observed.logText());
    }

    @Test
    void readNv114WithOneItemReadIsTrue() {
      withImage("175 FAC11 \"FAC\" @fail\n176 FAC12 \"tail\"\n");
      Orvalex.m_nv114 = "before";
      Observed<Boolean> observed = call(MENU::readNv114);
      assertTrue(observed.result());
      assertEquals(" ".repeat(104) + "tail"
              + " ".repeat(20),
          Orvalex.m_nv114);
    }

    @Test
    void readNv114TurnsZeroAndHighBytesIntoSpaces() {
        withImage("175 FAC11 \"FAC\" 80 ff 00 01 7f \"ok\"\n176 FAC12 \"tail\" c3a9\n");
        Observed<Boolean> observed = call(MENU::readNv114);
        assertTrue(observed.result());
        String expected = "FAC   \u0001\u007fok" + " ".repeat(104 - 10) + "tail" + " ".repeat(20);
        assertEquals(expected, Orvalex.m_nv114);
        assertEquals(128, Orvalex.m_nv114.length());
        assertEquals("6 OEMINFO Read Result: faciInfoArray1 = FAC\\x80\\xff\\n", observed.logText().get(3));
    }

    @Test
    void boardAndSerialTextsComeWholeShortOrAsTheirFailureText() {
        String board = "QX4R7120M_VB_36712-0123456789ABC";
        withImage("2 SN \"0123456789ABCDEF\"\n209 BSN \"" + board + "\"\n");
        Observed<String> fullBoard = call(MENU::getBoardInfo);
        assertEquals(board, fullBoard.result());
        assertEquals(List.of(OK), fullBoard.logText());
        assertEquals("0123456789ABCDEF", MENU.get_sninfo());
        withImage("2 SN \"SN1\" 00 \"hidden\"\n209 BSN \"QX4\"\n");
        assertEquals("QX4", MENU.getBoardInfo());
        assertEquals("SN1", MENU.get_sninfo());
        withImage("2 SN @fail\n");
        Observed<String> failedBoard = call(MENU::getBoardInfo);
        assertEquals("get borad failed", failedBoard.result());
        assertEquals(List.of(IOCTL_ERROR), failedBoard.logText());
        Observed<String> failedSerial = call(MENU::get_sninfo);
        assertEquals("get sn failed", failedSerial.result());
        assertEquals(List.of(IOCTL_ERROR), failedSerial.logText());
    }

    /**
     * Item bytes that are not modified UTF-8 (an erased 0xff, a lone 0x80)
     * reach Java as the characters of the same value, and nothing else of
     * the text is lost.
     */
    @Test
    void bytesThatAreNotModifiedUtf8ReachJavaAsTheCharactersOfTheSameValue() {
        withImage("209 BSN \"ab\" ff \"cd\"\n2 SN \"x\" 80 \"yz\"\n");
        assertEquals("ab\u00ffcd", MENU.getBoardInfo());
        assertEquals("x\u0080yz", MENU.get_sninfo());
    }

    /**
     * A character beyond U+FFFF in standard UTF-8 (four bytes) reaches Java
     * as that character, a surrogate pair; four bytes that form no character
     * (overlong, or beyond U+10FFFF) stay the characters of their values.
     */
    @Test
    void aFourByteCharacterReachesJavaWhole() {
      withImage("209 BSN \"a\" f09f9880 \"b\" f48fbfbf\n2 SN f08fbfbf f4908080\n");
      String board = MENU.getBoardInfo();
      assertEquals("a\uD83D\uDE00b\uDBFF\uDFFF", board);
      assertEquals(List.of((int) 'a', 0x1F600, (int) 'b', 0x10FFFF), board.codePoints().boxed().toList());
      assertEquals("\u00F0\u008F\u00BF\u00BF\u00F4\u0090\u0080\u0080", MENU.get_sninfo());
    }

    @Test
    void theDefaultHandsetHoldsEveryItem() {
        Handset.fromProfile("default");
        assertEquals("QX4A2409000123", MENU.get_sninfo());
        assertEquals("QX4R7120M_VB_36712", MENU.getBoardInfo());
        assertEquals(0, MENU.getUSBMode());
        assertEquals(1, MENU.logSwitchQuery());
        assertTrue(MENU.readNv114());
        assertTrue(Orvalex.m_nv114.startsWith("PCBA:PASS RF:PASS"), Orvalex.m_nv114);
        assertEquals(128, Orvalex.m_nv114.length());
    }

    /** A menu class whose m_nv114 is not a String: readNv114 leaves the lookup's error to the caller. */
    private static final String FIELD_PROBE = """
            public class FieldProbe {
                public static void main(String[] args) {
                    com.android.velmor.orvalex.Orvalex menu = new com.android.velmor.orvalex.Orvalex();
                    try {
                        System.out.println("returned " + menu.readNv114());
                    } catch (Throwable t) {
                        System.out.println("threw " + t.getClass().getName());
                    }
                    System.out.println("field " + com.android.velmor.orvalex.Orvalex.m_nv114);
                }
            }
            """;

    @Test
    void readNv114LeavesAFailedFieldLookupPendingAndCallsNothingMore(@TempDir Path work) {
        StringBuilder menu = new StringBuilder("package com.android.velmor.orvalex;\npublic class Orvalex {\n")
                .append("    static { System.loadLibrary(\"orvalex\"); }\n")
                .append("    public static int m_nv114 = 7;\n");
        for (Method method : MenuMethods.natives()) {
            List<String> parameters = new ArrayList<>();
            Class<?>[] types = method.getParameterTypes();
            for (int i = 0; i < types.length; i++) {
                parameters.add(types[i].getSimpleName() + " a" + i);
            }
            menu.append("    public native ").append(method.getReturnType().getSimpleName()).append(' ')
                    .append(method.getName()).append('(').append(String.join(", ", parameters)).append(");\n");
        }
        menu.append("}\n");
        Path classes = ChildJvm.compile(work, Map.of("FieldProbe.java", FIELD_PROBE,
                "com/android/velmor/orvalex/Orvalex.java", menu.toString()));
        ChildJvm.Outcome outcome = ChildJvm.run(work, classes.toString(), "FieldProbe");
        assertEquals(0, outcome.exitCode(), outcome.output());
        assertTrue(outcome.output().contains("threw java.lang.NoSuchFieldError\nfield 7\n"), outcome.output());
        assertFalse(outcome.output().contains("WARNING"), outcome.output());
        List<String> log = outcome.logText();
        assertEquals("6 OEMINFO dbgmark readNv114 END\\n", log.get(log.size() - 1));
    }
}
