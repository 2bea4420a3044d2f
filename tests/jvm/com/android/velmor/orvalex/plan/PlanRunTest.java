// SPDX-License-Identifier: Apache-2.0
package com.android.velmor.orvalex.plan;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.android.velmor.orvalex.testing.Runs;
import com.google.gson.JsonObject;
import com.google.gson.JsonParser;

import java.nio.file.Files;
import java.nio.file.Path;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * orvalex plan on the simulated handset: the sample plan, a plan made from
 * the default handset, its results in JUnit XML and JSON, bad plans, and
 * repeats, durations and stop-on-fail.
 */
class PlanRunTest {
    @TempDir
    Path work;

    @Test
    void theSamplePlanPassesOnTheDefaultHandsetAndItsResultsReadBack() {
        Path root = Plans.handset(work.resolve("qx4-golden"));
        Path junit = work.resolve("results.xml");
        Path json = work.resolve("results.json");
        Runs.Ran ran = Plans.orvalex("plan", "run", Plans.SAMPLE.toString(), "--root", root.toString(),
                "--junit", junit.toString(), "--json", json.toString());
        assertEquals(0, ran.exit(), ran.out() + ran.err());
        String first = ran.out().lines().findFirst().orElse("");
        assertTrue(first.contains("IT CHANGES THE HANDSET (items lights, backlight-red)"), first);
        assertTrue(ran.out().contains("\n14 of 14 items: 14 passed, 0 failed, 0 erred, 0 skipped in "), ran.out());
        // The light test ran: the backlight holds its colour.
        assertTrue(Plans.read(root.resolve("sys/class/leds/lcd-backlight/state")).contains("color=0x00ff0000"));

        List<String> suites = Plans.junit(junit);
        assertEquals("suite QX4 line check on qx4-golden serial=qx4-golden model=QX4 tests=14 failures=0 errors=0 "
                + "skipped=0", suites.get(0));
        assertEquals(15, suites.size());
        assertTrue(suites.contains("case factory-flags passed "), suites.toString());

        JsonObject results = JsonParser.parseString(Plans.read(json)).getAsJsonObject();
        assertTrue(results.get("passed").getAsBoolean());
        assertTrue(results.get("changesHandset").getAsBoolean());
        JsonObject handset = results.getAsJsonArray("handsets").get(0).getAsJsonObject();
        assertEquals("QX4", handset.get("model").getAsString());
        assertEquals(14, handset.getAsJsonArray("runs").get(0).getAsJsonObject().getAsJsonArray("items").size());
    }

    @Test
    void aPlanMadeFromTheGoldenHandsetPassesOnAnotherOfTheModelAndFailsOnTheItemThatDiffers() {
        Path golden = Plans.handset(work.resolve("golden"));
        Path made = work.resolve("made.yaml");
        Runs.Ran make = Plans.orvalex("plan", "make", "--from", golden.toString(), "--out", made.toString());
        assertEquals(0, make.exit(), make.err());
        String plan = Plans.read(made);
        // Identifiers are patterns of their form; the rest is exact.
        assertTrue(plan.contains("nv: 2 SN\n    expect: {pattern: \"[A-Z]{2}[0-9][A-Z][0-9]{10}\"}"), plan);
        assertTrue(plan.contains("expect: {exact: \"PCBA:PASS RF:PASS MMI:PASS CAL:PASS ANT:PASS BT:PASS WIFI:PASS GPS:PASS\"}"), plan);

        // Another handset of the model, its own serial number: passes.
        Path other = Plans.handset(work.resolve("other"));
        Plans.write(other.resolve("dev/nve0"), Plans.read(other.resolve("dev/nve0"))
                .replace("QX4A2409000123", "QX4B2411000777"));
        Runs.Ran passes = Plans.orvalex("plan", "run", made.toString(), "--root", other.toString());
        assertEquals(0, passes.exit(), passes.out() + passes.err());
        assertFalse(passes.out().contains("FAIL"), passes.out());

        // One whose factory data differs: fails on the item that reads it, measured and expected shown.
        Path failing = Plans.handset(work.resolve("failing"));
        Plans.write(failing.resolve("dev/nve0"), Plans.read(failing.resolve("dev/nve0"))
                .replace("CAL:PASS", "CAL:FAIL"));
        Path junit = work.resolve("failing.xml");
        Runs.Ran fails = Plans.orvalex("plan", "run", made.toString(), "--root", failing.toString(), "--junit",
                junit.toString());
        assertEquals(1, fails.exit(), fails.out() + fails.err());
        Map<String, String> failed = new LinkedHashMap<>(Plans.items(fails.out()));
        failed.values().removeIf(line -> !line.startsWith("FAIL"));
        assertEquals(List.of("nv-FAC11"), List.copyOf(failed.keySet()), fails.out());
        assertEquals("FAIL measured \"PCBA:PASS RF:PASS MMI:PASS CAL:FAIL ANT:PASS BT:PASS WIFI:PASS GPS:PASS\", "
                + "expected \"PCBA:PASS RF:PASS MMI:PASS CAL:PASS ANT:PASS BT:PASS WIFI:PASS GPS:PASS\"",
                failed.get("nv-FAC11"));
        assertTrue(Plans.junit(junit).contains("case nv-FAC11 Failure measured \"PCBA:PASS RF:PASS MMI:PASS CAL:FAIL "
                + "ANT:PASS BT:PASS WIFI:PASS GPS:PASS\", expected \"PCBA:PASS RF:PASS MMI:PASS CAL:PASS ANT:PASS "
                + "BT:PASS WIFI:PASS GPS:PASS\""));
    }

    @Test
    void fileItemsReadTheFirstLineAndNeverLeaveTheHandset() throws Exception {
        Path root = Plans.handset(work.resolve("qx4"));
        Path outside = Plans.write(work.resolve("outside.txt"), "a host file\n");
        Files.createSymbolicLink(root.resolve("proc/out"), outside);
        Files.createSymbolicLink(root.resolve("proc/zero"), Path.of("/dev/zero"));
        Files.createSymbolicLink(root.resolve("proc/inside"), Path.of("app_info"));
        Runs.run(new ProcessBuilder("mkfifo", root.resolve("proc/fifo").toString()));
        Plans.write(root.resolve("proc/empty"), "");
        Files.write(root.resolve("proc/binary"), new byte[] {'o', 'k', 0, 1, (byte) 0xc3, (byte) 0xa9, '\r', '\n', 'x'});
        Files.write(root.resolve("proc/long"), "y".repeat(10000).getBytes(java.nio.charset.StandardCharsets.UTF_8));
        StringBuilder plan = new StringBuilder("plan: files\nitems:\n");
        for (String name : List.of("missing", "out", "zero", "inside", "fifo", "empty", "binary", "long")) {
            plan.append("  - id: ").append(name).append("\n    file: /proc/").append(name)
                    .append("\n    expect: {pattern: '.*'}\n");
        }
        Runs.Ran ran = Plans.orvalex("plan", "run", Plans.write(work.resolve("files.yaml"), plan.toString()).toString(),
                "--root", root.toString());
        Map<String, String> items = Plans.items(ran.out());
        assertEquals("FAIL measured nothing (cannot read /proc/missing), expected pattern \".*\"", items.get("missing"));
        assertEquals("FAIL measured nothing (cannot read /proc/out), expected pattern \".*\"", items.get("out"));
        assertEquals("FAIL measured nothing (cannot read /proc/zero), expected pattern \".*\"", items.get("zero"));
        assertEquals("PASS measured \"hw_version\", expected pattern \".*\"", items.get("inside"));
        assertEquals("FAIL measured nothing (cannot read /proc/fifo), expected pattern \".*\"", items.get("fifo"));
        assertEquals("PASS measured \"\", expected pattern \".*\"", items.get("empty"));
        // (The output's UTF-8 bytes, as the run's text holds them.)
        assertEquals("PASS measured \"ok\\x00\\x01\u00c3\u00a9\", expected pattern \".*\"", items.get("binary"));
        assertEquals("PASS measured \"" + "y".repeat(4096) + "\", expected pattern \".*\"", items.get("long"));
    }

    static Stream<Arguments> badPlans() {
        String good = "plan: p\nitems:\n  - id: light\n    method: init_native_test\n    changes-handset: true\n"
                + "    expect: {range: [1, 9]}\n  - id: paint\n    method: setLight_native_test\n"
                + "    args: [$light, 0, 0xff0000, 0, 0, 0, 0]\n    changes-handset: true\n    expect: {exact: (void)}\n";
        return Stream.of(
                Arguments.of("not YAML", good + "  - id: [x\n", "13:1: expected ','"),
                Arguments.of("an unknown key", good + "  - id: x\n    property: ro.emmc\n    expekt: {exact: '1'}\n",
                        "14:5: unknown key 'expekt'"),
                Arguments.of("a changing item without its flag", good + "  - id: tx\n    method: setPAStatus\n"
                        + "    args: [2]\n    expect: {exact: 'true'}\n", "13:13: the item 'tx' changes the handset"),
                Arguments.of("a modem command that sets", good + "  - id: tx\n    modem: AT^TMODE=1\n"
                        + "    expect: {exact: ''}\n", "13:12: the item 'tx' changes the handset"),
                Arguments.of("a wrong argument", good + "  - id: pa\n    method: setPAStatus\n    args: [two]\n"
                        + "    changes-handset: true\n    expect: {exact: 'true'}\n", "14:12: int mode: 'two' is not an int"),
                Arguments.of("a bad pattern", good + "  - id: x\n    property: ro.emmc\n    expect: {pattern: '(['}\n",
                        "14:23: not a pattern"),
                Arguments.of("a second id", good + "  - id: light\n    property: ro.emmc\n    expect: {exact: '1'}\n",
                        "12:9: a second item with the id 'light'"),
                Arguments.of("a later item's result", good.replace("$light", "$later") + "  - id: later\n"
                        + "    property: ro.emmc\n    expect: {exact: '1'}\n", "9:12: '$later' names no earlier method item"),
                Arguments.of("two runs", good + "  - id: x\n    property: ro.emmc\n    file: /proc/mounts\n"
                        + "    expect: {exact: '1'}\n", "12:5: the item 'x' must say what it runs"),
                Arguments.of("a range upside down", good + "  - id: x\n    property: ro.emmc\n"
                        + "    expect: {range: [9, 1]}\n", "14:21: the range's low bound is above its high one"),
                Arguments.of("bytes that are no UTF-8", good + "  - id: x\n    property: ro.\u00ff\n", "13:18: not UTF-8"),
                Arguments.of("an empty file", "", "1:1: the plan is empty"),
                Arguments.of("a file over 1 MiB", "#" + "x".repeat(1 << 20) + "\n", "1:1: larger than 1 MiB"));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("badPlans")
    void aBadPlanNamesItsFileLineAndColumnAndRunsNothing(String what, String text, String fault) throws Exception {
        Path root = Plans.handset(work.resolve("qx4"));
        Path plan = work.resolve("bad.yaml");
        if (what.startsWith("bytes")) {
            Files.write(plan, text.replace("\u00ff", "\u0001").getBytes(java.nio.charset.StandardCharsets.UTF_8));
            byte[] bytes = Files.readAllBytes(plan);
            for (int i = 0; i < bytes.length; i++) {
                if (bytes[i] == 1) {
                    bytes[i] = (byte) 0xff;
                }
            }
            Files.write(plan, bytes);
        } else {
            Plans.write(plan, text);
        }
        String backlight = Plans.read(root.resolve("sys/class/leds/lcd-backlight/state"));
        Path json = work.resolve("bad.json");
        Runs.Ran ran = Plans.orvalex("plan", "run", plan.toString(), "--root", root.toString(), "--json", json.toString());
        assertEquals(2, ran.exit(), ran.out() + ran.err());
        assertTrue(ran.err().startsWith("orvalex: " + plan + ":" + fault), ran.err());
        assertEquals("", ran.out());
        assertEquals(backlight, Plans.read(root.resolve("sys/class/leds/lcd-backlight/state")));
        assertFalse(Files.exists(json));
    }

    @Test
    void repeatDurationAndStopOnFail() {
        Path root = Plans.handset(work.resolve("qx4"));
        Path plan = Plans.write(work.resolve("plan.yaml"), "plan: loop\nitems:\n"
                + "  - id: emmc\n    property: ro.emmc\n    expect: {exact: '1'}\n"
                + "  - id: usb\n    nv: 101 USBPORT\n    expect: {exact: '1'}\n"
                + "  - id: model\n    property: ro.product.model\n    expect: {exact: QX4}\n");
        Path junit = work.resolve("loop.xml");
        Runs.Ran repeated = Plans.orvalex("plan", "run", plan.toString(), "--root", root.toString(), "--repeat", "3",
                "--junit", junit.toString());
        assertEquals(1, repeated.exit());
        assertEquals(List.of("run 1: 3 of 3 items: 2 passed, 1 failed, 0 erred, 0 skipped",
                "run 2: 3 of 3 items: 2 passed, 1 failed, 0 erred, 0 skipped",
                "run 3: 3 of 3 items: 2 passed, 1 failed, 0 erred, 0 skipped"),
                Plans.linesOf(repeated.out(), "run ").stream().map(line -> line.replaceAll(" in .*", "")).toList());
        assertTrue(repeated.out().contains("\n3 runs: 6 passed, 3 failed, 0 erred, 0 skipped\n"), repeated.out());
        List<String> suites = Plans.linesOf(String.join("\n", Plans.junit(junit)), "suite ");
        assertEquals(3, suites.size(), suites.toString());
        assertTrue(suites.get(2).startsWith("suite loop on qx4, run 3 "), suites.toString());

        Runs.Ran stopped = Plans.orvalex("plan", "run", plan.toString(), "--root", root.toString(), "--repeat", "3",
                "--stop-on-fail");
        assertEquals(1, stopped.exit());
        assertEquals(List.of("emmc", "usb"), List.copyOf(Plans.items(stopped.out()).keySet()), stopped.out());
        assertTrue(stopped.out().contains("2 of 3 items: 1 passed, 1 failed, 0 erred, 0 skipped in "), stopped.out());
        assertTrue(stopped.out().contains("(stopped at the first fail)"), stopped.out());

        Path passing = Plans.write(work.resolve("passing.yaml"), Plans.read(plan).replace("{exact: '1'}\n  - id: model",
                "{exact: '0'}\n  - id: model"));
        Runs.Ran timed = Plans.orvalex("plan", "run", passing.toString(), "--root", root.toString(), "--for", "1500ms");
        assertEquals(0, timed.exit(), timed.out() + timed.err());
        assertTrue(Plans.linesOf(timed.out(), "run ").size() >= 2, timed.out());

        for (List<String> bad : List.of(List.of("--repeat", "0"), List.of("--for", "5 minutes"),
                List.of("--repeat", "2", "--for", "1s"), List.of("--serial", "x"))) {
            List<String> args = new java.util.ArrayList<>(List.of("plan", "run", passing.toString(), "--root",
                    root.toString()));
            args.addAll(bad);
            Runs.Ran refused = Plans.orvalex(args.toArray(new String[0]));
            assertEquals(2, refused.exit(), bad + ": " + refused.out() + refused.err());
            assertEquals("", refused.out(), bad.toString());
        }
    }
}
