// SPDX-License-Identifier: Apache-2.0
package com.android.velmor.orvalex;

import static org.junit.jupiter.api.Assertions.assertEquals;

import com.android.velmor.orvalex.testing.Handset;
import com.android.velmor.orvalex.testing.MenuMethods;
import com.android.velmor.orvalex.testing.ModemHandsets;
import com.android.velmor.orvalex.testing.Observed;

import java.io.ByteArrayOutputStream;
import java.nio.charset.StandardCharsets;
import java.util.List;
import java.util.Set;
import java.util.TreeSet;
import java.util.function.Consumer;
import java.util.function.Supplier;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.RegisterExtension;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * Device bytes that are not modified UTF-8 (0xFF, a lone 0xC0, a cut
 * three-byte sequence, a character in the four-byte form of standard
 * UTF-8), with valid two- and three-byte characters among them and a NUL
 * after them, fed to every String method through the data it reads: NV
 * items, OEM records, modem answers, system properties, kernel files,
 * camera and input names. Each String keeps the valid text and the
 * four-byte character as they are, shows every other byte as the character
 * of the same value and ends at the NUL; -Xcheck:jni reports nothing.
 */
class DeviceBytesTest {
    private static final Orvalex MENU = new Orvalex();

    /** 'A' 0xFF 'B' 0xC0 'C' 0xE2 0x82 'D' 0xF0 0x9F 0x98 0x80 'E', then é and € in valid UTF-8. */
    private static final byte[] SAMPLE = {
        'A', (byte) 0xFF, 'B', (byte) 0xC0, 'C', (byte) 0xE2, (byte) 0x82, 'D',
        (byte) 0xF0, (byte) 0x9F, (byte) 0x98, (byte) 0x80, 'E', (byte) 0xC3, (byte) 0xA9,
        (byte) 0xE2, (byte) 0x82, (byte) 0xAC};
    /** The sample as the menu receives it: U+1F600 as its surrogate pair. */
    private static final String SHOWN = "A\u00FFB\u00C0C\u00E2\u0082D\uD83D\uDE00E\u00E9\u20AC";
    /** Its first 16 bytes, the size of the serial number item: the euro sign's first byte stands alone. */
    private static final String SHOWN_IN_16_BYTES = "A\u00FFB\u00C0C\u00E2\u0082D\uD83D\uDE00E\u00E9\u00E2";

    /** String methods whose every answer is a fixed text: no device byte reaches them. */
    private static final Set<String> FIXED_TEXTS = Set.of("readMemType", "getTouchScreenID");

    @RegisterExtension
    final ModemHandsets phones = new ModemHandsets();

    /**
     * One String method fed the sample: how the default handset gets it (files,
     * or the modem's state items), the call, and the String it must give.
     */
    record Case(String method, String feed, Consumer<Handset> files, List<String> modemItems,
            Supplier<String> call, String expected) {
        @Override
        public String toString() {
            return method + " from " + feed;
        }
    }

    private static Case file(String method, String feed, Consumer<Handset> files, Supplier<String> call,
            String expected) {
        return new Case(method, feed, files, List.of(), call, expected);
    }

    private static Case modem(String method, String item, Supplier<String> call, String expected) {
        return new Case(method, "the modem's " + item + " answer", handset -> { },
                List.of("--set", item + "=" + escaped(concat(bytes(prefixOf(expected)), SAMPLE, NUL_AND_TAIL))),
                call, expected);
    }

    private static final byte[] NUL_AND_TAIL = bytes("\0tail");

    /** The sample, a NUL and more text, then a newline: a first line that the NUL ends. */
    private static byte[] line(String before) {
        return concat(bytes(before), SAMPLE, NUL_AND_TAIL, bytes("\n"));
    }

    private static byte[] property(String name) {
        return concat(bytes(name + "="), SAMPLE, bytes("\n"));
    }

    static Stream<Case> cases() {
      return Stream.of(
          // No property holds a NUL.
          file("getSHVersion", "system properties",
              handset
              -> handset.write("/system/build.prop",
                  concat(property("ro.confg.vl_ubootversion"), property("ro.confg.vl_bootversion"),
                      property("ro.confg.vl_systemversion"), property("ro.build.date"))),
              ()
                  -> List.of(0, 1, 2, 5).stream().map(MENU::getSHVersion).toList().toString(),
              List.of(SHOWN, SHOWN, SHOWN, SHOWN).toString()),
          file("getSHVersion", "the board id file",
              handset
              -> handset.write("/sys/kernel/debug/boardid/id", line("")),
              () -> MENU.getSHVersion(3), "NO SUCH BOARDID!"),
          modem("getSHVersion", "xgendata", () -> MENU.getSHVersion(4), "+XGENDATA: " + SHOWN),
          file("getSHVersion", "the kernel version",
              handset
              -> handset.write("/proc/sys/kernel/version", line("")),
              () -> MENU.getSHVersion(7), SHOWN),
          file("readBoardID", "the board id file",
              handset -> handset.write("/sys/kernel/debug/boardid/id", line("")), MENU::readBoardID, SHOWN),
          file("readHWBoardID", "the application information",
              handset
              -> handset.write("/proc/app_info", concat(bytes("hw_version\n"), line(""))),
              MENU::readHWBoardID, SHOWN),
          file("readFlashID", "the application information",
              handset
              -> handset.write("/system/build.prop", "ro.emmc=0\n")
                     .write("/proc/app_info", concat(bytes("FLASH_ID\n"), line(""))),
              MENU::readFlashID, SHOWN),
          file("getCamSensorInfo", "the sensor name",
              handset
              -> handset.write("/dev/msm_camera/msm_camera0", concat(bytes("sensor "), SAMPLE, bytes("\n"))),
              () -> MENU.getCamSensorInfo(0), SHOWN),
          file("getTouchScreenVersion", "the input device name",
              handset
              -> handset.write("/dev/input/event0", concat(bytes("name "), SAMPLE, bytes("\n"))),
              MENU::getTouchScreenVersion, SHOWN),
          // Lines 0 and 4 lose their last character, the newline.
          file("getTouchScreenTypeInfo", "the touch type file",
              handset
              -> handset.write("/proc/tp_hw_type",
                  concat(bytes("ic:"), SAMPLE, bytes("\nconfig:0x02\nsensor:1\nvendor:9\nfw:"), SAMPLE,
                      bytes("\n"))),
              MENU::getTouchScreenTypeInfo, SHOWN + "-ts-." + SHOWN),
          file("getTouchScreenTypeInfo", "the touch vendor file",
              handset
              -> handset.remove("/proc/tp_hw_type").write("/sys/android_touch/vendor", line("")),
              MENU::getTouchScreenTypeInfo, SHOWN),
          file("getGsensorInfo", "the acceleration sensor file",
              handset
              -> handset.write("/sys/bus/i2c/drivers/lis3dh_acc/4-0018/accl_info", line("")),
              MENU::getGsensorInfo, SHOWN),
          file("getCompassInfo", "the compass file",
              handset
              -> handset.write("/sys/bus/i2c/drivers/akm8975/4-000c/compass_info", line("")),
              MENU::getCompassInfo, SHOWN),
          file("readLCDID", "the panel file",
              handset
              -> handset.write("/sys/devices/omapdss/display0/lcd_info", line("")),
              MENU::readLCDID, SHOWN),
          file("get_simoffline", "the SIM offline log",
              handset
              -> handset.write("/data/offlinelogs/simoffline.txt", line("")),
              MENU::get_simoffline, SHOWN),
          file("get_oeminfo", "an OEM record",
              handset
              -> handset.write("/dev/oeminfo/2", concat(SAMPLE, NUL_AND_TAIL)),
              () -> MENU.get_oeminfo(2), SHOWN),
          file("get_sninfo", "the serial number item",
              handset -> nvItem(handset, "2   SN      ", SAMPLE), MENU::get_sninfo, SHOWN_IN_16_BYTES),
          file("getBoardInfo", "the board information item",
              handset
              -> nvItem(handset, "209 BSN     ", concat(SAMPLE, NUL_AND_TAIL)),
              MENU::getBoardInfo, SHOWN),
          modem("getNetworkStatus", "xcellinfo", MENU::getNetworkStatus, "+XCELLINFO: " + SHOWN),
          // The answer buffer's 5120 bytes end 13 bytes into the sample's 284th copy.
          new Case("getNetworkStatus", "a long xcellinfo answer",
              handset
              -> {},
              List.of("--set",
                  "xcellinfo="
                      + escaped(concat(bytes("+XCELLINFO: "),
                          concat(Stream.generate(() -> SAMPLE).limit(300).toArray(byte[][] ::new))))),
              MENU::getNetworkStatus,
              "+XCELLINFO: " + SHOWN.repeat(283) + "A\u00FFB\u00C0C\u00E2\u0082D\uD83D\uDE00E"));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("cases")
    void stringShowsTheDeviceBytes(Case c) {
        Handset handset = c.modemItems().isEmpty() ? Handset.fromProfile("default")
                : phones.open(c.modemItems().toArray(String[]::new)).handset;
        c.files().accept(handset);
        Observed<String> observed = Observed.call(c.call());
        assertEquals(c.expected(), observed.result(), c.toString());
        assertEquals(List.of(), observed.leakedDescriptors(), c + ": descriptors left open");
    }

    @Test
    void factoryTextShowsEveryByteOutsideAsciiAsABlank() {
        Handset handset = Handset.fromProfile("default");
        nvItem(handset, "175 FAC11   ", concat(SAMPLE, NUL_AND_TAIL));
        Observed<Boolean> observed = Observed.call(MENU::readNv114);
        assertEquals(true, observed.result());
        String first = "A B C  D    E      tail";
        String second = "LINE:07 DATE:20240915";
        assertEquals(first + " ".repeat(104 - first.length()) + second + " ".repeat(24 - second.length()),
                Orvalex.m_nv114);
        assertEquals(List.of(), observed.leakedDescriptors());
    }

    @Test
    void everyStringMethodIsFedTheSample() {
        Set<String> stringMethods = new TreeSet<>();
        for (String declared : MenuMethods.declared()) {
          if (declared.endsWith(")Ljava/lang/String;")) {
            stringMethods.add(declared.substring(0, declared.indexOf('(')));
          }
        }
        Set<String> fed = new TreeSet<>(FIXED_TEXTS);
        cases().forEach(c -> fed.add(c.method()));
        assertEquals(stringMethods, fed);
    }

    /** Replaces an item's line of the default handset's NV image with the given bytes. */
    private static void nvItem(Handset handset, String numberAndName, byte[] data) {
        StringBuilder image = new StringBuilder();
        for (String line : handset.read("/dev/nve0").split("\n")) {
            if (!line.startsWith(numberAndName)) {
                image.append(line).append('\n');
            }
        }
        StringBuilder hex = new StringBuilder(numberAndName);
        for (byte b : data) {
            hex.append(String.format("%02x", b & 0xFF));
        }
        handset.write("/dev/nve0", image.append(hex).append('\n').toString());
    }

    /** The answer's prefix, such as "+XGENDATA: ". */
    private static String prefixOf(String answer) {
        return answer.substring(0, answer.indexOf(' ') + 1);
    }

    /** Bytes in the escaped form of the modem's state items. */
    private static String escaped(byte[] data) {
        StringBuilder text = new StringBuilder();
        for (byte b : data) {
            int value = b & 0xFF;
            text.append(value > 0x20 && value < 0x7F && value != '\\' ? String.valueOf((char) value)
                    : String.format("\\x%02x", value));
        }
        return text.toString();
    }

    private static byte[] bytes(String latin1) {
        return latin1.getBytes(StandardCharsets.ISO_8859_1);
    }

    private static byte[] concat(byte[]... parts) {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        for (byte[] part : parts) {
            out.writeBytes(part);
        }
        return out.toByteArray();
    }
}
