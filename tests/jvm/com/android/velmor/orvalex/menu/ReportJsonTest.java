// SPDX-License-Identifier: Apache-2.0
package com.android.velmor.orvalex.menu;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.android.velmor.orvalex.testing.Handset;
import com.android.velmor.orvalex.testing.Runs;

import java.nio.file.Path;
import java.util.Arrays;
import java.util.List;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/** orvalex report --json: the report's data, one object per method, as a machine reads it back. */
class ReportJsonTest {
    @TempDir
    Path work;

    @Test
    void theJsonReportHoldsWhatTheTableShowsWithTypedResults() throws Exception {
        Path root = work.resolve("handset");
        Handset.copyProfile("default", root);
        ProcessBuilder builder = Runs.orvalex("--root", root.toString(), "report", "--json");
        builder.environment().put("ORVALEX_AT_TIMEOUT_MS", "1000");
        Runs.Ran ran = Runs.run(builder);
        assertEquals(0, ran.exit(), ran.err());
        assertTrue(ran.out().chars().allMatch(c -> c == '\n' || (c >= 0x20 && c <= 0x7e)), "ASCII alone");
        List<ReportJson.Entry> entries = ReportJson.read(ran.out());
        assertEquals(41, entries.size());
        assertEquals(41, ran.out().lines().filter(line -> line.startsWith("  {\"method\": ")).count(),
                "one object a line");

        ReportJson.Entry version = entries.get(7);
        assertEquals("getSHVersion(7)", version.call());
        assertEquals("#1 SMP PREEMPT Tue Dec 15 10:30:02 CST 2026\n", version.result());
        assertEquals(List.of(new LogCapture.Line(6, "OEMINFO", "getSHVersion called! ver_kind = 7")), version.log());
        ReportJson.Entry nv114 = entries.stream().filter(e -> e.method().equals("readNv114")).findFirst().get();
        assertEquals(Boolean.TRUE, nv114.result());
        assertEquals(128, nv114.nv114().length());
        ReportJson.Entry usb = entries.stream().filter(e -> e.method().equals("getUSBMode")).findFirst().get();
        assertEquals(0, usb.result());
        ReportJson.Entry card = entries.stream().filter(e -> e.method().equals("innerSdCardOnly")).findFirst().get();
        assertEquals("innerSdCardOnly(\"/mnt/sdcard2\")", card.call());

        Runs.Ran wrong = Runs.run(Runs.orvalex("--root", root.toString(), "report", "--yaml"));
        assertEquals(2, wrong.exit());
        assertEquals("orvalex: report takes no argument but --json, not '--yaml'\ntry: orvalex --help\n", wrong.err());
    }

    @Test
    void everyTextComesBackAsItWasWritten() {
        String odd = "q\"b\\s/\n\r\t\u0000\u001f\u007f\u00e9\u20ac\ud83d\ude00 end";
        List<ReportJson.Entry> entries = List.of(
                new ReportJson.Entry("get_oeminfo", List.of(3), odd, null, null,
                        List.of(new LogCapture.Line(6, "", odd), new LogCapture.Line(3, "OEMINFO", "x"))),
                new ReportJson.Entry("readNv114", List.of(), true, odd, null, List.of()),
                new ReportJson.Entry("innerSdCardOnly", List.of(odd), false, null, "threw x", List.of()),
                new ReportJson.Entry("getUSBMode", List.of(), -2147483648, null, null, List.of()));
        String json = ReportJson.write(entries);
        assertTrue(json.chars().allMatch(c -> c == '\n' || (c >= 0x20 && c <= 0x7e)), json);
        assertEquals(entries, ReportJson.read(json));
        assertEquals(List.of(), ReportJson.read("[]"));
        for (String broken : Arrays.asList("", "{}", "[{\"method\": 1}]", "[", "[1,]", "[\"\\q\"]", "[] x")) {
            assertThrows(IllegalArgumentException.class, () -> ReportJson.read(broken), broken);
        }
    }
}
