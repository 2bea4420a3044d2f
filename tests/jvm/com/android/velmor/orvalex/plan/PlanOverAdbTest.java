// SPDX-License-Identifier: Apache-2.0
package com.android.velmor.orvalex.plan;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.android.velmor.orvalex.capture.Adb;
import com.android.velmor.orvalex.testing.RealAdb;
import com.android.velmor.orvalex.testing.Runs;
import com.google.gson.JsonArray;
import com.google.gson.JsonElement;
import com.google.gson.JsonObject;
import com.google.gson.JsonParser;

import java.io.BufferedReader;
import java.io.FileInputStream;
import java.io.FileOutputStream;
import java.io.InputStreamReader;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.concurrent.FutureTask;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.TimeoutException;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

/**
 * orvalex plan over Debian's adb, on simulated handsets served by
 * orvalex-adbd: the same plan gives the same results as on the simulated
 * handset and sends the modem only what its items name; a daemon killed
 * mid-run, in the script of the read-only items, makes the items it hit err
 * with the cause; an item that changes the handset runs at its place and
 * never after a fail that stops the run; a handset that is not there, or
 * offline, is an error of its own; Ctrl-C stops after the item under way,
 * inside a script too, with the results written (on the simulated handset
 * too); and a station of sixteen handsets gives sixteen independent
 * results. The adb stand-in of tests/support/adb
 * serves none of these: the real client shows every case, and a lost
 * connection as adb really reports it.
 */
class PlanOverAdbTest {
    @TempDir
    Path work;

    // An old handset's shell (--legacy-shell) merges its streams and tells no exit status: the plan's
    // commands carry their own. A script limit below one item sends each item as a script of its own.
    @ParameterizedTest(name = "{0}")
    @ValueSource(strings = {"shell v2", "legacy shell", "one item a script"})
    void theSamePlanGivesTheSameResultsOnTheRootAndOverAdb(String shell) {
        try (RealAdb adb = RealAdb.start(work)) {
            Path handset = Plans.handset(work.resolve("qx4-01"));
            // A difference both sides must see alike.
            Plans.write(handset.resolve("proc/sys/kernel/printk"), "7\t4\t1\t7\n");
            Path heard = work.resolve("modem-commands");
            adb.recordModem(handset, heard);
            RealAdb.Daemon daemon = shell.equals("legacy shell") ? adb.serve(handset, "--legacy-shell")
                    : adb.serve(handset);
            ProcessBuilder run = adb.onThisServer(Runs.orvalex("plan", "run", Plans.SAMPLE.toString(), "--serial",
                    daemon.serial()));
            if (shell.equals("one item a script")) {
                run.environment().merge("JAVA_TOOL_OPTIONS", " -D" + Adb.SCRIPT_LIMIT_PROPERTY + "=1", String::concat);
            }
            Runs.Ran overAdb = Runs.run(run);
            long scripts = adb.callLines().stream().filter(call -> call.contains(" exec-out ")).count();
            // The read-only items as one script; or each of them (the properties one list) in one of its own.
            assertEquals(shell.equals("one item a script") ? 8 : 1, scripts, adb.callLines().toString());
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
            List<String> commands = new ArrayList<>();
            for (String line : Plans.read(heard).split("\n")) {
                commands.add(line.substring(line.indexOf('\t') + 1));
            }
            assertEquals(List.of("ATE1Q0V1", "at+xgendata", "ATE1Q0V1", "AT+XSIMSTATE?"), commands);
        }
    }

    @Test
    void aDaemonKilledMidRunMakesTheItemsItHitErrWithTheCause() throws Exception {
        try (RealAdb adb = RealAdb.start(work)) {
            Path handset = Plans.handset(work.resolve("qx4-01"));
            // The board-id item's read waits on a FIFO until the test has killed the daemon: the connection
            // breaks in the middle of the plan.
            Path gate = gate(handset, "sys/kernel/debug/boardid/id");
            RealAdb.Daemon daemon = adb.serve(handset);
            Path json = work.resolve("lost.json");
            Process run = startRun(adb, "lost", "plan", "run", Plans.SAMPLE.toString(), "--serial", daemon.serial(),
                    "--json", json.toString());
            // Opening the FIFO returns once the item's cat has opened it: then the daemon is killed.
            try (FileOutputStream held = opened(gate, run, work.resolve("lost.out"))) {
                daemon.process().destroyForcibly().waitFor();
            }
            assertTrue(run.waitFor(60, TimeUnit.SECONDS));
            String out = Plans.read(work.resolve("lost.out"));
            assertEquals(1, run.exitValue(), out + Plans.read(work.resolve("lost.err")));
            Map<String, String> statuses = Plans.statuses(out);
            assertEquals(List.of("PASS", "PASS", "PASS", "PASS", "ERROR", "ERROR", "ERROR", "ERROR", "ERROR", "ERROR",
                    "SKIP", "SKIP", "SKIP", "SKIP"), List.copyOf(statuses.values()), out);
            // The read-only items went as one script, which the kill cut at board-id: the items answered
            // before it passed, board-id erred, and each later item, tried again, met the handset offline.
            Map<String, String> items = Plans.items(out);
            assertEquals("ERROR adb exec-out ended before its script did", items.get("board-id"), out);
            for (String id : List.of("console-loglevel", "serial-number", "factory-stations", "modem-version",
                    "sim-lock")) {
                assertEquals("ERROR adb exec-out ended before its script did (error: device offline)", items.get(id),
                        out);
            }
            JsonObject item = JsonParser.parseString(Plans.read(json)).getAsJsonObject().getAsJsonArray("handsets")
                    .get(0).getAsJsonObject().getAsJsonArray("runs").get(0).getAsJsonObject()
                    .getAsJsonArray("items").get(6).getAsJsonObject();
            assertEquals("ERROR", item.get("status").getAsString());
            assertTrue(item.get("reason").getAsString().contains("device offline"), item.toString());

            // adb keeps the dead handset listed, offline: --all names it as one it cannot reach.
            Runs.Ran all = adb.orvalex("plan", "run", Plans.SAMPLE.toString(), "--all");
            assertEquals(1, all.exit(), all.out() + all.err());
            assertTrue(all.out().contains("ERROR  the handset cannot be reached: the handset " + daemon.serial()
                    + " does not answer: error: device offline\n"), all.out());
        }
    }

    /**
     * Makes the handset's file at {@code path} a link to a FIFO, whose
     * reader waits until the test opens it for writing. (The FIFO is in
     * .sim, which the sandbox binds: one in its overlay would be another
     * pipe than the host's.)
     */
    private static Path gate(Path handset, String path) throws Exception {
        Path gate = handset.resolve(".sim/gate");
        assertEquals(0, Runs.run(new ProcessBuilder("mkfifo", gate.toString())).exit());
        Path file = handset.resolve(path);
        Files.delete(file);
        Files.createSymbolicLink(file, Path.of("/.sim/gate"));
        return gate;
    }

    /** The FIFO opened for writing, once an item's cat has opened it for reading; a run that never does fails. */
    private static FileOutputStream opened(Path gate, Process run, Path out) throws Exception {
        FutureTask<FileOutputStream> opened = new FutureTask<>(() -> new FileOutputStream(gate.toFile()));
        new Thread(opened).start();
        try {
            return opened.get(60, TimeUnit.SECONDS);
        } catch (TimeoutException e) {
            new FileInputStream(gate.toFile()).close(); // lets the opener go
            run.destroyForcibly();
            throw new AssertionError("the plan never read the gated file: " + Plans.read(out), e);
        }
    }

    /** As a terminal's Ctrl-C: SIGINT to every process of the run, the launcher's and adb's included. */
    private static void ctrlC(Process run) throws Exception {
        new ProcessBuilder("kill", "-INT", String.valueOf(run.pid())).start().waitFor();
        for (ProcessHandle child : run.descendants().toList()) {
            new ProcessBuilder("kill", "-INT", String.valueOf(child.pid())).start().waitFor();
        }
    }

    /** The sample plan run over adb in the background, its output and errors to files in {@code work}. */
    private Process startRun(RealAdb adb, String name, String... args) throws Exception {
        return adb.onThisServer(Runs.orvalex(args)).redirectOutput(work.resolve(name + ".out").toFile())
                .redirectError(work.resolve(name + ".err").toFile())
                .redirectInput(ProcessBuilder.Redirect.from(new java.io.File("/dev/null"))).start();
    }

    // The read-only items go to the handset as one script; a Ctrl-C while its console-loglevel item is
    // under way stops the run after that item: the ones the script ran after it are not reported.
    @Test
    void ctrlCInsideABatchStopsAfterTheItemUnderWay() throws Exception {
        try (RealAdb adb = RealAdb.start(work)) {
            Path handset = Plans.handset(work.resolve("qx4-01"));
            Path gate = gate(handset, "proc/sys/kernel/printk");
            RealAdb.Daemon daemon = adb.serve(handset);
            Path json = work.resolve("stopped.json");
            Process run = startRun(adb, "stopped", "plan", "run", Plans.SAMPLE.toString(), "--serial",
                    daemon.serial(), "--for", "10m", "--json", json.toString());
            try (FileOutputStream held = opened(gate, run, work.resolve("stopped.out"))) {
                // The item's begin mark takes a moment through adb to reach the run: it follows the end of the
                // item before, whose line the run prints once it has read that far; then the Ctrl-C.
                Path out = work.resolve("stopped.out");
                for (int i = 0; i < 600 && !Plans.items(Plans.read(out)).containsKey("board-id"); i++) {
                    Thread.sleep(50);
                }
                Thread.sleep(500);
                ctrlC(run);
                // The stop is taken (the run says so), then seen by the script's watch, which looks every
                // 50 ms; only then does the item's read go on.
                for (int i = 0; i < 200 && !Plans.read(work.resolve("stopped.err")).contains("stopping after"); i++) {
                    Thread.sleep(50);
                }
                Thread.sleep(1000);
                held.write("4\t4\t1\t7\n".getBytes(StandardCharsets.UTF_8));
            }
            assertTrue(run.waitFor(60, TimeUnit.SECONDS));
            String out = Plans.read(work.resolve("stopped.out"));
            assertEquals(1, run.exitValue(), out + Plans.read(work.resolve("stopped.err")));
            assertEquals(List.of("model", "system-version", "emmc", "board-name", "board-id", "console-loglevel"),
                    List.copyOf(Plans.items(out).keySet()), out);
            assertTrue(Plans.statuses(out).values().stream().allMatch("PASS"::equals), out);
            assertTrue(out.contains("\nrun 1: 6 of 14 items: 6 passed, 0 failed, 0 erred, 0 skipped in "), out);
            JsonObject results = JsonParser.parseString(Plans.read(json)).getAsJsonObject();
            assertTrue(results.get("interrupted").getAsBoolean());
            JsonArray runs = results.getAsJsonArray("handsets").get(0).getAsJsonObject().getAsJsonArray("runs");
            assertEquals(1, runs.size());
            assertEquals(6, runs.get(0).getAsJsonObject().getAsJsonArray("items").size());
            assertEquals(false, runs.get(0).getAsJsonObject().get("complete").getAsBoolean());
        }
    }

    // The read-only items before an item that changes the handset go as one script, the change as one of its
    // own at its place, and the reads after it as another: the read after the transmitter's start sees it on.
    // With --stop-on-fail, a fail in the first script ends the run: the change never reaches the modem.
    @ParameterizedTest(name = "{0}")
    @ValueSource(strings = {"to the end", "--stop-on-fail"})
    void aChangingItemRunsAtItsPlaceAndNotAfterAFailThatStops(String mode) {
        try (RealAdb adb = RealAdb.start(work)) {
            Path handset = Plans.handset(work.resolve("qx4-01"));
            Path nv = handset.resolve("dev/nve0");
            Plans.write(nv, Plans.read(nv).replace("RF:PASS", "RF:FAIL"));
            Path heard = work.resolve("modem-commands");
            adb.recordModem(handset, heard);
            Path plan = Plans.write(work.resolve("transmitter.yaml"), String.join("\n",
                    "plan: Transmitter check",
                    "items:",
                    "  - {id: model, title: A QX4, property: ro.product.model, expect: {exact: QX4}}",
                    "  - id: stations",
                    "    title: Every station passed",
                    "    nv: 175 FAC11",
                    "    expect: {exact: 'PCBA:PASS RF:PASS MMI:PASS CAL:PASS ANT:PASS BT:PASS WIFI:PASS GPS:PASS'}",
                    "  - {id: flags, title: The menu's flags, method: readNv114, expect: {exact: 'true'}}",
                    "  - {id: board-id, title: The board, file: /sys/kernel/debug/boardid/id,"
                            + " expect: {exact: 'board id: 0x213'}}",
                    "  - {id: tx-on, title: The transmitter on, modem: 'AT^FTXON=1', changes-handset: true,"
                            + " expect: {exact: ''}}",
                    "  - {id: tx-state, title: It is on, modem: 'AT^FTXON?', answer: '^FTXON:',"
                            + " expect: {exact: '^FTXON:1'}}",
                    "  - {id: tx-off, title: The transmitter off, modem: 'AT^FTXON=0', changes-handset: true,"
                            + " expect: {exact: ''}}",
                    ""));
            List<String> args = new ArrayList<>(List.of("plan", "run", plan.toString(), "--serial",
                    adb.serve(handset).serial()));
            if (mode.equals("--stop-on-fail")) {
                args.add(mode);
            }
            Runs.Ran ran = adb.orvalex(args.toArray(new String[0]));
            assertEquals(1, ran.exit(), ran.out() + ran.err());
            Map<String, String> statuses = Plans.statuses(ran.out());
            long scripts = adb.callLines().stream().filter(call -> call.contains(" exec-out ")).count();
            String modem = Files.exists(heard) ? Plans.read(heard) : "";
            if (mode.equals("--stop-on-fail")) {
                assertEquals(Map.of("model", "PASS", "stations", "FAIL"), statuses, ran.out());
                assertTrue(ran.out().contains("\n2 of 7 items: 1 passed, 1 failed, 0 erred, 0 skipped in "),
                        ran.out());
                assertEquals(1, scripts, adb.callLines().toString());
                assertEquals("", modem);
            } else {
                assertEquals(List.of("PASS", "FAIL", "SKIP", "PASS", "PASS", "PASS", "PASS"),
                        List.copyOf(statuses.values()), ran.out());
                assertEquals(4, scripts, adb.callLines().toString());
                assertTrue(modem.contains("AT^FTXON=0"), modem);
            }
        }
    }

    @Test
    void aHandsetThatCannotBeReachedIsAnErrorOfItsOwn() {
        try (RealAdb adb = RealAdb.start(work)) {
            RealAdb.Daemon daemon = adb.serve(Plans.handset(work.resolve("qx4-01")));
            Path junit = work.resolve("two.xml");
            Runs.Ran ran = adb.orvalex("plan", "run", Plans.SAMPLE.toString(), "--serial", daemon.serial() + ",qx4-99",
                    "--junit", junit.toString());
            assertEquals(1, ran.exit(), ran.out() + ran.err());
            assertTrue(ran.out().contains("\nqx4-99: ERROR  the handset cannot be reached: the handset qx4-99 does not "
                    + "answer: error: device 'qx4-99' not found\n"), ran.out());
            assertTrue(ran.out().contains("\n" + daemon.serial() + ": 14 of 14 items: 10 passed, 0 failed, 0 erred, "
                    + "4 skipped in "), ran.out());
            assertTrue(ran.out().endsWith("2 handsets: 1 passed every item, 1 did not (qx4-99)\n"), ran.out());
            List<String> read = Plans.junit(junit);
            assertTrue(read.contains("suite QX4 line check on qx4-99 serial=qx4-99 model= tests=1 failures=0 errors=1 "
                    + "skipped=0"), read.toString());
            assertTrue(read.contains("case connection Error the handset cannot be reached: the handset qx4-99 does not "
                    + "answer: error: device 'qx4-99' not found"), read.toString());
        }
    }

    // On the simulated handset each item runs on its own; over adb, ctrlCInsideABatchStopsAfterTheItemUnderWay.
    @Test
    void ctrlCStopsAfterTheCurrentItemAndWritesWhatRan() throws Exception {
        Path handset = Plans.handset(work.resolve("qx4-01"));
        Path json = work.resolve("stopped.json");
        Path junit = work.resolve("stopped.xml");
        List<String> args = new ArrayList<>(List.of("plan", "run", Plans.SAMPLE.toString(), "--root",
                handset.toString()));
        args.addAll(List.of("--for", "10m", "--json", json.toString(), "--junit", junit.toString()));
        Process run = Runs.orvalex(args.toArray(new String[0]))
                .redirectErrorStream(true)
                .redirectInput(ProcessBuilder.Redirect.from(new java.io.File("/dev/null"))).start();
        List<String> lines = new ArrayList<>();
        boolean interrupted = false;
        try (BufferedReader out = new BufferedReader(new InputStreamReader(run.getInputStream(),
                StandardCharsets.UTF_8))) {
            for (String line = out.readLine(); line != null; line = out.readLine()) {
                lines.add(line);
                if (!interrupted && line.startsWith("PASS   modem-version")) {
                    // One Ctrl-C (the runs go on meanwhile, each with its own modem-version line).
                    interrupted = true;
                    ctrlC(run);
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
        try (RealAdb adb = RealAdb.start(work)) {
            List<String> serials = new ArrayList<>();
            String failing = null;
            for (int i = 1; i <= 16; i++) {
                Path handset = Plans.handset(work.resolve(String.format("qx4-%02d", i)));
                if (i == 7) {
                    Plans.write(handset.resolve("dev/nve0"), Plans.read(handset.resolve("dev/nve0"))
                            .replace("RF:PASS", "RF:FAIL"));
                }
                String serial = adb.serve(handset).serial();
                serials.add(serial);
                if (i == 7) {
                    failing = serial;
                }
            }
            Path junit = work.resolve("station.xml");
            Runs.Ran ran = adb.orvalex("plan", "run", Plans.SAMPLE.toString(), "--all", "--junit", junit.toString());
            assertEquals(1, ran.exit(), ran.out() + ran.err());
            assertTrue(ran.out().contains("\n16 handsets: 15 passed every item, 1 did not (" + failing + ")"),
                    ran.out());
            for (String serial : serials) {
                List<String> own = Plans.linesOf(ran.out(), serial + ": ");
                assertEquals(15, own.size(), serial + ":\n" + ran.out());
                String expected = serial.equals(failing) ? "9 passed, 1 failed" : "10 passed, 0 failed";
                assertTrue(own.get(14).startsWith(serial + ": 14 of 14 items: " + expected + ", 0 erred, 4 skipped"),
                        own.get(14));
            }
            assertTrue(Plans.items(String.join("\n", Plans.linesOf(ran.out(), failing + ": ")))
                    .get("factory-stations").startsWith("FAIL measured \"PCBA:PASS RF:FAIL "));
            List<String> suites = Plans.linesOf(String.join("\n", Plans.junit(junit)), "suite ");
            assertEquals(16, suites.size());
            for (String serial : serials) {
                String fails = serial.equals(failing) ? "1" : "0";
                assertEquals(1, suites.stream().filter(suite -> suite.startsWith("suite QX4 line check on " + serial
                        + " serial=" + serial + " model=QX4 tests=14 failures=" + fails + " ")).count(),
                        serial + ": " + suites);
            }
        }
    }
}
