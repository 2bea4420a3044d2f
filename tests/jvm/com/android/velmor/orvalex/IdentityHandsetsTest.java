// SPDX-License-Identifier: Apache-2.0
package com.android.velmor.orvalex;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.android.velmor.orvalex.testing.ChildJvm;
import com.android.velmor.orvalex.testing.Handset;
import com.android.velmor.orvalex.testing.ModemChannel;
import com.android.velmor.orvalex.testing.ModemHandsets;
import com.android.velmor.orvalex.testing.ModemSimulator;
import com.android.velmor.orvalex.testing.Observed;

import java.nio.file.Path;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.function.Supplier;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.RegisterExtension;
import org.junit.jupiter.api.io.TempDir;

/**
 * The identity methods on the two handset profiles: the default handset,
 * which has every identity file, device and version property, and the bare
 * one, which has none of them.
 */
class IdentityHandsetsTest {
    private static final Orvalex MENU = new Orvalex();

    @RegisterExtension
    final ModemHandsets phones = new ModemHandsets();

    @TempDir
    Path work;

    /** Every read-only identity method, by the name the menu's report gives it. */
    private static Map<String, Supplier<String>> identityMethods() {
        Map<String, Supplier<String>> methods = new LinkedHashMap<>();
        for (int kind = 0; kind <= 7; kind++) {
            int k = kind;
            methods.put("getSHVersion(" + kind + ")", () -> MENU.getSHVersion(k));
        }
        methods.put("readBoardID()", MENU::readBoardID);
        methods.put("readHWBoardID()", MENU::readHWBoardID);
        methods.put("readFlashID()", MENU::readFlashID);
        methods.put("getTouchScreenTypeInfo()", MENU::getTouchScreenTypeInfo);
        methods.put("getTouchScreenID()", MENU::getTouchScreenID);
        methods.put("getTouchScreenVersion()", MENU::getTouchScreenVersion);
        methods.put("getGsensorInfo()", MENU::getGsensorInfo);
        methods.put("getCompassInfo()", MENU::getCompassInfo);
        methods.put("readLCDID()", MENU::readLCDID);
        methods.put("getCamSensorInfo(0)", () -> MENU.getCamSensorInfo(0));
        methods.put("getCamSensorInfo(1)", () -> MENU.getCamSensorInfo(1));
        methods.put("get_simoffline()", MENU::get_simoffline);
        return methods;
    }

    private static final List<String> DEFAULT_ANSWERS = List.of(
            "QX4-UBOOT-V1.02", "QX4-BOOT-V2.10", "QX4R7120M_V1.0.3_B017", "QX4R7120M_VB_36712",
            "+XGENDATA: \"VLXM-2 QX4R7120M_CP_V1.0.3 2026-12-15\"", "Tue Dec 15 10:42:17 CST 2026",
            "NO CP COMPILE TIME!", "#1 SMP PREEMPT Tue Dec 15 10:30:02 CST 2026\n",
            "board id: 0x213\n", "QX4R7120M_VB_HW2", "unknown-15634268160", "VX3210-ts-.0x1a", "query error",
            "Velmor QX4 touch", "VX-ACC3 range=2g odr=100\n", "VX-MAG9 id=0x48\n", "VLX-LCD-50HD ctrl=0x8009\n",
            "vlx8m_qx4_rear", "vlx2m_qx4_front", "2026-12-15 10:31:07 sim0 offline\n");

    private static final List<String> BARE_ANSWERS = List.of(
            "(unknown)", "(unknown)", "(unknown)", "get boardid failed!", "NO CP VERSION!", "(unknown)",
            "NO CP COMPILE TIME!", "query open error",
            "", "", "", "fopen Error", "query error", "query error",
            "query open error", "query open error", "query open error", "query error", "query error", "0");

    private static void assertAnswers(List<String> expected) {
        List<String> names = List.copyOf(identityMethods().keySet());
        List<Supplier<String>> methods = List.copyOf(identityMethods().values());
        for (int i = 0; i < names.size(); i++) {
            Observed<String> observed = Observed.call(methods.get(i));
            assertEquals(expected.get(i), observed.result(), names.get(i));
            assertEquals(List.of(), observed.leakedDescriptors(), names.get(i) + ": descriptors left open");
        }
    }

    @Test
    void theDefaultHandsetAnswersEveryIdentityMethod() {
        Handset handset = phones.open().handset;
        assertAnswers(DEFAULT_ANSWERS);
        assertEquals(1, MENU.touchScreenFirmwareUpgrade());
        assertEquals("2", handset.read("/sys/touch_screen/update_firmware"));
    }

    @Test
    void theBareHandsetGivesTheFailureTexts() {
        ModemChannel.close();
        // Its own modem, which has no software version.
        try (ModemSimulator modem = ModemSimulator.start(Handset.fromProfile("bare"))) {
            // The channel stays open once used: opened first, it is not the calls' own.
            assertEquals(1, ModemChannel.open());
            modem.clearRecord();
            assertAnswers(BARE_ANSWERS);
            assertEquals(List.of("at+xgendata"), modem.commands());
            assertEquals(-1, MENU.touchScreenFirmwareUpgrade());
        } finally {
            ModemChannel.close();
        }
    }

    @Test
    void theMenusReportShowsEveryIdentityMethod() {
        Handset.copyProfile("bare", work.resolve("root"));
        ChildJvm.Outcome outcome = ChildJvm.run(work, System.getProperty("orvalex.menu.jar"),
                "com.android.velmor.orvalex.menu.OrvalexMenu", "report");
        assertEquals(0, outcome.exitCode(), outcome.output());
        List<String> rows = outcome.output().lines().toList();
        List<String> names = List.copyOf(identityMethods().keySet());
        for (int i = 0; i < names.size(); i++) {
            String name = names.get(i);
            String answer = BARE_ANSWERS.get(i);
            String quoted = "\"" + answer + "\"";
            assertTrue(rows.stream().anyMatch(row -> row.startsWith(name + " ") && row.contains(quoted)),
                    name + " " + quoted + " missing from the report:\n" + outcome.output());
        }
        assertTrue(rows.stream().noneMatch(row -> row.startsWith("touchScreenFirmwareUpgrade")),
                "the report ran the firmware upgrade");
    }

}
