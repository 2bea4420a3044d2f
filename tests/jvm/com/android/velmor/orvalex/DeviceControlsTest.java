// SPDX-License-Identifier: Apache-2.0
package com.android.velmor.orvalex;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.android.velmor.orvalex.testing.Handset;
import com.android.velmor.orvalex.testing.Observed;

import java.io.IOException;
import java.io.UncheckedIOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Collections;
import java.util.List;
import java.util.function.Supplier;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * The USB switch, the console log level and the internal card check on the
 * handset's kernel files. A node linked to /dev/full stands for a driver
 * that refuses the write: every write to it fails.
 */
class DeviceControlsTest {
    private static final Orvalex MENU = new Orvalex();
    private static final String SWITCH = "/sys/devices/virtual/usbswitch/usbsw/swstate";
    private static final String PRINTK = "/proc/sys/kernel/printk";
    private static final String MOUNTS = "/proc/mounts";
    private static final String LEVEL_ERROR = "6 OEMINFO logPriority value is err\\n";
    private static final String COMPARED = "6 OEMINFO innerSdCardOnly strncmp";
    private static final String NONE_BEGINS = "6 OEMINFO innerSdCardOnly return result: true";
    private static final String ONE_BEGINS = "6 OEMINFO innerSdCardOnly return false";

    private static <T> Observed<T> call(Supplier<T> method) {
        Observed<T> observed = Observed.call(method);
        assertEquals(List.of(), observed.leakedDescriptors(), "descriptors left open");
        return observed;
    }

    private static Handset withFullDevice(String devicePath) {
        Handset handset = Handset.empty();
        Path node = handset.path(devicePath);
        try {
            Files.createDirectories(node.getParent());
            Files.createSymbolicLink(node, Path.of("/dev/full"));
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
        return handset;
    }

    private static List<String> levelLine(int level) {
        return List.of("6 OEMINFO logOnOff logPrioritySetting  = " + level);
    }

    // ctrlUSBSwitch

    static Stream<Arguments> switchModes() {
        return Stream.of(Arguments.of(5, "5\n"), Arguments.of(0, "0\n"), Arguments.of(-1, "-1\n"));
    }

    @ParameterizedTest(name = "mode {0}")
    @MethodSource("switchModes")
    void theUsbSwitchTakesTheModeAndANewline(int mode, String written) {
        Handset handset = Handset.empty().write(SWITCH, "");
        Observed<Boolean> observed = call(() -> MENU.ctrlUSBSwitch(mode));
        assertTrue(observed.result());
        assertEquals(written, handset.read(SWITCH));
        assertEquals(List.of("6 OEMINFO usbArrayBuf write len:" + written.length() + "\\n",
                "6 OEMINFO usbswitch write ok\\n"), observed.logText());
    }

    @Test
    void theUsbSwitchRefusesMode6BeforeOpeningAnything() {
        Handset handset = Handset.empty().write(SWITCH, "0\n");
        Observed<Boolean> observed = call(() -> MENU.ctrlUSBSwitch(6));
        assertFalse(observed.result());
        assertEquals(List.of("6 OEMINFO usbswitch input mode error\\n"), observed.logText());
        assertEquals("0\n", handset.read(SWITCH));
    }

    @Test
    void theUsbSwitchReportsAMissingNodeAndARefusedWrite() {
        Handset.empty();
        Observed<Boolean> missing = call(() -> MENU.ctrlUSBSwitch(1));
        assertFalse(missing.result());
        assertEquals(List.of("6 OEMINFO usbswitch open error\\n"), missing.logText());
        withFullDevice(SWITCH);
        Observed<Boolean> refused = call(() -> MENU.ctrlUSBSwitch(-1));
        assertFalse(refused.result());
        assertEquals(List.of("6 OEMINFO usbArrayBuf write len:3\\n", "6 OEMINFO usbswitch write error\\n"),
                refused.logText());
    }

    // logPrioritySetting

    static Stream<Arguments> levels() {
        return Stream.of(
                Arguments.of(7, true, "7\t4\t1\t7\n"),
                Arguments.of(0, true, "0\t4\t1\t7\n"),
                Arguments.of(8, false, "4\t4\t1\t7\n"),
                Arguments.of(-1, false, "4\t4\t1\t7\n"));
    }

    @ParameterizedTest(name = "level {0}")
    @MethodSource("levels")
    void theLogLevelIsOneDigitOverTheFirstByte(int level, boolean accepted, String printk) {
        Handset handset = Handset.empty().write(PRINTK, "4\t4\t1\t7\n");
        Observed<Boolean> observed = call(() -> MENU.logPrioritySetting(level));
        assertEquals(accepted, observed.result());
        assertEquals(printk, handset.read(PRINTK));
        List<String> expected = new ArrayList<>(levelLine(level));
        if (!accepted) {
            expected.add(LEVEL_ERROR);
        }
        assertEquals(expected, observed.logText());
    }

    @Test
    void theLogLevelIsFalseWhenPrintkDoesNotOpenOrTakesNoByte() {
        Handset.empty();
        Observed<Boolean> missing = call(() -> MENU.logPrioritySetting(3));
        assertFalse(missing.result());
        assertEquals(List.of(levelLine(3).get(0), "6 OEMINFO logPrioritySetting open  ERROR\\n"), missing.logText());
        withFullDevice(PRINTK);
        Observed<Boolean> refused = call(() -> MENU.logPrioritySetting(3));
        assertFalse(refused.result());
        assertEquals(
            List.of(levelLine(3).get(0), "6 OEMINFO logPrioritySetting write  ERROR\\n"), refused.logText());
    }

    // innerSdCardOnly

    static Stream<Arguments> defaultHandsetPrefixes() {
        // The default table has 15 mounts; /mnt/sdcard is the 13th.
        return Stream.of(
                Arguments.of("a prefix of a mount point", "/mnt/sd", false, 13),
                Arguments.of("a whole mount point", "/mnt/sdcard", false, 13),
                Arguments.of("longer than the mount point", "/mnt/sdcard2", true, 15),
                Arguments.of("empty", "", false, 1),
                Arguments.of("no match", "/storage", true, 15),
                // The VM's modified UTF-8 carries a NUL as two bytes, so the
                // whole argument is compared, not the part before the NUL.
                Arguments.of("a NUL inside", "/mnt/sd\u0000card", true, 15),
                Arguments.of("a supplementary character", "/mnt/sd\uD83D\uDE00", true, 15),
                Arguments.of("11000 characters", "/mnt/sdcard".repeat(1000), true, 15));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("defaultHandsetPrefixes")
    void mountPointsAreComparedOverTheArgumentsBytes(String name, String prefix, boolean noneBegins, int compared) {
        Handset.fromProfile("default");
        Observed<Boolean> observed = call(() -> MENU.innerSdCardOnly(prefix));
        assertEquals(noneBegins, observed.result());
        List<String> expected = new ArrayList<>(Collections.nCopies(compared, COMPARED));
        expected.add(noneBegins ? NONE_BEGINS : ONE_BEGINS);
        assertEquals(expected, observed.logText());
    }

    @Test
    void linesWithoutAMountPointAreSkippedAndTheScanGoesOn() {
        Handset handset = Handset.empty().write(MOUNTS, "\nlonely\n   \n");
        Observed<Boolean> empty = call(() -> MENU.innerSdCardOnly(""));
        assertTrue(empty.result(), "no line has a mount point to compare");
        assertEquals(List.of(NONE_BEGINS), empty.logText());
        handset.write(MOUNTS, "lonely\n\n/dev/block/vold/179:33 /mnt/sdcard vfat rw 0 0\n");
        Observed<Boolean> found = call(() -> MENU.innerSdCardOnly("/mnt/sd"));
        assertFalse(found.result());
        assertEquals(List.of(COMPARED, ONE_BEGINS), found.logText());
    }

    @Test
    void noMountTableOrNoArgumentIsFalse() {
        Handset.empty();
        Observed<Boolean> missing = call(() -> MENU.innerSdCardOnly("/mnt/sd"));
        assertFalse(missing.result());
        assertEquals(List.of("6 OEMINFO Error opening /proc/mounts "), missing.logText());
        Handset.fromProfile("default");
        Observed<Boolean> none = call(() -> MENU.innerSdCardOnly(null));
        assertFalse(none.result());
        assertEquals(List.of(), none.logText());
    }
}
