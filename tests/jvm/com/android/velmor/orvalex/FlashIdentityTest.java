// SPDX-License-Identifier: Apache-2.0
package com.android.velmor.orvalex;

import static org.junit.jupiter.api.Assertions.assertEquals;

import com.android.velmor.orvalex.testing.Handset;
import com.android.velmor.orvalex.testing.Observed;

import java.util.List;
import java.util.stream.Stream;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/** readFlashID: the eMMC card's vendor and size, or the flash id of the application information. */
class FlashIdentityTest {
    private static final Orvalex MENU = new Orvalex();
    private static final String CARD = "/sys/devices/platform/omap/omap_hsmmc.1/mmc_host/";
    private static final String ID_1 = CARD + "mmc0/mmc0:0001/manfid";
    private static final String SIZE_1 = CARD + "mmc0/mmc0:0001/block/mmcblk0/size";
    private static final String ID_2 = CARD + "mmc1/mmc1:0001/manfid";
    private static final String SIZE_2 = CARD + "mmc1/mmc1:0001/block/mmcblk0/size";
    private static final String APP_INFO = "board_id\nB7\nFLASH_ID\nVLX-EMMC-8G\n";

    /** One handset: "ro.emmc" (null: unset), the four card files (null: missing), /proc/app_info. */
    private record Card(String emmc, String id1, String size1, String id2, String size2, String appInfo) {
        Handset make() {
            Handset handset = Handset.empty().write("/system/build.prop", emmc == null ? "" : "ro.emmc=" + emmc + "\n");
            String[][] files = {{ID_1, id1}, {SIZE_1, size1}, {ID_2, id2}, {SIZE_2, size2}, {"/proc/app_info", appInfo}};
            for (String[] file : files) {
                if (file[1] != null) {
                    handset.write(file[0], file[1]);
                }
            }
            return handset;
        }
    }

    private static Card pair1(String id, String size) {
        return new Card("1", id, size, null, null, APP_INFO);
    }

    private static List<String> idLines(String line, int value) {
        return List.of("3 OEMINFO readEMMCFlashID mid  = " + line.replace("\n", "\\n") + "\\n",
                "3 OEMINFO readEMMCFlashID mid  = 0x" + Integer.toHexString(value) + "\\n");
    }

    static Stream<Arguments> cards() {
      return Stream.of(
          Arguments.of("known vendor", pair1("0x15\n", "2\n"), "Samsung-1024", idLines("0x15\n", 0x15)),
          Arguments.of("each vendor: Micron", pair1("0x13\n", "1\n"), "Micron-512", idLines("0x13\n", 0x13)),
          Arguments.of("each vendor: TOSHIBA", pair1("45\n", "1\n"), "TOSHIBA-512", idLines("45\n", 0x45)),
          Arguments.of("each vendor: SanDisk", pair1("0x2\n", "1\n"), "SanDisk-512", idLines("0x2\n", 2)),
          Arguments.of(
              "leading zeros", pair1("0x000090\n", "4\n"), "Hynix-2048", idLines("0x000090\n", 0x90)),
          Arguments.of("bits above the low 16", pair1("0x7f0015\n", "2\n"), "Samsung-1024",
              idLines("0x7f0015\n", 0x15)),
          Arguments.of("unknown id", pair1("0x11\n", "2\n"), "unknown-1024", idLines("0x11\n", 0x11)),
          Arguments.of("not hex", pair1("zz\n", "2\n"), "unknown-1024", idLines("zz\n", 0)),
          Arguments.of("4 GiB", pair1("0x15\n", "8388608\n"), "Samsung-4294967296", idLines("0x15\n", 0x15)),
          Arguments.of(
              "above 4 GiB", pair1("0x15\n", "30535680\n"), "Samsung-15634268160", idLines("0x15\n", 0x15)),
          Arguments.of("sectors beyond 64 bits", pair1("0x15\n", "99999999999999999999999\n"), "query error",
              idLines("0x15\n", 0x15)),
          Arguments.of("size with blanks and a tail", pair1("0x15\n", "  3 sectors\n"), "Samsung-1536",
              idLines("0x15\n", 0x15)),
          Arguments.of("size without digits", pair1("0x15\n", "-\n"), "Samsung-0", idLines("0x15\n", 0x15)),
          Arguments.of("empty size file", pair1("0x15\n", ""), "query error", idLines("0x15\n", 0x15)),
          Arguments.of("empty id file", pair1("", "2\n"), "query error", List.of()),
          Arguments.of("pair 2 only", new Card("1", null, null, "0x45\n", "2\n", APP_INFO), "TOSHIBA-1024",
              idLines("0x45\n", 0x45)),
          Arguments.of("pair 1 without its size file",
              new Card("1", "0x15\n", null, "0x90\n", "2\n", APP_INFO), "Hynix-1024",
              idLines("0x90\n", 0x90)),
          Arguments.of("pair 1 preferred", new Card("1", "0x15\n", "2\n", "0x90\n", "2\n", APP_INFO),
              "Samsung-1024", idLines("0x15\n", 0x15)),
          Arguments.of("no complete pair", new Card("1", "0x15\n", null, "0x90\n", null, APP_INFO),
              "query error", List.of()),
          Arguments.of(
              "no card files", new Card("1", null, null, null, null, APP_INFO), "query error", List.of()),
          Arguments.of("ro.emmc not 0", new Card("2", "0x15\n", "2\n", null, null, APP_INFO), "Samsung-1024",
              idLines("0x15\n", 0x15)),
          Arguments.of("ro.emmc unset", new Card(null, "0x15\n", "2\n", null, null, APP_INFO), "VLX-EMMC-8G",
              List.of()),
          Arguments.of(
              "ro.emmc 0", new Card("0", "0x15\n", "2\n", null, null, APP_INFO), "VLX-EMMC-8G", List.of()),
          Arguments.of("ro.emmc not a number", new Card("on", null, null, null, null, APP_INFO),
              "VLX-EMMC-8G", List.of()),
          Arguments.of(
              "no application information", new Card("0", null, null, null, null, null), "", List.of()),
          Arguments.of("flash id on the last line", new Card("0", null, null, null, null, "FLASH_ID\n"), "",
              List.of()),
          Arguments.of("flash id value unterminated", new Card("0", null, null, null, null, "FLASH_ID\nF8"),
              "F8", List.of()));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("cards")
    void namesTheCardOrTheFlashId(String name, Card card, String expected, List<String> log) {
        card.make();
        Observed<String> observed = Observed.call(MENU::readFlashID);
        assertEquals(expected, observed.result());
        assertEquals(log, observed.logText());
        assertEquals(List.of(), observed.leakedDescriptors(), "descriptors left open");
    }

    @ParameterizedTest(name = "ro.emmc {0}")
    @MethodSource("withoutEmmc")
    void withoutEmmcNoCardFileIsOpened(String emmc) {
        Handset handset = new Card(emmc, "0x15\n", "2\n", "0x15\n", "2\n", APP_INFO).make();
        // An open of a node with a "once" control consumes the control.
        for (String file : List.of(ID_1, SIZE_1, ID_2, SIZE_2)) {
            handset.write("/.sim/open-fail" + file, "once\n");
        }
        assertEquals("VLX-EMMC-8G", MENU.readFlashID());
        for (String file : List.of(ID_1, SIZE_1, ID_2, SIZE_2)) {
            assertEquals("once\n", handset.read("/.sim/open-fail" + file), file);
        }
    }

    static Stream<String> withoutEmmc() {
        return Stream.of(null, "0");
    }
}
