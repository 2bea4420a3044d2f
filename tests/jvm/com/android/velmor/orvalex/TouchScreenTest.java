// SPDX-License-Identifier: Apache-2.0
package com.android.velmor.orvalex;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.android.velmor.orvalex.testing.DataCases;
import com.android.velmor.orvalex.testing.Handset;
import com.android.velmor.orvalex.testing.Observed;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.function.Supplier;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/** The touch-panel page: panel description, input-device scan, panel name and firmware upgrade. */
class TouchScreenTest {
    private static final Orvalex MENU = new Orvalex();
    private static final String TYPE_FILE = "/proc/tp_hw_type";
    private static final String VENDOR_FILE = "/sys/android_touch/vendor";
    private static final String VENDOR_LINE = "VLX-TP-01\n";
    private static final String ENTRY = "3 OEMINFO getTouchScreenVersion \\n";
    private static final String OPEN_ERROR = "3 OEMINFO touch screen open  ERROR\\n";
    private static final String IOCTL_ERROR = "3 OEMINFO ioctl ERROR\\n";
    private static final String OPENDIR = "3 OEMINFO getTouchScreenID: opendir \\n";
    private static final String QUERY_ERROR = "query error";

    private static <T> Observed<T> call(Supplier<T> method) {
        Observed<T> observed = Observed.call(method);
        assertEquals(List.of(), observed.leakedDescriptors(), "descriptors left open");
        return observed;
    }

    // getTouchScreenTypeInfo

    /** The type files of tests/data/touch_type_cases.txt, which the native test reads too. */
    static Stream<Arguments> typeFiles() {
      return DataCases.read("touch_type_cases.txt", 3)
          .stream()
          .map(c -> Arguments.of(c.get(0), c.get(1), c.get(2)));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("typeFiles")
    void theDescriptionIsAssembledFromTheTypeFile(String name, String typeFile, String expected) {
        Handset.empty().write(TYPE_FILE, typeFile).write(VENDOR_FILE, VENDOR_LINE);
        Observed<String> observed = call(MENU::getTouchScreenTypeInfo);
        assertEquals(expected, observed.result());
        List<String> log = observed.logText();
        assertEquals("6 OEMINFO Enter getTouchSensorInfo", log.get(0));
        String last = expected.startsWith("query1")
                ? "6 OEMINFO read Error" : "6 OEMINFO getTouchSensorInfo strOutput = " + expected;
        assertEquals(last, log.get(log.size() - 1));
    }

    @Test
    void theWorkedExampleLogsEveryStep() {
        Handset.empty().write(TYPE_FILE, "id:abc\nany text\nany text\nvendor:3\nfw:12\n");
        Observed<String> observed = call(MENU::getTouchScreenTypeInfo);
        assertEquals("abc-ts-Truly.12", observed.result());
        assertEquals(List.of("6 OEMINFO Enter getTouchSensorInfo",
                "6 OEMINFO strOutputTmp = id:abc\\n", "6 OEMINFO intLen = 0", "6 OEMINFO &(strInput[i+1]) = abc\\n",
                "6 OEMINFO strOutputTmp = any text\\n", "6 OEMINFO strOutputTmp = any text\\n",
                "6 OEMINFO strOutputTmp = vendor:3\\n", "6 OEMINFO intLen = 7", "6 OEMINFO &(strInput[i+1]) = 3\\n",
                "6 OEMINFO factory = 3",
                "6 OEMINFO strOutputTmp = fw:12\\n", "6 OEMINFO intLen = 13", "6 OEMINFO &(strInput[i+1]) = 12\\n",
                "6 OEMINFO getTouchSensorInfo strOutput = abc-ts-Truly.12"), observed.logText());
    }

    @Test
    void aLineWithoutColonLogsAnEmptyValue() {
        Handset.empty().write(TYPE_FILE, "abc\n\n\nvendor3\nfw:12\n");
        Observed<String> observed = call(MENU::getTouchScreenTypeInfo);
        assertEquals("-ts-.12", observed.result());
        List<String> log = observed.logText();
        assertEquals(List.of("6 OEMINFO intLen = 0", "6 OEMINFO &(strInput[i+1]) = "), log.subList(2, 4));
        // The vendor character of an empty value is its terminator.
        assertTrue(log.contains("6 OEMINFO factory = \\x00"), String.join("\n", log));
    }

    @Test
    void aTypeFileThatFailsLeavesTheVendorFileUnread() {
        Handset handset = Handset.empty().write(TYPE_FILE, "id:abc\nx\n").write(VENDOR_FILE, VENDOR_LINE)
                .write("/.sim/open-fail" + VENDOR_FILE, "once\n");
        Observed<String> observed = call(MENU::getTouchScreenTypeInfo);
        assertEquals("query1 get error", observed.result());
        assertEquals(List.of("6 OEMINFO Enter getTouchSensorInfo", "6 OEMINFO strOutputTmp = id:abc\\n",
                "6 OEMINFO intLen = 0", "6 OEMINFO &(strInput[i+1]) = abc\\n", "6 OEMINFO strOutputTmp = x\\n",
                "6 OEMINFO read Error"), observed.logText());
        assertEquals("once\n", handset.read("/.sim/open-fail" + VENDOR_FILE), "the vendor file was opened");
    }

    static Stream<Arguments> vendorFiles() {
        String fifty = "0123456789".repeat(5);
        return Stream.of(
                Arguments.of("a line with its newline", VENDOR_LINE, VENDOR_LINE, true),
                Arguments.of("first line only", "one\ntwo\n", "one\n", true),
                Arguments.of("49 characters of a longer line", fifty + "\n", fifty.substring(0, 49), true),
                Arguments.of("empty", "", "query2  get error", false),
                Arguments.of("a folder", null, "query2  get error", false));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("vendorFiles")
    void withoutTypeFileTheVendorFileAnswers(String name, String vendorFile, String expected, boolean logged) {
        Handset handset = Handset.empty();
        if (vendorFile != null) {
            handset.write(VENDOR_FILE, vendorFile);
        } else {
            handset.folder(VENDOR_FILE);
        }
        Observed<String> observed = call(MENU::getTouchScreenTypeInfo);
        assertEquals(expected, observed.result());
        List<String> log = new ArrayList<>(List.of("6 OEMINFO Enter getTouchSensorInfo"));
        if (logged) {
            log.add("6 OEMINFO getTouchSensorInfo strOutput = " + expected.replace("\n", "\\n"));
        }
        assertEquals(log, observed.logText());
    }

    @Test
    void withNeitherFileItIsAnOpenError() {
        Handset.empty();
        Observed<String> observed = call(MENU::getTouchScreenTypeInfo);
        assertEquals("fopen Error", observed.result());
        assertEquals(List.of("6 OEMINFO Enter getTouchSensorInfo", "6 OEMINFO fopen Error"), observed.logText());
    }

    // getTouchScreenID

    private static final String MULTI_TOUCH = "name panel\nabs 48 53 54\n";
    private static final String SINGLE_TOUCH = "name pad\nkey 330\nabs 0 1\n";
    private static final String KEYPAD = "name keys\nkey 114 115 116\n";
    private static final Pattern OPEN_LINE = Pattern.compile("3 OEMINFO getTouchScreenID: open (\\S+) = (-?\\d+)\\\\n");

    /** The scan's log with every descriptor number written as FD (a failed open keeps its -1). */
    private static List<String> scanLog(Observed<String> observed) {
        return observed.logText().stream()
                .map(line -> line.matches(".* = \\d+\\\\n") ? line.replaceAll("= \\d+\\\\n$", "= FD\\\\n") : line)
                .toList();
    }

    private static String opened(String path) {
        return "3 OEMINFO getTouchScreenID: open " + path + " = FD\\n";
    }

    private static String closed(String path) {
        return "3 OEMINFO getTouchScreenID: close " + path + " = FD\\n";
    }

    private static Observed<String> scan() {
        Observed<String> observed = call(MENU::getTouchScreenID);
        assertEquals(QUERY_ERROR, observed.result());
        return observed;
    }

    @Test
    void withoutInputFolderNothingIsOpened() {
        Handset.empty();
        assertEquals(List.of(ENTRY), scan().logText());
    }

    @Test
    void anEmptyInputFolderEndsWithTheFirstDevicesOpen() {
        Handset.empty().folder("/dev/input");
        assertEquals(List.of(ENTRY, OPENDIR, OPEN_ERROR), scan().logText());
    }

    @Test
    void devicesThatAreNotTouchDevicesAreClosedAndTheFirstDeviceIsOpened() {
        Handset.empty().write("/dev/input/event0", KEYPAD);
        assertEquals(List.of(ENTRY, OPENDIR, opened("/dev/input/event0"), closed("/dev/input/event0"), IOCTL_ERROR),
                scanLog(scan()));
    }

    @Test
    void aMultiTouchDeviceEndsTheScan() {
        Handset.empty().write("/dev/input/event4", MULTI_TOUCH);
        assertEquals(List.of(ENTRY, OPENDIR, opened("/dev/input/event4"), "3 OEMINFO /dev/input/event4 ioctl ERROR\\n"),
                scanLog(scan()));
    }

    @Test
    void aSingleTouchDeviceEndsTheScan() {
        Handset.empty().write("/dev/input/event2", SINGLE_TOUCH);
        assertEquals(List.of(ENTRY, OPENDIR, opened("/dev/input/event2"), "3 OEMINFO event1 ioctl ERROR\\n"),
                scanLog(scan()));
    }

    @Test
    void theScanStopsAtTheFirstTouchDevice() {
        // The folder's order is the file system's: of two touch devices, one is opened.
        Handset.empty().write("/dev/input/event1", MULTI_TOUCH).write("/dev/input/event2", MULTI_TOUCH);
        List<String> log = scanLog(scan());
        assertEquals(4, log.size(), String.join("\n", log));
        Matcher open = OPEN_LINE.matcher(log.get(2).replace("= FD", "= 0"));
        assertTrue(open.matches(), log.get(2));
        assertEquals("3 OEMINFO " + open.group(1) + " ioctl ERROR\\n", log.get(3));
    }

    @Test
    void aFailedQueryLeavesItsMaskZero() {
        Handset.empty()
                .write("/dev/input/event0", "name pad\nkey 330\nabs 0 1\nfail key\n")
                .write("/dev/input/event1", "name panel\nabs 48 53 54\nfail abs\n");
        List<String> log = scanLog(scan());
        for (String device : List.of("/dev/input/event0", "/dev/input/event1")) {
            int open = log.indexOf(opened(device));
            assertTrue(open > 0, device + " not opened:\n" + String.join("\n", log));
            String query = device.endsWith("0") ? "EV_KEY" : "EV_ABS";
            assertEquals(List.of("6 OEMINFO cant find '" + device + "' " + query + " input devices.\\n", closed(device)),
                    log.subList(open + 1, open + 3));
        }
        assertEquals(List.of(ENTRY, OPENDIR), log.subList(0, 2));
        assertEquals(IOCTL_ERROR, log.get(log.size() - 1));
        assertEquals(9, log.size(), String.join("\n", log));
    }

    @Test
    void entriesThatDoNotOpenAreLoggedAndPassedOver() throws IOException {
        Handset handset = Handset.empty()
                .write("/dev/input/.hidden", KEYPAD)
                .write("/.sim/open-fail/dev/input/.hidden", "always\n")
                .write("/dev/input/event0", KEYPAD)
                .write("/.sim/open-fail/dev/input/event0", "always\n");
        Files.createSymbolicLink(handset.path("/dev/input/event7"), Path.of("missing"));
        List<String> log = scanLog(scan());
        List<String> opens = new ArrayList<>(log.subList(2, 5));
        opens.sort(null);
        assertEquals(List.of("3 OEMINFO getTouchScreenID: open /dev/input/.hidden = -1\\n",
                "3 OEMINFO getTouchScreenID: open /dev/input/event0 = -1\\n",
                "3 OEMINFO getTouchScreenID: open /dev/input/event7 = -1\\n"), opens);
        assertEquals(List.of(ENTRY, OPENDIR, OPEN_ERROR), List.of(log.get(0), log.get(1), log.get(5)));
    }

    @Test
    void theDefaultHandsetsTouchPanelEndsItsScan() {
        Handset.fromProfile("default");
        List<String> log = scanLog(scan());
        assertEquals(List.of(ENTRY, OPENDIR), log.subList(0, 2));
        assertEquals("3 OEMINFO /dev/input/event0 ioctl ERROR\\n", log.get(log.size() - 1));
    }

    // getTouchScreenVersion

    static Stream<Arguments> panelNames() {
        String forty = "N".repeat(40);
        return Stream.of(
                Arguments.of("a name", "name VLX touch 3\n", "VLX touch 3", true),
                Arguments.of("39 characters", "name " + "N".repeat(39) + "\n", "N".repeat(39), true),
                Arguments.of("40 characters, no NUL", "name " + forty + "\n", forty, true),
                Arguments.of("longer than 40", "name " + forty + "tail\n", forty, true),
                Arguments.of("an empty name", "name\n", "", true),
                Arguments.of("no name", "key 330\n", QUERY_ERROR, false),
                Arguments.of("a failing query", "name VLX\nfail name\n", QUERY_ERROR, false));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("panelNames")
    void theVersionIsTheFirstDevicesName(String name, String device, String expected, boolean answered) {
        Handset.empty().write("/dev/input/event0", device);
        Observed<String> observed = call(MENU::getTouchScreenVersion);
        assertEquals(expected, observed.result());
        assertEquals(List.of(ENTRY, answered ? "3 OEMINFO dbgmark getTouchScreenVersion result = " + expected + "\\n"
                : IOCTL_ERROR), observed.logText());
    }

    @Test
    void withoutTheFirstDeviceTheVersionIsAnOpenError() {
        Handset.empty().write("/dev/input/event1", "name other\n");
        Observed<String> observed = call(MENU::getTouchScreenVersion);
        assertEquals(QUERY_ERROR, observed.result());
        assertEquals(List.of(ENTRY, OPEN_ERROR), observed.logText());
    }

    // touchScreenFirmwareUpgrade

    private static final String CONTROL = "/sys/touch_screen/update_firmware";

    @Test
    void theUpgradeWritesTheOneByteCommand() {
        Handset handset = Handset.empty().write(CONTROL, "");
        Observed<Integer> observed = call(MENU::touchScreenFirmwareUpgrade);
        assertEquals(1, observed.result());
        assertEquals("2", handset.read(CONTROL));
        assertEquals(List.of(ENTRY, "3 OEMINFO dbgmark touchScreenFirmwareUpgrade ret = 1\\n"), observed.logText());
    }

    @Test
    void withoutTheControlFileTheUpgradeFails() {
        Handset.empty();
        Observed<Integer> observed = call(MENU::touchScreenFirmwareUpgrade);
        assertEquals(-1, observed.result());
        assertEquals(List.of(ENTRY, OPEN_ERROR), observed.logText());
    }

    @Test
    void aFailedWriteIsReportedAsItsResult() throws IOException {
        Handset handset = Handset.empty().folder("/sys/touch_screen");
        Files.createSymbolicLink(handset.path(CONTROL), Path.of("/dev/full"));
        Observed<Integer> observed = call(MENU::touchScreenFirmwareUpgrade);
        assertEquals(-1, observed.result());
        assertEquals(List.of(ENTRY, "3 OEMINFO dbgmark touchScreenFirmwareUpgrade ret = -1\\n"), observed.logText());
    }
}
