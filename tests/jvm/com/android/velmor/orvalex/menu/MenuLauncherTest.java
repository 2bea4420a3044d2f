// SPDX-License-Identifier: Apache-2.0
package com.android.velmor.orvalex.menu;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.android.velmor.orvalex.testing.Handset;
import com.android.velmor.orvalex.testing.ModemSimulator;

import java.io.File;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.nio.file.attribute.PosixFilePermission;
import java.nio.file.attribute.PosixFilePermissions;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.HexFormat;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.TimeUnit;
import java.util.regex.Pattern;
import java.util.stream.Stream;
import org.junit.jupiter.api.Assumptions;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;
import org.junit.jupiter.params.provider.EnumSource;

/**
 * scripts/orvalex run as a user runs it, in processes of its own, on a copy
 * of the default handset: one run is one session; the runs on one handset
 * share its modem simulator, which starts when a call first talks to the
 * modem and stops when the last run that may use it ends; what a run leaves
 * behind, in files and processes, is nothing.
 */
class MenuLauncherTest {
    private static final String JNI_CHECK_NOTE = "Picked up JAVA_TOOL_OPTIONS: -Xcheck:jni";
    /** A log line as every tool shows it to a person: logcat's tag form. */
    private static final Pattern LOG_LINE = Pattern.compile("[?VDIWEFS]/[^:]*: .*");

    @TempDir
    Path work;

    /** What one run of the launcher did; {@code err} without the JVM's note of the -Xcheck:jni option. */
    record Ran(int exit, String out, String err) {
        List<String> log() {
            return err.lines().filter(line -> LOG_LINE.matcher(line).matches()).toList();
        }
    }

    private Ran launch(Handset handset, String input, Map<String, String> environment, String... args)
            throws IOException, InterruptedException {
        return launch(handset, buildDir(), input, environment, args);
    }

    private Ran launch(Handset handset, Path build, String input, Map<String, String> environment, String... args)
            throws IOException, InterruptedException {
        List<String> command = new ArrayList<>(List.of("--root", handset.root().toString(), "--build", build.toString()));
        command.addAll(List.of(args));
        return run(Handset.sourceDir().resolve("scripts/orvalex"), input, environment, command);
    }

    /** Runs a script of the checkout with exactly these arguments, no device root in its environment. */
    private Ran run(Path script, String input, Map<String, String> environment, List<String> args)
            throws IOException, InterruptedException {
        List<String> command = new ArrayList<>(List.of(script.toString()));
        command.addAll(args);
        return run(command, input, environment);
    }

    /** Runs {@code command} (a script of the checkout, or a program that runs one) the same way. */
    private Ran run(List<String> command, String input, Map<String, String> environment)
            throws IOException, InterruptedException {
        Path out = Files.createTempFile(work, "out", "");
        Path err = Files.createTempFile(work, "err", "");
        ProcessBuilder builder = new ProcessBuilder(command).redirectOutput(out.toFile()).redirectError(err.toFile());
        // The launcher makes its own log capture and names the root itself.
        builder.environment().remove("ORVALEX_LOG_FILE");
        builder.environment().remove("ORVALEX_DEVICE_ROOT");
        builder.environment().put("JAVA_TOOL_OPTIONS", "-Xcheck:jni");
        builder.environment().putAll(environment);
        Process process = builder.start();
        try (var stdin = process.getOutputStream()) {
            stdin.write(input.getBytes(StandardCharsets.UTF_8));
        }
        if (!process.waitFor(60, TimeUnit.SECONDS)) {
            process.destroyForcibly();
            throw new AssertionError("the launcher did not finish");
        }
        String errText = Files.readString(err).replace(JNI_CHECK_NOTE + "\n", "");
        if (errText.contains("WARNING in native method") || errText.contains("FATAL ERROR in native method")) {
            throw new AssertionError("the menu's JVM reported a JNI problem:\n" + errText);
        }
        return new Ran(process.exitValue(), Files.readString(out), errText);
    }

    private static Path buildDir() {
        String dir = System.getenv("ORVALEX_BUILD_DIR");
        if (dir == null || dir.isEmpty()) {
            throw new IllegalStateException("the JVM tests need ORVALEX_BUILD_DIR");
        }
        return Path.of(dir);
    }

    /** The simulator processes that serve {@code handset}. */
    private static List<ProcessHandle> simulatorsOf(Handset handset) {
        String root = handset.root().toString();
        return ProcessHandle.allProcesses()
                .filter(p -> p.info().commandLine()
                        .map(line -> line.contains("orvalex-modem-sim") && line.contains(root)).orElse(false))
                .toList();
    }

    /** The session's simulator is gone with it: no process, no link, no serving record. */
    private static void assertModemStopped(Handset handset) {
        assertFalse(Files.exists(handset.path("/dev/xmd-tty6"), LinkOption.NOFOLLOW_LINKS),
                "the session's modem simulator still serves");
        assertFalse(Files.exists(handset.path("/.sim/modem/serving")), "a serving record is left");
        assertEquals(List.of(), simulatorsOf(handset), "a simulator process is left");
    }

    /** Waits until {@code done} holds, at most a few seconds. */
    private static boolean within(java.util.function.BooleanSupplier done) throws InterruptedException {
        for (int i = 0; i < 250 && !done.getAsBoolean(); i++) {
            Thread.sleep(20);
        }
        return done.getAsBoolean();
    }

    @Test
    void aTransmitterStartAndItsStatusQueryRunAsOneScript() throws Exception {
        Handset handset = Handset.fromProfile("default");
        Ran ran = launch(handset, "", Map.of(), "call", "setPAStatus", "2", ",", "getPAStatus");
        assertEquals(0, ran.exit(), ran.err());
        assertEquals("true\n2\n", ran.out());
        assertEquals("I/OEMINFO: JNI_OnLoad", ran.log().get(0));
        assertTrue(ran.log().contains("E/OEMINFO: ^FTXON:1"), ran.err());
        assertTrue(ran.log().contains("E/OEMINFO: ^FCHAN:3,6,62"), ran.err());
        assertTrue(ran.log().contains("E/: begin to open /dev/xmd-tty6:"), "no final \\n: " + ran.err());
        assertModemStopped(handset);

        // Two runs are two sessions: the second run's modem starts from the handset's state again.
        assertEquals("true\n", launch(handset, "", Map.of(), "call", "setPAStatus", "2").out());
        assertEquals("0\n", launch(handset, "", Map.of(), "call", "getPAStatus").out());
        assertModemStopped(handset);
    }

    @Test
    void theLightTestsHandleServesTheCallsOfItsOwnRunOnly() throws Exception {
        Handset handset = Handset.fromProfile("default");
        Ran ran = launch(handset, "", Map.of(),
                "call", "init_native_test", ",", "setLight_native_test", "$1", "0", "0xff0000", "1", "300", "700", "0");
        assertEquals(0, ran.exit(), ran.err());
        assertEquals("1\n(void)\n", ran.out());
        String lit = "color=0x00ff0000\nflashMode=1\nflashOnMS=300\nflashOffMS=700\nbrightnessMode=0\n";
        assertEquals(lit, handset.read("/sys/class/leds/lcd-backlight/state"));

        // The same handle in a later run names nothing there: the light keeps its state.
        Ran later = launch(handset, "", Map.of(), "call", "setLight_native_test", "1", "0", "0x00ff00", "0", "0", "0", "0");
        assertEquals(0, later.exit(), later.err());
        assertEquals("(void)\n", later.out());
        assertEquals(lit, handset.read("/sys/class/leds/lcd-backlight/state"));
    }

    @Test
    void aResultPassesOnToALaterCall() throws Exception {
        Handset handset = Handset.fromProfile("default");
        Ran ran = launch(handset, "", Map.of(),
                "call", "get_oeminfo", "1", ",", "set_oeminfo", "2", "6", "$1", ",", "get_oeminfo", "2");
        assertEquals(0, ran.exit(), ran.err());
        assertEquals("\"VELMOR\"\ntrue\n\"VELMOR\"\n", ran.out());
        assertTrue(ran.log().contains("E/OEMINFO: info_len is ok, info_len is 6."), ran.err());
        assertEquals("VELMOR", handset.read("/dev/oeminfo/2"));
    }

    @Test
    void aScriptWithAFaultyReferenceRunsNothingAndOneThatDoesNotFitStopsThere() throws Exception {
        Handset handset = Handset.fromProfile("default");
        Ran refused = launch(handset, "", Map.of(),
                "call", "set_oeminfo", "2", "2", "XY", ",", "set_oeminfo", "2", "2", "$3");
        assertEquals(2, refused.exit());
        assertEquals("", refused.out());
        assertEquals("orvalex: call 2 (set_oeminfo): $3 is not an earlier call (this is call 2)\n", refused.err());
        assertEquals("EU", handset.read("/dev/oeminfo/2"), "the first call did not run either");

        Ran stopped = launch(handset, "", Map.of(),
                "call", "get_oeminfo", "1", ",", "setPAStatus", "$1", ",", "set_oeminfo", "2", "2", "XY");
        assertEquals(1, stopped.exit());
        assertEquals("\"VELMOR\"\n", stopped.out());
        assertTrue(stopped.err().endsWith("orvalex: call 2 (setPAStatus): $1 (get_oeminfo): 'VELMOR' is not an int\n"),
                stopped.err());
        assertEquals("EU", handset.read("/dev/oeminfo/2"), "no call ran after the one that stopped the script");
        assertModemStopped(handset);
    }

    @Test
    void aShellWhoseInputIsNoTerminalRunsItsLinesAsOneScript() throws Exception {
        Handset handset = Handset.fromProfile("default");
        Ran ran = launch(handset, """
                # the transmitter test, set-up 5
                setPAStatus 5
                getPAStatus , setPAStatus 0

                getPAStatus
                help getPAStatus
                exit
                getPAStatus
                """, Map.of(), "shell");
        assertEquals(0, ran.exit(), ran.err());
        assertEquals("true\n5\ntrue\n0\nint getPAStatus()\n", ran.out());
        assertModemStopped(handset);

        Ran refused = launch(handset, "setPAStatus 5\ngetPAStatus\nset_oeminfo 2 2 'XY\n", Map.of(), "shell");
        assertEquals(2, refused.exit());
        assertEquals("", refused.out());
        assertEquals("orvalex: line 3: a ' that is not closed\n", refused.err());

        // A fault names the line it stands on, comments and blank lines counted.
        Ran unknown = launch(handset, "# one\n\ngetPAStatus\n# two\ngetPAStatsu\n", Map.of(), "shell");
        assertEquals(2, unknown.exit());
        assertEquals("orvalex: line 5: call 2 (getPAStatsu): no menu method 'getPAStatsu' (see: orvalex list)\n",
                unknown.err());
    }

    @Test
    void theModemIsUsedAsSoonAsItServesWithNoSleepingPoll() throws Exception {
        Path realSleep = onPath("sleep");
        // A build whose simulator takes a second before it serves, and a PATH whose sleep notes every use.
        Path build = Files.createDirectories(work.resolve("build"));
        Files.createSymbolicLink(build.resolve("jars"), buildDir().resolve("jars"));
        Files.createSymbolicLink(build.resolve("lib"), buildDir().resolve("lib"));
        script(build.resolve("bin/orvalex-modem-sim"),
                realSleep + " 1\nexec " + buildDir().resolve("bin/orvalex-modem-sim") + " \"$@\"");
        Path sleeps = work.resolve("sleeps");
        Path fakeBin = work.resolve("fake-bin");
        script(fakeBin.resolve("sleep"), "echo \"$*\" >>" + sleeps + "\nexec " + realSleep + " \"$@\"");

        Handset handset = Handset.fromProfile("default");
        Ran ran = launch(handset, build, "", Map.of("PATH", fakeBin + File.pathSeparator + System.getenv("PATH")),
                "call", "setPAStatus", "1", ",", "getPAStatus");
        assertEquals(0, ran.exit(), ran.err());
        assertEquals("true\n1\n", ran.out());
        assertFalse(Files.exists(sleeps), "the launcher slept while it waited for the modem");
        assertModemStopped(handset);
    }

    @Test
    void aModemThatCannotServeStopsTheRunBeforeItsFirstCall() throws Exception {
        Handset handset = Handset.fromProfile("default");
        Files.writeString(handset.path("/.sim/modem.state"), "ftxon = 0\nno value here\n");
        Ran ran = launch(handset, "", Map.of(), "call", "getPAStatus");
        assertEquals(1, ran.exit());
        assertEquals("", ran.out());
        assertEquals("orvalex: the modem simulator did not start:\n"
                + "orvalex-modem-sim: " + handset.path("/.sim/modem.state") + ":2: no '='\n", ran.err());
        assertModemStopped(handset);
    }

    @Test
    void aRunWithoutModemCallsStartsNoSimulator() throws Exception {
        Handset handset = Handset.fromProfile("default");
        Ran ran = launch(handset, "", Map.of(), "call", "getQfuseStatus", ",", "get_oeminfo", "1");
        assertEquals(0, ran.exit(), ran.err());
        assertEquals("0\n\"VELMOR\"\n", ran.out());
        // The simulator makes its start lock first thing; no run of it, no lock.
        assertFalse(Files.exists(handset.path("/.sim/modem/starting")), "a simulator was started");

        Ran listed = run(Handset.sourceDir().resolve("scripts/orvalex"), "",
                Map.of("ORVALEX_DEVICE_ROOT", handset.root().toString()), List.of("--build", buildDir().toString(), "list"));
        assertEquals(0, listed.exit(), listed.err());
        assertTrue(listed.out().contains("boolean setPAStatus(int mode)\n"), listed.out());
        assertEquals("", listed.err());
        assertFalse(Files.exists(handset.path("/.sim/modem/starting")), "a simulator was started");

        assertEquals(0, launch(handset, "", Map.of(), "call", "getPAStatus").exit());
        assertTrue(Files.exists(handset.path("/.sim/modem/starting")), "the modem call found no simulator");
        assertModemStopped(handset);
    }

    @Test
    void fiveParallelCallsOnOneHandsetShareOneSimulatorAndAllRun() throws Exception {
        Handset handset = Handset.fromProfile("default");
        ExecutorService runs = Executors.newFixedThreadPool(5);
        try {
            List<Future<Ran>> ran = new ArrayList<>();
            for (int i = 0; i < 5; i++) {
                ran.add(runs.submit(() -> launch(handset, "", Map.of(), "call", "setPAStatus", "2", ",", "getPAStatus")));
            }
            for (Future<Ran> one : ran) {
                Ran result = one.get(90, TimeUnit.SECONDS);
                assertEquals(0, result.exit(), result.err());
                assertEquals("true\n2\n", result.out(), result.err());
                assertFalse(result.err().contains("orvalex: "), result.err());
            }
        } finally {
            runs.shutdownNow();
        }
        assertModemStopped(handset);
    }

    @Test
    void aStaleModemLinkIsReplacedByTheRunsOwnSimulator() throws Exception {
        Handset handset = Handset.fromProfile("default");
        ModemSimulator killed = ModemSimulator.start(handset);
        Path stale = Files.readSymbolicLink(handset.path("/dev/xmd-tty6"));
        killed.kill();
        assertEquals(stale, Files.readSymbolicLink(handset.path("/dev/xmd-tty6")), "the link is left");
        Ran ran = launch(handset, "", Map.of(), "call", "getPAStatus");
        assertEquals(0, ran.exit(), ran.err());
        assertEquals("0\n", ran.out());
        assertModemStopped(handset);
    }

    static Stream<Arguments> commandLines() {
        String help = "usage: orvalex [--root DIR] [--build DIR] call METHOD";
        String hint = "try: orvalex --help\n";
        return Stream.of(
                Arguments.of(List.of("--help"), 0, help, ""),
                Arguments.of(List.of("-h"), 0, help, ""),
                Arguments.of(List.of("help"), 0, help, ""),
                Arguments.of(List.of("report", "--help"), 0, help, ""),
                Arguments.of(List.of(), 2, "", help),
                Arguments.of(List.of("--bogus", "call", "getPAStatus"), 2, "", "orvalex: unknown option '--bogus'\n" + hint),
                Arguments.of(List.of("frobnicate"), 2, "", "orvalex: unknown command 'frobnicate'\n" + hint),
                Arguments.of(List.of("exit"), 2, "", "orvalex: unknown command 'exit'\n" + hint),
                Arguments.of(List.of("--root"), 2, "", "orvalex: --root needs a folder\n" + hint),
                Arguments.of(List.of("--root="), 2, "", "orvalex: --root needs a folder\n" + hint),
                Arguments.of(List.of("--root", "/nonexistent-handset", "report"), 2, "",
                        "orvalex: --root /nonexistent-handset: no such folder\n" + hint),
                Arguments.of(List.of("call", "getPAStatus"), 2, "",
                        "orvalex: name the simulated handset with --root DIR or ORVALEX_DEVICE_ROOT\n" + hint),
                Arguments.of(List.of("call"), 2, "", "orvalex: call needs a method name\n" + hint),
                Arguments.of(List.of("list", "extra"), 2, "", "orvalex: list takes no arguments, not 'extra'\n" + hint),
                Arguments.of(List.of("report", "extra"), 2, "",
                        "orvalex: report takes no argument but --json, not 'extra'\n" + hint),
                Arguments.of(List.of("report", "--json", "extra"), 2, "",
                        "orvalex: report takes no argument but --json, not 'extra'\n" + hint),
                Arguments.of(List.of("diff", "a"), 2, "", "orvalex: diff compares two simulated handsets: diff A B\n" + hint),
                Arguments.of(List.of("diff", "--help"), 0, help, ""),
                // A user's word in a message: its control characters escaped, never sent to the terminal.
                Arguments.of(List.of("frob\u001b[2J\tnicate\\"), 2, "",
                        "orvalex: unknown command 'frob\\x1b[2J\\tnicate\\\\'\n" + hint),
                Arguments.of(List.of("--root", "/nonexistent\nhandset", "report"), 2, "",
                        "orvalex: --root /nonexistent\\nhandset: no such folder\n" + hint));
    }

    /** A bad command line is told, with status 2, whatever else is missing: here the build and the root. */
    @ParameterizedTest(name = "orvalex {0}")
    @MethodSource("commandLines")
    void aCommandLineIsJudgedBeforeAnythingElse(List<String> args, int exit, String out, String err) throws Exception {
        List<String> words = new ArrayList<>(List.of("--build", work.resolve("no-build").toString()));
        words.addAll(args);
        Ran ran = run(Handset.sourceDir().resolve("scripts/orvalex"), "", Map.of(), words);
        assertEquals(exit, ran.exit(), ran.err());
        if (exit == 0) {
            assertTrue(ran.out().startsWith(out), ran.out());
            assertTrue(ran.out().contains("ORVALEX_DEVICE_ROOT") && ran.out().contains("--build DIR"), ran.out());
            assertEquals("", ran.err());
        } else if (out.isEmpty() && err.startsWith("usage")) {
            assertTrue(ran.err().startsWith(err), ran.err());
        } else {
            assertEquals(out, ran.out());
            assertEquals(err, ran.err());
        }
    }

    /**
     * No build yet is status 2 for every command, as a bad command line is:
     * nothing ran. A command line the launcher can judge is judged first;
     * what only the menu can judge (a method's name) meets the missing build.
     */
    @Test
    void noBuildYetIsStatusTwoForEveryCommandAndNamesBothSteps() throws Exception {
        Handset handset = Handset.fromProfile("default");
        Path none = work.resolve("no-build");
        String told = "orvalex: no build in " + none + ": configure and build it first"
                + " (cmake --preset host, then cmake --build --preset host), or run scripts/demo.sh\n";
        String twin = work.resolve("twin").toString();
        for (List<String> command : List.of(List.of("call", "getQfuseStatus"), List.of("call", "getPAStatsu"),
                List.of("list"), List.of("report"), List.of("shell"),
                List.of("diff", handset.root().toString(), handset.root().toString()), List.of("capture", twin))) {
            Ran ran = launch(handset, none, "", Map.of(), command.toArray(String[]::new));
            assertEquals(2, ran.exit(), command + ": " + ran.err());
            assertEquals("", ran.out(), command.toString());
            assertEquals(told, ran.err(), command.toString());
        }
        assertFalse(Files.exists(Path.of(twin)), "the capture wrote its twin");
    }

    /** A launcher reached through a link finds the build of the checkout the link leads to. */
    @Test
    void aLauncherReachedThroughALinkFindsItsCheckoutsBuild() throws Exception {
        Path launcher = Handset.sourceDir().resolve("scripts/orvalex");
        Path bin = Files.createDirectories(work.resolve("bin"));
        Path absolute = Files.createSymbolicLink(bin.resolve("orvalex"), launcher);
        Path relative = Files.createSymbolicLink(bin.resolve("orvalex-relative"), bin.relativize(launcher));
        Path twice = Files.createSymbolicLink(bin.resolve("orvalex-twice"), absolute);
        Path checkoutBuild = Handset.sourceDir().toRealPath().resolve("build/host");
        boolean built = Files.exists(checkoutBuild.resolve("jars/orvalex.jar"));
        for (Path link : List.of(absolute, relative, twice)) {
            Ran ran = run(link, "", Map.of(), List.of("list"));
            if (built) {
                assertEquals(0, ran.exit(), link + ": " + ran.err());
                assertTrue(ran.out().contains("boolean setPAStatus(int mode)\n"), ran.out());
            } else {
                assertEquals(2, ran.exit(), link + ": " + ran.err());
                assertTrue(ran.err().startsWith("orvalex: no build in " + checkoutBuild + ":"), ran.err());
            }
        }
    }

    /** The forms of argument words are the menu's, told by the launcher's usage and the shell's help alike. */
    @Test
    void theUsageTellsTheMenusArgumentFormsWithABuildAndSaysWhereToFindThemWithout() throws Exception {
        Ran built = run(Handset.sourceDir().resolve("scripts/orvalex"), "", Map.of(),
                List.of("--build", buildDir().toString(), "--help"));
        assertEquals(0, built.exit(), built.err());
        assertTrue(built.out().endsWith("Arguments:\n" + ArgumentForms.TEXT.indent(2)), built.out());
        assertTrue(MenuShell.help(MenuBench.catalog(), List.of()).contains(ArgumentForms.TEXT));

        Path none = work.resolve("no-build");
        Ran unbuilt = run(Handset.sourceDir().resolve("scripts/orvalex"), "", Map.of(), List.of("--build", none.toString(), "-h"));
        assertEquals(0, unbuilt.exit(), unbuilt.err());
        assertTrue(unbuilt.out().endsWith("Arguments:\n  (no build in " + none
                + " yet: once built, orvalex --help tells the forms of argument words)\n"), unbuilt.out());
    }

    /** The report's LOG column stays where its heading is, after a result wider than its column too. */
    @Test
    void theReportsLogColumnStaysAlignedPastALongResult() throws Exception {
        Handset handset = Handset.fromProfile("default");
        Ran ran = launch(handset, "", Map.of(), "report");
        assertEquals(0, ran.exit(), ran.err());
        List<String> rows = ran.out().lines().toList();
        int column = rows.get(0).indexOf("LOG");
        assertTrue(rows.stream().anyMatch(row -> row.startsWith("getSHVersion(4) ") && row.length() > column),
                "the default handset's getSHVersion(4) is wider than its column:\n" + ran.out());
        Pattern logStart = Pattern.compile("(?<= )[VDIWEF]/[A-Z]*: ");
        int logLines = 0;
        for (String row : rows.subList(1, rows.size())) {
            java.util.regex.Matcher found = logStart.matcher(row);
            while (found.find()) {
                assertEquals(column, found.start(), "a log line off its column:\n" + row);
                logLines++;
            }
        }
        assertTrue(logLines > 40, ran.out());
    }

    /** Words the launcher never passes, given to the menu's jar itself: one message, status 2. */
    @Test
    void theJarRunOtherwiseThanByItsLauncherSaysHowToRunIt() throws Exception {
        for (List<String> words : List.of(List.<String>of(), List.of("call"), List.of("shell", "x"),
                List.of("report", "--yaml"), List.of("frobnicate"))) {
            List<String> command = new ArrayList<>(List.of(Path.of(System.getProperty("java.home"), "bin/java").toString(),
                    "-jar", buildDir().resolve("jars/orvalex.jar").toString()));
            command.addAll(words);
            Process process = new ProcessBuilder(command).redirectInput(ProcessBuilder.Redirect.from(new File("/dev/null")))
                    .start();
            String err = new String(process.getErrorStream().readAllBytes(), StandardCharsets.UTF_8);
            assertTrue(process.waitFor(60, TimeUnit.SECONDS));
            assertEquals(2, process.exitValue(), words.toString());
            assertEquals("orvalex: run the menu through scripts/orvalex (orvalex --help tells how)\n", err, words.toString());
        }
    }

    @Test
    void makeHandsetJudgesItsCommandLine() throws Exception {
        Path script = Handset.sourceDir().resolve("scripts/make-handset.sh");
        Ran help = run(script, "", Map.of(), List.of("--help"));
        assertEquals(0, help.exit());
        assertTrue(help.out().startsWith("usage: "), help.out());
        assertFalse(Files.exists(Path.of("--help")));
        Ran unknown = run(script, "", Map.of(), List.of("-x", work.resolve("h").toString()));
        assertEquals(2, unknown.exit());
        assertTrue(unknown.err().startsWith("make-handset.sh: unknown option '-x'\n"), unknown.err());
        assertEquals(2, run(script, "", Map.of(), List.of()).exit());
        assertEquals(2, run(script, "", Map.of(), List.of(work.resolve("h").toString(), "default", "extra")).exit());
        Ran made = run(script, "", Map.of(), List.of(work.resolve("h").toString()));
        assertEquals(0, made.exit(), made.err());
        assertEquals(work.resolve("h") + "\n", made.out());
        Ran full = run(script, "", Map.of(), List.of(work.resolve("h").toString()));
        assertEquals(2, full.exit());
        assertTrue(full.err().startsWith("make-handset.sh: " + work.resolve("h") + " exists and is not empty\n"));
    }

    @Test
    void whatIsNotWhatTheUserThinksIsToldOnce() throws Exception {
        // A root that is no simulated handset runs, with a warning.
        Path plain = Files.createDirectories(work.resolve("plain"));
        Ran ran = run(Handset.sourceDir().resolve("scripts/orvalex"), "", Map.of(),
                List.of("--root", plain.toString(), "--build", buildDir().toString(), "call", "getQfuseStatus"));
        assertEquals(0, ran.exit(), ran.err());
        assertEquals("0\n", ran.out());
        assertTrue(ran.err().startsWith("orvalex: warning: " + plain
                + " is no simulated handset (it has no .sim folder; scripts/make-handset.sh DIR makes one)\n"), ran.err());

        // A log file that cannot be written: the menu shows the lines itself.
        assertTheMenuShowsTheLogLinesItself(work.resolve("no-folder/log").toString());
    }

    /** A call with ORVALEX_LOG_FILE={@code file}, which cannot be written: a warning, and the lines shown. */
    private void assertTheMenuShowsTheLogLinesItself(String file) throws IOException, InterruptedException {
        Handset handset = Handset.fromProfile("default");
        Ran logged = launch(handset, "", Map.of("ORVALEX_LOG_FILE", file), "call", "getQfuseStatus");
        assertEquals(0, logged.exit(), logged.err());
        assertTrue(logged.err().startsWith("orvalex: warning: cannot write ORVALEX_LOG_FILE=" + file
                + ": the menu shows the log lines itself\n"), logged.err());
        assertTrue(logged.log().contains("D/OEMINFO: getQfuseStatus"), logged.err());
    }

    /**
     * A log file that would make a run wait (a FIFO no one reads, one that is read) is no log file:
     * the run goes on at once and shows the lines itself.
     */
    @Test
    void aLogFileThatWouldMakeTheRunWaitIsRefused() throws Exception {
        Path fifo = work.resolve("fifo");
        assertEquals(0, new ProcessBuilder("mkfifo", fifo.toString()).start().waitFor());
        assertTheMenuShowsTheLogLinesItself(fifo.toString());
    }

    /**
     * The users lock is the simulator's own file: reached through a link it is refused, and one that
     * another process keeps is waited on for a limited time; each is one message, and nothing starts.
     */
    @Test
    void theUsersLockIsTakenOnlyBeneathTheRootAndWaitedOnForALimitedTime() throws Exception {
        Handset handset = Handset.fromProfile("default");
        Path outside = Files.createDirectories(work.resolve("outside"));
        Path modemFolder = handset.path("/.sim/modem");
        assertFalse(Files.exists(modemFolder, LinkOption.NOFOLLOW_LINKS));
        Files.createSymbolicLink(modemFolder, outside);
        Ran linked = launch(handset, "", Map.of(), "call", "getPAStatus");
        assertEquals(1, linked.exit(), linked.err());
        assertEquals("orvalex: " + modemFolder + " is a link; the simulator's own files are never reached through"
                + " one: the modem simulator is not started\n", linked.err());
        try (Stream<Path> left = Files.list(outside)) {
            assertEquals(List.of(), left.toList(), "a file was made outside the root");
        }
        Files.delete(modemFolder);
        Files.createDirectories(modemFolder);
        Path users = Files.createFile(modemFolder.resolve("users"));
        Process holder = new ProcessBuilder("flock", "-x", users.toString(), "sleep", "30").start();
        try {
            long start = System.nanoTime();
            Ran waited = launch(handset, "", Map.of(), "call", "getPAStatus");
            long seconds = (System.nanoTime() - start) / 1_000_000_000L;
            assertEquals(1, waited.exit(), waited.err());
            assertEquals("orvalex: " + users + " stays locked by another process (10 s): the modem simulator is not"
                    + " started\n", waited.err());
            assertTrue(seconds >= 9 && seconds < 30, "waited " + seconds + " s");
        } finally {
            holder.destroyForcibly();
        }
    }

    /** What is put in the users lock's place while the launcher's open of it is held up. */
    enum SwappedIn {
        /** A link to a file outside the root that does not exist yet, as the launcher makes the lock. */
        A_LINK_AS_THE_LOCK_IS_MADE(false),
        /** The same link, as the launcher opens a lock there before. */
        A_LINK_AS_THE_LOCK_IS_OPENED(true),
        /** The lock's folder moved away and a link to a folder outside the root put in its place, as the lock is made. */
        A_LINKED_FOLDER_AS_THE_LOCK_IS_MADE(false),
        /** A FIFO that no one writes, as the launcher opens a lock there before. */
        A_FIFO_AS_THE_LOCK_IS_OPENED(true);

        final boolean lockThere;

        SwappedIn(boolean lockThere) {
            this.lockThere = lockThere;
        }
    }

    /**
     * The users lock is made and opened so that whatever is swapped in at the very moment of its open
     * makes nothing and waits for nothing without a limit: strace holds the launcher's open of the lock
     * for a second, and meanwhile the lock is replaced. A link's target outside the root is never made
     * (the run says why it has no modem, as for a lock it cannot open); a FIFO is waited on 10 s.
     */
    @ParameterizedTest
    @EnumSource(SwappedIn.class)
    void whatIsSwappedInAsTheUsersLockIsOpenedMakesNothingOutsideTheRoot(SwappedIn swap) throws Exception {
        Assumptions.assumeTrue(straceTraces(), "strace cannot trace here (or is missing: scripts/deps.sh)");
        Handset handset = Handset.fromProfile("default");
        Path outside = Files.createDirectories(work.resolve("outside"));
        Path users = handset.path("/.sim/modem/users");
        if (swap.lockThere) {
            Files.createFile(Files.createDirectories(users.getParent()).resolve("users"));
        }
        Path trace = work.resolve("trace");
        List<String> command = List.of("strace", "-f", "-qq", "--seccomp-bpf", "-o", trace.toString(),
                "-e", "trace=openat", "-P", "users", "-P", users.toString(),
                "-e", "inject=openat:delay_enter=1000000",
                Handset.sourceDir().resolve("scripts/orvalex").toString(), "--root", handset.root().toString(),
                "--build", buildDir().toString(), "call", "getPAStatus");
        // strace writes a call's line as the call begins, before its delay.
        ExecutorService swapper = Executors.newSingleThreadExecutor();
        Ran ran;
        try {
            Future<Boolean> swapped = swapper.submit(() -> {
                long end = System.nanoTime() + TimeUnit.SECONDS.toNanos(50);
                while (System.nanoTime() < end) {
                    if (Files.exists(trace) && Files.readString(trace).contains("users\"")) {
                        switch (swap) {
                            case A_FIFO_AS_THE_LOCK_IS_OPENED -> {
                                Files.deleteIfExists(users);
                                new ProcessBuilder("mkfifo", users.toString()).start().waitFor();
                            }
                            case A_LINKED_FOLDER_AS_THE_LOCK_IS_MADE -> {
                                Files.move(users.getParent(), work.resolve("moved"));
                                Files.createSymbolicLink(users.getParent(), outside);
                            }
                            default -> {
                                Files.deleteIfExists(users);
                                Files.createSymbolicLink(users, outside.resolve("made"));
                            }
                        }
                        return true;
                    }
                    Thread.sleep(2);
                }
                return false;
            });
            ran = run(command, "", Map.of("LC_ALL", "C"));
            assertTrue(swapped.get(), "the lock's open was never seen: " + ran.err());
        } finally {
            swapper.shutdownNow();
        }
        try (Stream<Path> left = Files.list(outside)) {
            assertEquals(List.of(), left.toList(), "a file was made outside the root");
        }
        assertEquals(1, ran.exit(), ran.err());
        assertEquals(switch (swap) {
            case A_LINK_AS_THE_LOCK_IS_MADE -> "orvalex: the modem simulator did not start:\ncannot open " + users
                    + ": cannot overwrite existing file\n";
            case A_LINK_AS_THE_LOCK_IS_OPENED, A_LINKED_FOLDER_AS_THE_LOCK_IS_MADE ->
                    "orvalex: the modem simulator did not start:\ncannot open " + users + ": No such file or directory\n";
            case A_FIFO_AS_THE_LOCK_IS_OPENED -> "orvalex: " + users + " cannot be opened without waiting (10 s): the"
                    + " modem simulator is not started\n";
        }, ran.err());
        assertModemStopped(handset);
    }

    /** Whether strace is there and may trace a child on this machine (a container may forbid ptrace). */
    private static boolean straceTraces() throws InterruptedException {
        try {
            return new ProcessBuilder("strace", "-qq", "-o", "/dev/null", "true").redirectErrorStream(true)
                    .redirectOutput(ProcessBuilder.Redirect.DISCARD).start().waitFor() == 0;
        } catch (IOException missing) {
            return false;
        }
    }

    /** How a handset is made one this run cannot write, and the reason the system gives for it. */
    enum Unwritable {
        /** A read-only bind mount, in a user namespace of the run's own: it stops root too. */
        READ_ONLY_MOUNT("Read-only file system"),
        /** Folders without write permission, run by a user that is not root (root is made another user). */
        ANOTHER_USERS_FOLDERS("Permission denied");

        final String reason;

        Unwritable(String reason) {
            this.reason = reason;
        }
    }

    static Stream<Arguments> unwritableHandsets() {
        return Stream.of(Unwritable.values())
                .flatMap(way -> Stream.of(Arguments.of(way, false), Arguments.of(way, true)));
    }

    /** The words that run {@code command} with {@code root} unwritable in {@code way}; skips where this machine cannot. */
    private List<String> unwritably(Unwritable way, Path root, Path tmp, List<String> command)
            throws IOException, InterruptedException {
        List<String> prefix = switch (way) {
            case READ_ONLY_MOUNT -> List.of("unshare", "-rm", "sh", "-c",
                    "mount --bind \"$0\" \"$0\" && mount -o remount,bind,ro \"$0\" && exec \"$@\"", root.toString());
            case ANOTHER_USERS_FOLDERS -> (Integer) Files.getAttribute(Path.of("/proc/self"), "unix:uid") != 0
                    ? List.of() : List.of("setpriv", "--reuid=65534", "--regid=65534", "--clear-groups");
        };
        // Can the run's user start there, read the build and the handset, and write its temporary folder?
        List<String> probe = new ArrayList<>(prefix);
        probe.addAll(List.of("sh", "-c",
                "test ! -w \"$0\" && test -r \"$0/.sim/modem.state\" && test -r \"$1\" && test -w \"$2\"",
                root.toString(), buildDir().resolve("jars/orvalex.jar").toString(), tmp.toString()));
        Process probed = new ProcessBuilder(probe).redirectErrorStream(true).start();
        String said = new String(probed.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        Assumptions.assumeTrue(probed.waitFor() == 0, switch (way) {
            case READ_ONLY_MOUNT -> "this machine makes no read-only mount in a user namespace (unshare -rm): " + said;
            case ANOTHER_USERS_FOLDERS -> "the run's user (nobody, when the tests run as root) cannot read this"
                    + " build or handset here, or can write the handset: " + said;
        });
        List<String> all = new ArrayList<>(prefix);
        all.addAll(command);
        return all;
    }

    /**
     * A handset the user can read but not write (a twin another user owns, a read-only mount), fresh or
     * used by a run before: the calls that need no modem run as usual; one that talks to the modem fails
     * with what could not be made and why, status 1; nothing is made in the handset or left behind.
     */
    @ParameterizedTest(name = "{0}, used before: {1}")
    @MethodSource("unwritableHandsets")
    void aHandsetTheUserCannotWriteRunsEveryCallThatNeedsNoModem(Unwritable way, boolean usedBefore) throws Exception {
        Files.setPosixFilePermissions(work, PosixFilePermissions.fromString("rwxr-xr-x"));
        Path tmp = Files.createDirectories(work.resolve("tmp"));
        Files.setPosixFilePermissions(tmp, PosixFilePermissions.fromString("rwxrwxrwx"));
        Path root = work.resolve("handset");
        Handset.copyProfile("default", root);
        if (usedBefore) {
            Files.createFile(Files.createDirectories(root.resolve(".sim/modem")).resolve("users"));
        }
        List<Path> paths;
        try (Stream<Path> all = Files.walk(root)) {
            paths = all.toList();
        }
        List<String> before = tree(root);
        for (Path path : paths) {
            Set<PosixFilePermission> mode = Files.getPosixFilePermissions(path);
            mode.removeAll(Set.of(PosixFilePermission.OWNER_WRITE, PosixFilePermission.GROUP_WRITE,
                    PosixFilePermission.OTHERS_WRITE));
            Files.setPosixFilePermissions(path, mode);
        }
        try {
            String launcher = Handset.sourceDir().resolve("scripts/orvalex").toString();
            // The system's reasons in their own words, whatever the caller's language.
            Map<String, String> environment = Map.of("TMPDIR", tmp.toString(), "LC_ALL", "C");
            List<String> head = List.of(launcher, "--root", root.toString(), "--build", buildDir().toString(), "call");

            List<String> noModem = new ArrayList<>(head);
            noModem.addAll(List.of("getQfuseStatus", ",", "get_oeminfo", "1"));
            Ran ran = run(unwritably(way, root, tmp, noModem), "", environment);
            assertEquals(0, ran.exit(), ran.err());
            assertEquals("0\n\"VELMOR\"\n", ran.out());
            assertTrue(ran.log().contains("D/OEMINFO: getQfuseStatus"), ran.err());
            assertEquals(List.of(), ran.err().lines().filter(line -> !LOG_LINE.matcher(line).matches()).toList());

            List<String> modem = new ArrayList<>(head);
            modem.addAll(List.of("get_oeminfo", "1", ",", "getPAStatus"));
            Ran refused = run(unwritably(way, root, tmp, modem), "", environment);
            String what = usedBefore ? "cannot open " + root + "/.sim/modem/users" : "cannot make " + root + "/.sim/modem";
            assertEquals(1, refused.exit(), refused.err());
            assertEquals("", refused.out(), "a call ran before the modem was had");
            assertEquals("orvalex: the modem simulator did not start:\n" + what + ": " + way.reason + "\n", refused.err());

            assertEquals(before, tree(root), "the run made something in the handset");
            try (Stream<Path> left = Files.list(tmp)) {
                assertEquals(List.of(), left.toList(), "the run left its temporary folder");
            }
        } finally {
            for (Path path : paths) {
                if (Files.isDirectory(path)) {
                    Files.setPosixFilePermissions(path, PosixFilePermissions.fromString("rwxr-xr-x"));
                }
            }
        }
    }

    /** Every path beneath {@code root}, in order. */
    private static List<String> tree(Path root) throws IOException {
        try (Stream<Path> all = Files.walk(root)) {
            return all.map(path -> root.relativize(path).toString()).sorted().toList();
        }
    }

    static Stream<Arguments> locales() {
        return Stream.of(Arguments.of(Map.of("LANG", "C")), Arguments.of(Map.of("LANG", "C", "LC_ALL", "C")),
                Arguments.of(Map.of("LANG", "C", "LC_ALL", "POSIX")));
    }

    /** The JVM takes its arguments as UTF-8 whatever the caller's locale: the real bytes are stored. */
    @ParameterizedTest
    @MethodSource("locales")
    void argumentsArriveAsUtf8UnderAnyLocale(Map<String, String> locale) throws Exception {
        Handset handset = Handset.fromProfile("default");
        Map<String, String> environment = new HashMap<>(locale);
        Ran ran = launch(handset, "", environment, "call", "set_oeminfo", "21", "5", "é中", ",", "get_oeminfo", "21");
        assertEquals(0, ran.exit(), ran.err());
        assertEquals("true\n\"é中\"\n", ran.out());
        assertEquals("c3a9e4b8ad", HexFormat.of().formatHex(Files.readAllBytes(handset.path("/dev/oeminfo/21"))));
    }

    @Test
    void aRunLeavesNothingInTheTemporaryFolder() throws Exception {
        Path tmp = Files.createDirectories(work.resolve("tmp"));
        Handset handset = Handset.fromProfile("default");
        Ran ran = launch(handset, "", Map.of("TMPDIR", tmp.toString()), "call", "getPAStatus");
        assertEquals(0, ran.exit(), ran.err());
        try (Stream<Path> left = Files.list(tmp)) {
            assertEquals(List.of(), left.toList());
        }
        assertModemStopped(handset);
    }

    private PtyDriver shell(Handset handset, Map<String, String> environment) throws IOException {
        Map<String, String> all = new HashMap<>(Map.of("HOME", work.toString(), "JAVA_TOOL_OPTIONS", "-Xcheck:jni"));
        all.putAll(environment);
        return new PtyDriver(List.of(Handset.sourceDir().resolve("scripts/orvalex").toString(), "--root",
                handset.root().toString(), "--build", buildDir().toString(), "shell"), all);
    }

    /** The lines a terminal showed, without the terminal's control sequences. */
    private static List<String> shownLines(String shown) {
        return List.of(shown.replaceAll("\u001b(\\[[?0-9;]*[a-zA-Z]|[=>])", "").split("\r?\n"));
    }

    /** Ctrl-C during a call leaves that call and returns to the prompt; the earlier results stay. */
    @Test
    void ctrlCDuringACallReturnsToThePromptWithTheEarlierResultsKept() throws Exception {
        Handset handset = Handset.fromProfile("default");
        try (ModemSimulator modem = ModemSimulator.start(handset, "--fail", "AT^FTXON? silent");
                PtyDriver shell = shell(handset, Map.of("ORVALEX_AT_TIMEOUT_MS", "3000"))) {
            shell.expect("orvalex [1]> ");
            shell.type("init_native_test\r");
            shell.expect("orvalex [2]> ");
            shell.type("getPAStatus\r");
            assertTrue(within(() -> modem.commands().contains("AT^FTXON?")), "the silent command never went out");
            shell.type("\u0003");
            String left = shell.expect("orvalex [3]> ");
            assertTrue(left.contains("orvalex: call 2 (getPAStatus) interrupted: it ends on its own,"
                    + " its result is dropped"), left);
            // The light handle of call 1 is there for the next call.
            shell.type("setLight_native_test $1 0 0xff0000 0 0 0 0\r");
            shell.expect("orvalex [4]> ");
            assertEquals("color=0x00ff0000\nflashMode=0\nflashOnMS=0\nflashOffMS=0\nbrightnessMode=0\n",
                    handset.read("/sys/class/leds/lcd-backlight/state"));
            shell.type("exit\r");
            assertEquals(0, shell.waitFor(), shell.screen());
        }
    }

    /** A home that does not exist is never made: the history then stays in the shell's memory. */
    @Test
    void theShellKeepsHistoryOnlyInAHomeThatExists() throws Exception {
        Handset handset = Handset.fromProfile("bare");
        Path missing = work.resolve("gone/home");
        try (PtyDriver shell = shell(handset, Map.of("HOME", missing.toString()))) {
            shell.expect("orvalex [1]> ");
            shell.type("getQfuseStatus\r");
            shell.expect("orvalex [2]> ");
            shell.type("exit\r");
            assertEquals(0, shell.waitFor(), shell.screen());
            assertFalse(shell.screen().contains("history was not saved"), shell.screen());
        }
        assertFalse(Files.exists(work.resolve("gone")), "the shell made a home");
        try (PtyDriver shell = shell(handset, Map.of())) {
            shell.expect("orvalex [1]> ");
            shell.type("getQfuseStatus\r");
            shell.expect("orvalex [2]> ");
            shell.type("exit\r");
            assertEquals(0, shell.waitFor(), shell.screen());
        }
        assertTrue(Files.readString(work.resolve(".orvalex_history")).contains("getQfuseStatus"));
    }

    /** {@code orvalex shell | tee log}: the line editor draws on the terminal, the log holds the results alone. */
    @Test
    void aShellWhoseOutputIsTakenKeepsTheLineEditorOutOfIt() throws Exception {
        Handset handset = Handset.fromProfile("default");
        Path log = work.resolve("shell.log");
        String launcher = PtyDriver.shellQuoted(Handset.sourceDir().resolve("scripts/orvalex").toString());
        String line = launcher + " --root " + PtyDriver.shellQuoted(handset.root().toString()) + " --build "
                + PtyDriver.shellQuoted(buildDir().toString()) + " shell | tee " + PtyDriver.shellQuoted(log.toString());
        try (PtyDriver shell = new PtyDriver(List.of("sh", "-c", line),
                Map.of("HOME", work.toString(), "JAVA_TOOL_OPTIONS", "-Xcheck:jni"))) {
            shell.expect("orvalex [1]> ");
            shell.type("get_oeminfo 1\r");
            shell.expect("orvalex [2]> ");
            shell.type("exit\r");
            assertEquals(0, shell.waitFor(), shell.screen());
        }
        assertEquals("\"VELMOR\"\n", Files.readString(log));
    }

    /** Two shells on one handset share its modem: the first to end leaves the second its simulator. */
    @Test
    void twoShellsShareTheHandsetsModemUntilTheLastEnds() throws Exception {
        Handset handset = Handset.fromProfile("default");
        try (PtyDriver first = shell(handset, Map.of()); PtyDriver second = shell(handset, Map.of())) {
            first.expect("orvalex [1]> ");
            first.type("setPAStatus 2\r");
            first.expect("orvalex [2]> ");
            second.expect("orvalex [1]> ");
            second.type("getPAStatus\r");
            assertTrue(shownLines(second.expect("orvalex [2]> ")).contains("2"), second.screen());
            first.type("exit\r");
            assertEquals(0, first.waitFor());
            assertTrue(Files.isSymbolicLink(handset.path("/dev/xmd-tty6")), "the first shell's end took the modem");
            second.type("getPAStatus\r");
            assertTrue(shownLines(second.expect("orvalex [3]> ")).contains("2"), second.screen());
            second.type("exit\r");
            assertEquals(0, second.waitFor());
        }
        assertModemStopped(handset);
    }

    /** A launcher killed with SIGKILL, and a terminal that hangs up: the JVM and the simulator end, nothing stays. */
    @Test
    void aKilledLauncherOrAHungUpTerminalLeavesNothingRunningAndNothingBehind() throws Exception {
        for (boolean hangUp : new boolean[] {false, true}) {
            Path tmp = Files.createDirectories(work.resolve("tmp-" + hangUp));
            Handset handset = Handset.fromProfile("default");
            try (PtyDriver shell = shell(handset, Map.of("TMPDIR", tmp.toString()))) {
                shell.expect("orvalex [1]> ");
                shell.type("getPAStatus\r");
                shell.expect("orvalex [2]> ");
                ProcessHandle jvm = shell.process("orvalex.jar").orElseThrow();
                assertEquals(1, simulatorsOf(handset).size());
                if (hangUp) {
                    shell.hangUp();
                } else {
                    shell.process("scripts/orvalex").orElseThrow().destroyForcibly();
                }
                assertTrue(within(() -> !jvm.isAlive()), "the JVM outlived its launcher");
                assertTrue(within(() -> simulatorsOf(handset).isEmpty()), "the simulator outlived the run");
                assertTrue(within(() -> {
                    try (Stream<Path> left = Files.list(tmp)) {
                        return left.findAny().isEmpty();
                    } catch (IOException e) {
                        return false;
                    }
                }), "the run left its temporary folder");
            }
            assertModemStopped(handset);
        }
    }

    private static void script(Path file, String body) throws IOException {
        Files.createDirectories(file.getParent());
        Files.writeString(file, "#!/bin/sh\n" + body + "\n");
        Files.setPosixFilePermissions(file, PosixFilePermissions.fromString("rwxr-xr-x"));
    }

    private static Path onPath(String program) {
        for (String dir : System.getenv("PATH").split(File.pathSeparator)) {
            Path candidate = Path.of(dir, program);
            if (Files.isExecutable(candidate)) {
                return candidate;
            }
        }
        throw new IllegalStateException(program + " is not on PATH");
    }
}
