// SPDX-License-Identifier: Apache-2.0
package com.android.velmor.orvalex.capture;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.android.velmor.orvalex.menu.ReportDiff;
import com.android.velmor.orvalex.menu.ReportJson;
import com.android.velmor.orvalex.testing.Handset;
import com.android.velmor.orvalex.testing.ModemSimulator;
import com.android.velmor.orvalex.testing.RealAdb;
import com.android.velmor.orvalex.testing.Runs;

import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.LinkedHashSet;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;
import org.junit.jupiter.params.provider.ValueSource;

/**
 * orvalex capture: a handset A captured into its twin B answers as A does,
 * the capture opens every file the library opened on A, asks the modem only
 * the library's queries, changes nothing of A, and tells what it could not
 * take. A handset that behaves is served by orvalex-adbd to Debian's adb
 * ({@link RealAdb}); one that refuses, breaks off, hangs or warns as no
 * daemon of ours does is the adb stand-in's (tests/support/adb says why).
 */
class HandsetCaptureTest {
    private static final Map<String, String> AT_LIMIT = Map.of("ORVALEX_AT_TIMEOUT_MS", "1000");

    @TempDir
    Path work;

    /** A handset of a profile; "binary" is the default one with bytes of every kind in its data. */
    private static Handset handset(String profile) {
        if (!profile.equals("binary")) {
            return Handset.fromProfile(profile);
        }
        Handset handset = Handset.fromProfile("default");
        handset.write("/proc/app_info", "hw_version\nQX4R\0\u00ff\u0080HW2\r\nboard_id\nQX4R7120M_VB_36712\n"
                + "FLASH_ID\nVLX\u001b[0m\n");
        handset.write("/sys/devices/omapdss/display0/lcd_info", "VLX\u00ff\u00fe-LCD \"50\"\\HD\r\n\0tail");
        handset.write("/proc/sys/kernel/version", "#1 SMP \u00e9t\u00e9\t2026\n");
        handset.write("/system/build.prop", "ro.confg.vl_ubootversion=QX4 \u00c3\u00a9\\\"boot\"\n"
                + "ro.build.date=Tue Dec 15\nro.emmc=0\n");
        handset.write("/dev/nve0", "2 SN \"QX4A\\\"24\\\\09\" 00 ff 0a \"#1\"\n"
                + "101 USBPORT \" 7x\"\n175 FAC11 80 81 \"PCBA\" 00 00 7f\n176 FAC12\n208 LOGCTL ff\n"
                + "209 BSN \"QX4R7120M_VB_36712\"\n");
        handset.write("/dev/oeminfo/5", "\0\u0001\u00ffOEM\n");
        handset.write("/dev/input/event0", "name Velmor \"QX4\" \\ touch \u00e9\nkey 330\nabs 0 1 53\nfail abs\n");
        handset.write("/dev/input/event1", "key 114\n"); // a device with no name
        handset.write("/dev/msm_camera/msm_camera1", "sensor vlx2m\u00c3\u00a9front\nfail ioctl\n");
        // A modem that answers one query in a form the simulator's state has no room for, and refuses one.
        handset.write("/.sim/modem.faults", "AT^FCHAN? reply ^FCHAN:\\s3,6,62\nAT^SIMLESS? error\n");
        return handset;
    }

    /** What the console on a handset answers for every NV item, OEM record, input device, camera and the lock. */
    private static String answers(Path root) {
        List<List<String>> asked = new ArrayList<>();
        for (HandsetItems.NvItem item : HandsetItems.NV_ITEMS) {
            asked.add(List.of("nv", "read", String.valueOf(item.number()), item.name()));
        }
        for (int type : HandsetItems.OEM_TYPES) {
            asked.add(List.of("oem", "read", String.valueOf(type)));
        }
        asked.add(List.of("input"));
        asked.add(List.of("camera"));
        asked.add(List.of("atlock", "state"));
        StringBuilder all = new StringBuilder();
        for (List<String> words : asked) {
            Runs.Ran ran = Twins.console(root, words.toArray(String[]::new));
            all.append(words).append(" -> ").append(ran.exit()).append('\n').append(ran.out()).append(ran.err());
        }
        return all.toString();
    }

    private Path capture(Handset handset, String... options) {
        Path twin = work.resolve("twin");
        List<String> args = new ArrayList<>(List.of("capture"));
        args.addAll(List.of(options));
        args.add(twin.toString());
        Runs.Ran ran = Twins.orvalex(handset.root(), AT_LIMIT, args.toArray(String[]::new));
        assertEquals(0, ran.exit(), ran.err());
        assertEquals(twin + "\n", ran.out());
        assertEquals("", ran.err(), "nothing is missing, so nothing is said");
        return twin;
    }

    /** orvalex capture --serial S OPTIONS... NAME through Debian's adb, all taken. */
    private Path capture(RealAdb adb, String name, String... options) {
        Path twin = work.resolve(name);
        List<String> args = new ArrayList<>(List.of("capture", "--serial", adb.serial()));
        args.addAll(List.of(options));
        args.add(twin.toString());
        Runs.Ran ran = Twins.through(adb, AT_LIMIT, args.toArray(String[]::new));
        assertEquals(0, ran.exit(), ran.err());
        assertEquals(twin + "\n", ran.out());
        assertEquals("", ran.err(), "nothing is missing, so nothing is said");
        return twin;
    }

    private static Set<String> queryList() {
        Set<String> commands = new LinkedHashSet<>();
        commands.add(HandsetItems.CHANNEL_HANDSHAKE);
        HandsetItems.MODEM_QUERIES.forEach(query -> commands.add(query.command()));
        return commands;
    }

    @ParameterizedTest(name = "{0}")
    @ValueSource(strings = {"default", "bare", "binary"})
    void aTwinAnswersAsItsHandsetDoes(String profile) throws Exception {
        Handset a = handset(profile);
        Map<String, String> before = Twins.tree(a.root());

        // A's own runs, with the seam's journal of opens and a modem that records what the library asks.
        Twins.write(a.path("/.sim/seam/opens"), "");
        Runs.Ran reportA;
        Runs.Ran jsonA;
        List<String> libraryCommands;
        List<String> captured;
        List<String> opened;
        String answersA;
        Path b;
        // One modem serves A for its own runs and, through orvalex-adbd, for the capture, recording both.
        try (ModemSimulator modem = ModemSimulator.start(a, "--faults", a.path("/.sim/modem.faults").toString())) {
            reportA = Twins.orvalex(null, AT_LIMIT, "--root", a.root().toString(), "report");
            jsonA = Twins.orvalex(null, AT_LIMIT, "--root", a.root().toString(), "report", "--json");
            libraryCommands = modem.commands();
            assertEquals(0, reportA.exit(), reportA.err());
            opened = Twins.read(a.path("/.sim/seam/opens")).lines().distinct().toList();
            Files.delete(a.path("/.sim/seam/opens"));
            answersA = answers(a.root());
            int asked = modem.commands().size();
            try (RealAdb adb = RealAdb.serving(work.resolve("adb"), a.root())) {
                b = capture(adb, "twin");
                // An old handset's shell (streams merged, no exit status) gives the same twin to the byte.
                try (RealAdb legacy = RealAdb.serving(work.resolve("legacy-adb"), a.root(), "--legacy-shell")) {
                    assertEquals(Twins.everything(b), Twins.everything(capture(legacy, "legacy-twin")));
                }
            }
            captured = modem.commands().subList(asked, modem.commands().size());
        }

        // The report, the JSON report and the console's answers of B are A's.
        Runs.Ran reportB = Twins.orvalex(null, AT_LIMIT, "--root", b.toString(), "report");
        // Descriptor numbers in the log tell of the process, not of the handset.
        assertEquals(comparable(reportA), comparable(reportB));
        Runs.Ran jsonB = Twins.orvalex(null, AT_LIMIT, "--root", b.toString(), "report", "--json");
        assertEquals(comparable(jsonA), comparable(jsonB));
        assertEquals(41, ReportJson.read(jsonB.out()).size());
        assertEquals(answersA, answers(b));

        // Every file the library opened on A is in B, its bytes with it; the modem's tty is the twin's modem.
        assertFalse(opened.isEmpty());
        for (String path : opened) {
            if (path.equals("/dev/xmd-tty6")) {
                assertTrue(Files.exists(b.resolve(".sim/modem.state")), "the twin has a modem");
                continue;
            }
            Path inB = b.resolve(path.substring(1));
            assertTrue(Files.exists(inB, LinkOption.NOFOLLOW_LINKS), path + " was opened on A, and is not in B");
            if (!path.startsWith("/dev/") && Files.isRegularFile(inB)) {
                assertEquals(Twins.read(a.path(path)), Twins.read(inB), path);
            }
        }

        // The library asks the modem nothing outside the list, and the capture asks it the list alone.
        assertTrue(queryList().containsAll(libraryCommands), libraryCommands.toString());
        assertTrue(queryList().containsAll(captured), captured.toString());
        assertEquals(queryList(), new LinkedHashSet<>(captured), "every query is asked");

        // Nothing of A changed.
        assertEquals(before, Twins.tree(a.root()));
        assertEquals("# orvalex capture: what the twin could not take from the handset, one line each\n"
                + "# nothing: everything was taken\n", Twins.read(b.resolve(".sim/capture-report")));
    }

    /** A batch longer than the script limit goes as several scripts, and the twin is the same to the byte. */
    @Test
    void aBatchPastTheScriptLimitGoesAsSeveralScriptsForTheSameTwin() throws Exception {
        Handset a = handset("default");
        try (RealAdb adb = RealAdb.serving(work.resolve("adb"), a.root())) {
            Path whole = capture(adb, "whole");
            long scripts = adb.callLines().stream().filter(call -> call.contains(" exec-out ")).count();
            Files.delete(adb.calls());

            // The capture's JVM as scripts/orvalex-capture starts it, with a limit a few items long.
            Path split = work.resolve("split");
            ProcessBuilder builder = new ProcessBuilder("java", "-D" + Adb.SCRIPT_LIMIT_PROPERTY + "=900", "-cp",
                    Runs.build().resolve("jars/orvalex.jar").toString(), HandsetCapture.class.getName(),
                    "--serial", adb.serial(), split.toString());
            builder.environment().putAll(adb.environment());
            builder.environment().putAll(AT_LIMIT);
            Runs.Ran ran = Runs.run(builder);
            assertEquals(0, ran.exit(), ran.err());
            long splitScripts = adb.callLines().stream().filter(call -> call.contains(" exec-out ")).count();
            assertTrue(splitScripts > scripts + 3, scripts + " scripts, then " + splitScripts);
            assertEquals(Twins.everything(whole), Twins.everything(split));
        }
    }

    @Test
    void aRedactedTwinHoldsNoIdentifierOfItsHandset() throws Exception {
        Handset a = handset("default");
        List<String> identifiers = List.of("QX4A2409000123", "QX4R7120M_VB_36712", "460,01,2A3F,0C51",
                "VLMR#QXJ&ATLK*ZY");
        for (String identifier : identifiers) {
            assertTrue(Twins.everything(a.root()).values().stream().anyMatch(text -> text.contains(identifier)),
                    identifier + " is an identifier of A");
        }
        Path b;
        try (RealAdb adb = RealAdb.serving(work.resolve("adb"), a.root())) {
            b = capture(adb, "twin", "--redact");
        }
        for (Map.Entry<String, String> file : Twins.everything(b).entrySet()) {
            for (String identifier : identifiers) {
                assertFalse(file.getValue().contains(identifier), file.getKey() + " holds " + identifier);
            }
        }
        // Each placeholder keeps the length and the form of what it replaced, and the twin runs.
        Runs.Ran ran = Twins.orvalex(null, AT_LIMIT, "--root", b.toString(), "call", "get_sninfo", ",",
                "getBoardInfo", ",", "getNetworkStatus", ",", "readHWBoardID");
        assertEquals(0, ran.exit(), ran.err());
        assertEquals("\"XX0X0000000000\"\n\"XX0X0000X_XX_00000\"\n\"+XCELLINFO: 0,000,00,0X0X,0X00,00,-00\"\n"
                + "\"QX4R7120M_VB_HW2\"\n", ran.out());
        assertEquals("XXXXXXXXXXXXXXXX\n", Twins.read(b.resolve("vendor/etc/orvalex/atlock_default_password")));
        assertEquals(Twins.read(a.path("/dev/oeminfo/3")), Twins.read(b.resolve("dev/oeminfo/3")),
                "what is no identifier stays");
    }

    static Stream<Arguments> connectionsLostHalfway() {
        // The stand-in counts the commands: devices, then the one script, whose output the broken connection
        // cuts after the given part of it.
        return Stream.of(
                Arguments.of("1 0", "engineering console"),
                Arguments.of("1 5", "kernel, system and identity files"),
                Arguments.of("1 50", "NV items"),
                Arguments.of("1 80", "OEM records"),
                Arguments.of("1 95", "modem answers"));
    }

    @ParameterizedTest(name = "lost at command and part {0}")
    @MethodSource("connectionsLostHalfway")
    void aLostConnectionLeavesAReportOfWhatIsMissingAndATwinThatRuns(String served, String step) throws Exception {
        Handset a = handset("default");
        Twins.write(a.path("/.sim/adb/offline-after"), served + "\n");
        Path b = work.resolve("twin");
        Runs.Ran ran = Twins.orvalex(a.root(), AT_LIMIT, "capture", b.toString());
        assertEquals(1, ran.exit(), ran.err());
        String report = Twins.read(b.resolve(".sim/capture-report"));
        assertTrue(report.contains("\nconnection: lost during the step \"" + step + "\": "), report);
        // Standard error lists what the report does.
        List<String> missing = report.lines().filter(line -> !line.startsWith("#")).toList();
        assertEquals(missing.stream().map(line -> "orvalex capture: not taken: " + line).toList(),
                ran.err().lines().toList());

        // Each item is in the twin as on A, or named in the report.
        for (HandsetItems.HandsetFile file : HandsetItems.FILES) {
            boolean onA = Files.exists(a.path(file.path()));
            boolean inB = Files.exists(b.resolve(file.path().substring(1)));
            boolean named = report.contains("\nfile " + file.path() + ": ");
            assertTrue(inB == onA || (!inB && named), file.path());
        }
        for (HandsetItems.ModemQuery query : HandsetItems.MODEM_QUERIES) {
            assertTrue(Files.exists(b.resolve(".sim/modem.state"))
                    || report.contains("\nmodem " + query.command() + " "), query.command());
        }

        // The twin runs: its report ends well, and differs from A's.
        Runs.Ran reportB = Twins.orvalex(null, AT_LIMIT, "--root", b.toString(), "report");
        assertEquals(0, reportB.exit(), reportB.err());
        assertEquals(1, Twins.orvalex(null, AT_LIMIT, "diff", a.root().toString(), b.toString()).exit());
    }

    @Test
    void whatTheHandsetRefusesIsReportedAndTheRestIsTaken() throws Exception {
        Handset a = handset("default");
        Twins.write(a.path("/.sim/adb/refuse"), "/vendor/etc/orvalex/atlock_default_password\n/sys/kernel/debug\n");
        Twins.write(a.path("/.sim/open-fail/dev/msm_camera/msm_camera1"), "always\n");
        Path b = work.resolve("twin");
        Runs.Ran ran = Twins.orvalex(a.root(), AT_LIMIT, "capture", b.toString());
        assertEquals(1, ran.exit(), ran.err());
        assertEquals("# orvalex capture: what the twin could not take from the handset, one line each\n"
                + "file /sys/kernel/debug/boardid/id: the handset's shell may not look into its folder\n"
                + "file /vendor/etc/orvalex/atlock_default_password: the handset refuses to let it be read\n"
                + "camera 1: /dev/msm_camera/msm_camera1 does not open: errno 5 (Input/output error)\n",
                Twins.read(b.resolve(".sim/capture-report")));
        assertFalse(Files.exists(b.resolve("vendor/etc/orvalex/atlock_default_password")));
        assertFalse(Files.exists(b.resolve("dev/msm_camera/msm_camera1")));
        assertEquals(Twins.read(a.path("/proc/app_info")), Twins.read(b.resolve("proc/app_info")));
        assertEquals(Twins.read(a.path("/dev/msm_camera/msm_camera0")).lines().filter(l -> !l.startsWith("#"))
                .toList(), Twins.read(b.resolve("dev/msm_camera/msm_camera0")).lines()
                        .filter(l -> !l.startsWith("#")).toList());

        // A handset without the console: the files and properties are still taken.
        Files.delete(a.path("/.sim/adb/refuse"));
        Twins.write(a.path("/.sim/adb/no-console"), "");
        Path bare = work.resolve("bare-twin");
        Runs.Ran without = Twins.orvalex(a.root(), AT_LIMIT, "capture", bare.toString());
        assertEquals(1, without.exit());
        assertEquals("orvalex capture: not taken: console: the handset has no orvalex-console, so its NV items,"
                + " OEM records, input devices, cameras, AT-port lock and modem are not taken\n", without.err());
        assertEquals(Twins.read(a.path("/system/build.prop")).lines().filter(l -> l.startsWith("ro.confg"))
                .toList(), Twins.read(bare.resolve("system/build.prop")).lines()
                        .filter(l -> l.startsWith("ro.confg")).toList());
        assertFalse(Files.exists(bare.resolve("dev/nve0")) && Files.size(bare.resolve("dev/nve0")) > 0);
        assertFalse(Files.exists(bare.resolve(".sim/modem.state")));
    }

    @Test
    void aHostileHandsetsNamesAreDataAndNothingIsWrittenOutsideTheTwin() throws Exception {
        Handset a = handset("default");
        Path b = work.resolve("twin");
        // The console's answer names nodes that would lead out of the twin, onto its other files, or that
        // no file name of this host holds as they are.
        String outside = work.resolve("written-outside").toString();
        Twins.write(a.path("/.sim/adb/answers/input"), String.join("\n",
                "/dev/input/event0 name \"touch\"", "/dev/input/event0 key 330",
                "/dev/input/../../../written-above name \"up\"",
                "/" + outside + " name \"absolute\"",
                "/dev/input/.. name \"dots\"",
                "/dev/nve0 name \"nv\"",
                "/.sim/modem.state name \"modem\"",
                "/dev/input/two words name \"blank\"",
                "/dev/input/caf\u00e9 name \"accent\"",
                "/dev/input/red\u001b[31m name \"escape\"") + "\n");
        Runs.Ran ran = Twins.orvalex(a.root(), AT_LIMIT, "capture", b.toString());
        assertEquals(1, ran.exit(), ran.err());

        try (Stream<Path> made = Files.list(work)) {
            assertEquals(List.of(b), made.toList(), "nothing beside the twin");
        }
        try (Stream<Path> nodes = Files.list(b.resolve("dev/input"))) {
            assertEquals(List.of("event0"), nodes.map(node -> node.getFileName().toString()).toList());
        }
        assertEquals("# input device /dev/input/event0, as captured\nname touch\nkey 330\n",
                Twins.read(b.resolve("dev/input/event0")));
        assertTrue(Twins.read(b.resolve("dev/nve0")).startsWith("# NV items of the captured handset"));
        assertTrue(Twins.read(b.resolve(".sim/modem.state")).startsWith("# The modem's answers"));

        String notWritten = ": not a node directly in /dev/input, so not written";
        String unfaithful = ": its name has blanks, control characters or bytes beyond ASCII, which the twin cannot"
                + " write as they are, so not written";
        assertEquals(List.of(
                "input device /dev/input/../../../written-above" + notWritten,
                "input device /" + outside + notWritten,
                "input device /dev/input/..: no name of a node, so not written",
                "input device /dev/nve0" + notWritten,
                "input device /.sim/modem.state" + notWritten,
                "input device /dev/input/two words" + unfaithful,
                "input device /dev/input/caf\\xe9" + unfaithful,
                "input device /dev/input/red\\x1b[31m" + unfaithful),
                Twins.read(b.resolve(".sim/capture-report")).lines().skip(1).toList());
        assertFalse(ran.err().contains("\u001b"), "the handset's bytes reach the terminal escaped");
    }

    static Stream<Arguments> adbsThatHoldTheirStreams() {
        return Stream.of(
                // adb ends, a child of its own keeps its output open: the answer is whole and taken.
                Arguments.of("linger", 0, ""),
                // adb never ends: its limit stops it, and what it did not bring is named.
                Arguments.of("hang", 1, "connection: lost during the step \"engineering console\": adb gave no"
                        + " answer within 2.0 s"),
                // adb floods its output: stopped at a bound far beyond any answer, before memory or disk fill.
                Arguments.of("flood", 1, "connection: lost during the step \"engineering console\": adb printed"
                        + " more than 64 MiB, far more than any answer"));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("adbsThatHoldTheirStreams")
    void everyAdbCommandEndsWithinItsLimitWhateverHoldsItsStreams(String control, int exit, String lost)
            throws Exception {
        Handset a = handset("bare");
        Twins.write(a.path("/.sim/adb/" + control), "600\n");
        Path b = work.resolve("twin");
        try {
            Runs.Ran ran = Twins.orvalex(a.root(), Map.of("ORVALEX_AT_TIMEOUT_MS", "1000",
                    "ORVALEX_ADB_TIMEOUT_MS", "2000"), "capture", b.toString());
            assertEquals(exit, ran.exit(), ran.err());
            List<String> report = Twins.read(b.resolve(".sim/capture-report")).lines().toList();
            assertEquals(lost.isEmpty() ? "# nothing: everything was taken" : lost, report.get(1));
        } finally {
            Path lingering = a.path("/.sim/adb/lingering");
            if (Files.exists(lingering)) {
                for (String pid : Twins.read(lingering).lines().toList()) {
                    ProcessHandle.of(Long.parseLong(pid)).ifPresent(ProcessHandle::destroyForcibly);
                }
            }
        }
    }

    @Test
    void anOldHandsetWithLinkerWarningsGivesTheSameTwinAndTheStrayLinesAreReported() throws Exception {
        Handset a = handset("binary");
        Path modern = capture(a);
        Map<String, String> expected = Twins.everything(modern);

        // An old handset: its shell merges the streams and tells no exit status, and every program warns.
        String warning = "WARNING: linker: /system/bin/orvalex-console: unused DT entry: type 0x6ffffffe";
        Twins.write(a.path("/.sim/adb/legacy"), "");
        Twins.write(a.path("/.sim/adb/stderr-line"), warning + "\n");
        Path old = work.resolve("old-twin");
        Runs.Ran ran = Twins.orvalex(a.root(), AT_LIMIT, "capture", old.toString());
        assertEquals(0, ran.exit(), ran.err());
        int answers = 1 + HandsetItems.NV_ITEMS.size() + HandsetItems.OEM_TYPES.size() + 1
                + HandsetItems.CAMERAS.size() + 1 + HandsetItems.MODEM_QUERIES.size();
        String note = "stray line \"" + warning + "\" in the answer of getprop and " + (answers - 1)
                + " more: left out, the answer taken";
        assertEquals("orvalex capture: note: " + note + "\n", ran.err());
        Map<String, String> got = Twins.everything(old);
        assertEquals("# orvalex capture: what the twin could not take from the handset, one line each\n"
                + "# nothing: everything was taken\nnote: " + note + "\n", got.remove(Twin.REPORT));
        expected.remove(Twin.REPORT);
        assertEquals(expected, got, "the files' bytes and the console's answers are the same");
    }

    @Test
    void aTerminalSeesALineForEachStep() throws Exception {
        Handset a = handset("bare");
        Path b = work.resolve("twin");
        Runs.Ran ran;
        String serial;
        try (RealAdb adb = RealAdb.serving(work.resolve("adb"), a.root())) {
            serial = adb.serial();
            // script(1) gives the capture a terminal for its standard streams.
            ProcessBuilder builder = new ProcessBuilder("script", "--quiet", "--return", "--command",
                    String.join(" ", Handset.sourceDir().resolve("scripts/orvalex").toString(), "--build",
                            Runs.build().toString(), "capture", b.toString()), "/dev/null");
            builder.environment().putAll(adb.environment());
            builder.environment().putAll(AT_LIMIT);
            ran = Runs.run(builder);
        }
        assertEquals(0, ran.exit(), ran.out() + ran.err());
        List<String> steps = ran.out().lines().filter(line -> line.startsWith("orvalex capture [")).toList();
        assertEquals(List.of("orvalex capture [1/9] engineering console",
                "orvalex capture [2/9] kernel, system and identity files", "orvalex capture [3/9] system properties",
                "orvalex capture [4/9] NV items", "orvalex capture [5/9] OEM records",
                "orvalex capture [6/9] input devices", "orvalex capture [7/9] cameras",
                "orvalex capture [8/9] AT-port lock state", "orvalex capture [9/9] modem answers"),
                steps.stream().map(String::strip).toList());
        assertTrue(ran.out().contains("orvalex capture: the twin of " + serial + " is in " + b), ran.out());
    }

    @Test
    void theCommandLineIsCheckedBeforeTheHandsetIsAskedAndItsWordsAreShownEscaped() throws Exception {
        Handset a = handset("default");
        Path full = work.resolve("full\u001b[2J");
        Twins.write(full.resolve("x"), "");
        String fullShown = work.resolve("full\\x1b[2J").toString();
        String try_ = "try: orvalex capture --help\n";
        record Case(List<String> args, int exit, String err) {}
        try (RealAdb adb = RealAdb.serving(work.resolve("adb"), a.root())) {
            List<Case> cases = List.of(
                    new Case(List.of("capture"), 2, "orvalex capture: name the folder to write the twin into\n" + try_),
                    new Case(List.of("capture", full.toString()), 2,
                            "orvalex capture: " + fullShown + " exists and is not an empty folder\n" + try_),
                    new Case(List.of("capture", "--serial"), 2, "orvalex capture: --serial needs a serial number\n"
                            + try_),
                    new Case(List.of("capture", "--bo\tgus\r", "x"), 2,
                            "orvalex capture: unknown argument '--bo\\tgus\\r'\n" + try_),
                    new Case(List.of("capture", "-h\u0007", "x"), 2,
                            "orvalex capture: unknown argument '-h\\x07'\n" + try_),
                    new Case(List.of("capture", "--serial", "oth\u001b[31mer\n", work.resolve("t").toString()), 1,
                            "orvalex capture: the handset oth\\x1b[31mer\\n does not answer: "));
            for (Case c : cases) {
                Runs.Ran ran = Twins.through(adb, Map.of(), c.args().toArray(String[]::new));
                assertEquals(c.exit(), ran.exit(), c.args().toString());
                assertTrue(c.exit() == 1 ? ran.err().startsWith(c.err()) && ran.err().lines().count() == 1
                        : ran.err().equals(c.err()), c.args() + ": " + ran.err());
                assertFalse(ran.err().contains("\u001b"), "no escape sequence reaches the terminal");
            }
            assertFalse(adb.callLines().stream().anyMatch(call -> call.contains(" shell ") || call.contains(" exec-out ")),
                    "no command of the handset ran: " + adb.callLines());
        }
        try (RealAdb none = RealAdb.start(work.resolve("none"))) {
            Runs.Ran ran = Twins.through(none, Map.of(), "capture", work.resolve("t").toString());
            assertEquals(1, ran.exit());
            assertEquals("orvalex capture: no handset is connected\n", ran.err());
        }
    }

    /**
     * The capture's usage line is the launcher's own, and its help is told
     * with a build or without, wherever --help stands among its words.
     */
    @Test
    void theCapturesHelpIsTheLaunchersLineAndNeedsNoBuild() throws Exception {
        Runs.Ran launcher = Twins.orvalex(null, "--help");
        String line = launcher.out().lines().filter(l -> l.contains(" capture ")).findFirst().orElseThrow();
        String synopsis = line.replaceFirst("^(usage:)? *", "").replaceFirst(" {3}\\(.*$", "");
        Path none = work.resolve("no-build");
        for (List<String> args : List.of(List.of("capture", "--help"), List.of("capture", "--redact", "x", "-h"),
                List.of("--build", none.toString(), "capture", "--help"))) {
            Runs.Ran ran = Twins.orvalex(null, args.toArray(String[]::new));
            assertEquals(0, ran.exit(), args + ": " + ran.err());
            assertEquals("", ran.err(), args.toString());
            assertTrue(ran.out().startsWith("usage: " + synopsis + "\n"), args + ": " + ran.out());
            assertTrue(ran.out().contains("\n  --redact "), ran.out());
        }
    }

    private static Runs.Ran comparable(Runs.Ran ran) {
        return new Runs.Ran(ran.exit(), ReportDiff.withoutDescriptors(ran.out()), ReportDiff.withoutDescriptors(ran.err()));
    }
}
