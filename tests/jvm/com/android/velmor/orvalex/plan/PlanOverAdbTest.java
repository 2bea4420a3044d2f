// SPDX-License-Identifier: Apache-2.0
package com.android.velmor.orvalex.plan;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.android.velmor.orvalex.testing.Runs;
import com.google.gson.JsonArray;
import com.google.gson.JsonElement;
import com.google.gson.JsonObject;
import com.google.gson.JsonParser;

import java.io.BufferedReader;
import java.io.InputStreamReader;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.concurrent.TimeUnit;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

/**
 * orvalex plan over adb, through the adb stand-in: the same plan gives the
 * same results as on the simulated handset, sends the modem only what its
 * items name, errs with the cause on a lost connection, stops on Ctrl-C
 * with its results written (on the simulated handset too), and runs a
 * station of sixteen handsets at once.
 */
class PlanOverAdbTest {
    @TempDir
    Path work;

    @Test
    void theSamePlanGivesTheSameResultsOnTheRootAndOverAdb() {
        Path station = work.resolve("station");
        Path handset = Plans.handset(station.resolve("qx4-01"));
        // A difference both sides must see alike.
        Plans.write(handset.resolve("proc/sys/kernel/printk"), "7\t4\t1\t7\n");
        Runs.Ran overAdb = Plans.overAdb(station, "plan", "run", Plans.SAMPLE.toString(), "--serial", "qx4-01");
        Path root = Plans.handset(work.resolve("root"));
        Plans.write(root.resolve("proc/sys/kernel/printk"), "7\t4\t1\t7\n");
        Runs.Ran onRoot = Plans.orvalex("plan", "run", Plans.SAMPLE.toString(), "--root", root.toString());
        assertEquals(1, overAdb.exit(), overAdb.out() + overAdb.err());
        assertEquals(1, onRoot.exit(), onRoot.out() + onRoot.err());

        Map<String, String> adbItems = Plans.items(overAdb.out());
        Map<String, String> rootItems = Plans.items(onRoot.out());
        assertEquals(rootItems.keySet(), adbItems.keySet());
        Map<String, String> skipped = new LinkedHashMap<>();
        for (String id : rootItems.keySet()) {
            if (adbItems.get(id).startsWith("SKIP")) {
                skipped.put(id, adbItems.get(id));
            } else {
                assertEquals(rootItems.get(id), adbItems.get(id), id);
            }
        }
        assertEquals(Map.of("transmitter-off", "SKIP needs a simulated handset (menu method getPAStatus)",
                "factory-flags", "SKIP needs a simulated handset (menu method readNv114)",
                "lights", "SKIP needs a simulated handset (menu method init_native_test)",
                "backlight-red", "SKIP needs a simulated handset (menu method setLight_native_test)"), skipped);
        assertEquals("FAIL measured \"7\\t4\\t1\\t7\", expected pattern \"[0-4]\\\\s.*\"",
                adbItems.get("console-loglevel"));

        // The modem heard the items' commands and nothing else (each after the channel's handshake).
        List<String> heard = new ArrayList<>();
        for (String line : Plans.read(handset.resolve(".sim/adb/modem-commands")).split("\n")) {
            heard.add(line.substring(line.indexOf('\t') + 1));
        }
        assertEquals(List.of("ATE1Q0V1", "at+xgendata", "ATE1Q0V1", "AT+XSIMSTATE?"), heard);
    }

    @Test
    void aConnectionLostMidRunMakesTheItemsItHitErrWithTheCause() {
        Path station = work.resolve("station");
        Path handset = Plans.handset(station.resolve("qx4-01"));
        // The connection breaks at the run's fifth adb command: after the handset's state, its model and
        // the first two items.
        Plans.write(handset.resolve(".sim/adb/offline-after"), "4\n");
        Path json = work.resolve("lost.json");
        Runs.Ran ran = Plans.overAdb(station, "plan", "run", Plans.SAMPLE.toString(), "--serial", "qx4-01",
                "--json", json.toString());
        assertEquals(1, ran.exit(), ran.out() + ran.err());
        Map<String, String> statuses = Plans.statuses(ran.out());
        assertEquals(List.of("PASS", "PASS", "ERROR", "ERROR", "ERROR", "ERROR", "ERROR", "ERROR", "ERROR", "ERROR",
                "SKIP", "SKIP", "SKIP", "SKIP"), List.copyOf(statuses.values()), ran.out());
        String first = Plans.items(ran.out()).get("emmc");
        assertTrue(first.startsWith("ERROR adb ") && first.contains("offline"), first);
        JsonObject item = JsonParser.parseString(Plans.read(json)).getAsJsonObject().getAsJsonArray("handsets").get(0)
                .getAsJsonObject().getAsJsonArray("runs").get(0).getAsJsonObject().getAsJsonArray("items").get(2)
                .getAsJsonObject();
        assertEquals("ERROR", item.get("status").getAsString());
        assertTrue(item.get("reason").getAsString().contains("offline"), item.toString());
    }

    @Test
    void aHandsetThatCannotBeReachedIsAnErrorOfItsOwn() {
        Path station = work.resolve("station");
        Plans.handset(station.resolve("qx4-01"));
        Path junit = work.resolve("two.xml");
        Runs.Ran ran = Plans.overAdb(station, "plan", "run", Plans.SAMPLE.toString(), "--serial", "qx4-01,qx4-99",
                "--junit", junit.toString());
        assertEquals(1, ran.exit(), ran.out() + ran.err());
        assertTrue(ran.out().contains("\nqx4-99: ERROR  the handset cannot be reached: the handset qx4-99 does not "
                + "answer: adb: error: device 'qx4-99' not found\n"), ran.out());
        assertTrue(ran.out().contains("\nqx4-01: 14 of 14 items: 10 passed, 0 failed, 0 erred, 4 skipped in "), ran.out());
        assertTrue(ran.out().endsWith("2 handsets: 1 passed every item, 1 did not (qx4-99)\n"), ran.out());
        List<String> read = Plans.junit(junit);
        assertTrue(read.contains("suite QX4 line check on qx4-99 serial=qx4-99 model= tests=1 failures=0 errors=1 "
                + "skipped=0"), read.toString());
        assertTrue(read.contains("case connection Error the handset cannot be reached: the handset qx4-99 does not "
                + "answer: adb: error: device 'qx4-99' not found"), read.toString());
    }

    @ParameterizedTest(name = "{0}")
    @ValueSource(strings = {"over adb", "on the simulated handset"})
    void ctrlCStopsAfterTheCurrentItemAndWritesWhatRan(String side) throws Exception {
        Path station = work.resolve("station");
        Path handset = Plans.handset(station.resolve("qx4-01"));
        Path json = work.resolve("stopped.json");
        Path junit = work.resolve("stopped.xml");
        List<String> where = side.equals("over adb") ? List.of("--serial", "qx4-01")
                : List.of("--root", handset.toString());
        List<String> args = new ArrayList<>(List.of("plan", "run", Plans.SAMPLE.toString()));
        args.addAll(where);
        args.addAll(List.of("--for", "10m", "--json", json.toString(), "--junit", junit.toString()));
        Process run = Plans.adbBuilder(station, args.toArray(new String[0]))
                .redirectErrorStream(true).redirectInput(ProcessBuilder.Redirect.from(new java.io.File("/dev/null")))
                .start();
        List<String> lines = new ArrayList<>();
        try (BufferedReader out = new BufferedReader(new InputStreamReader(run.getInputStream(), StandardCharsets.UTF_8))) {
            for (String line = out.readLine(); line != null; line = out.readLine()) {
                lines.add(line);
                if (line.startsWith("PASS   modem-version")) {
                    // As a terminal's Ctrl-C does: SIGINT to every process of the run, the launcher's and
                    // adb's included.
                    new ProcessBuilder("kill", "-INT", String.valueOf(run.pid())).start().waitFor();
                    for (ProcessHandle child : run.descendants().toList()) {
                        new ProcessBuilder("kill", "-INT", String.valueOf(child.pid())).start().waitFor();
                    }
                }
            }
        }
        assertTrue(run.waitFor(60, TimeUnit.SECONDS));
        String out = String.join("\n", lines);
        assertEquals(1, run.exitValue(), out);
        assertTrue(out.contains("interrupted: the results hold what ran"), out);
        JsonObject results = JsonParser.parseString(Plans.read(json)).getAsJsonObject();
        assertTrue(results.get("interrupted").getAsBoolean());
        JsonArray runs = results.getAsJsonArray("handsets").get(0).getAsJsonObject().getAsJsonArray("runs");
        JsonObject last = runs.get(runs.size() - 1).getAsJsonObject();
        assertEquals(false, last.get("complete").getAsBoolean(), last.toString());
        // The item under way when Ctrl-C came ended as it would have: nothing erred.
        for (JsonElement item : last.getAsJsonArray("items")) {
            assertEquals("PASS", item.getAsJsonObject().get("status").getAsString(), item.toString());
        }
        assertTrue(Files.exists(junit));
        assertEquals(runs.size(), Plans.linesOf(String.join("\n", Plans.junit(junit)), "suite ").size());
    }

    @Test
    void sixteenHandsetsAtOnceGiveSixteenIndependentResults() {
        Path station = work.resolve("station");
        List<String> serials = new ArrayList<>();
        for (int i = 1; i <= 16; i++) {
            String serial = String.format("qx4-%02d", i);
            serials.add(serial);
            Path handset = Plans.handset(station.resolve(serial));
            if (i == 7) {
                Plans.write(handset.resolve("dev/nve0"), Plans.read(handset.resolve("dev/nve0"))
                        .replace("RF:PASS", "RF:FAIL"));
            }
        }
        Path junit = work.resolve("station.xml");
        Runs.Ran ran = Plans.overAdb(station, "plan", "run", Plans.SAMPLE.toString(), "--all", "--junit",
                junit.toString());
        assertEquals(1, ran.exit(), ran.out() + ran.err());
        assertTrue(ran.out().contains("\n16 handsets: 15 passed every item, 1 did not (qx4-07)"), ran.out());
        for (String serial : serials) {
            List<String> own = Plans.linesOf(ran.out(), serial + ": ");
            assertEquals(15, own.size(), serial + ":\n" + ran.out());
            String expected = serial.equals("qx4-07") ? "9 passed, 1 failed" : "10 passed, 0 failed";
            assertTrue(own.get(14).startsWith(serial + ": 14 of 14 items: " + expected + ", 0 erred, 4 skipped"),
                    own.get(14));
        }
        assertTrue(Plans.items(Plans.linesOf(ran.out(), "qx4-07: ").stream().reduce("", (a, b) -> a + b + "\n"))
                .get("factory-stations").startsWith("FAIL measured \"PCBA:PASS RF:FAIL "));
        List<String> suites = Plans.linesOf(String.join("\n", Plans.junit(junit)), "suite ");
        assertEquals(16, suites.size());
        for (int i = 0; i < 16; i++) {
            assertTrue(suites.get(i).startsWith("suite QX4 line check on " + serials.get(i) + " serial="
                    + serials.get(i) + " model=QX4 tests=14 failures=" + (i == 6 ? 1 : 0)), suites.get(i));
        }
    }
}
