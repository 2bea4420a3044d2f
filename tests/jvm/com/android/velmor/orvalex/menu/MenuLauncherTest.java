package com.android.velmor.orvalex.menu;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.android.velmor.orvalex.testing.Handset;

import java.io.File;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.nio.file.attribute.PosixFilePermissions;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.concurrent.TimeUnit;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/**
 * scripts/orvalex run as a user runs it, in processes of its own, on a copy
 * of the default handset: one run is one session, with one modem simulator
 * that lives as long as the run, started as soon as it serves.
 */
class MenuLauncherTest {
    private static final String JNI_CHECK_NOTE = "Picked up JAVA_TOOL_OPTIONS: -Xcheck:jni";

    @TempDir
    Path work;

    /** What one run of the launcher did; {@code err} without the JVM's note of the -Xcheck:jni option. */
    record Ran(int exit, String out, String err) {
        List<String> log() {
            return err.lines().filter(line -> line.startsWith("log: ")).map(line -> line.substring(5)).toList();
        }
    }

    private Ran launch(Handset handset, String input, Map<String, String> environment, String... args)
            throws IOException, InterruptedException {
        return launch(handset, buildDir(), input, environment, args);
    }

    private Ran launch(Handset handset, Path build, String input, Map<String, String> environment, String... args)
            throws IOException, InterruptedException {
        List<String> command = new ArrayList<>(List.of(Handset.sourceDir().resolve("scripts/orvalex").toString(),
                "--root", handset.root().toString(), "--build", build.toString()));
        command.addAll(List.of(args));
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

    /** The session's simulator is gone with it: it removed its link when it stopped. */
    private static void assertModemStopped(Handset handset) {
        assertFalse(Files.exists(handset.path("/dev/xmd-tty6"), LinkOption.NOFOLLOW_LINKS),
                "the session's modem simulator still serves");
    }

    @Test
    void aTransmitterStartAndItsStatusQueryRunAsOneScript() throws Exception {
        Handset handset = Handset.fromProfile("default");
        Ran ran = launch(handset, "", Map.of(), "call", "setPAStatus", "2", ",", "getPAStatus");
        assertEquals(0, ran.exit(), ran.err());
        assertEquals("true\n2\n", ran.out());
        assertEquals("4 OEMINFO JNI_OnLoad", ran.log().get(0));
        assertTrue(ran.log().contains("6 OEMINFO ^FTXON:1"), ran.err());
        assertTrue(ran.log().contains("6 OEMINFO ^FCHAN:3,6,62"), ran.err());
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
        assertTrue(ran.log().contains("6 OEMINFO info_len is ok, info_len is 6."), ran.err());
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
                """, Map.of(), "shell");
        assertEquals(0, ran.exit(), ran.err());
        assertEquals("true\n5\ntrue\n0\n", ran.out());
        assertModemStopped(handset);

        Ran refused = launch(handset, "setPAStatus 5\ngetPAStatus\nset_oeminfo 2 2 'XY\n", Map.of(), "shell");
        assertEquals(2, refused.exit());
        assertEquals("", refused.out());
        assertEquals("orvalex: line 3: a ' that is not closed\n", refused.err());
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
    void aModemThatCannotServeStopsTheRunBeforeTheMenu() throws Exception {
        Handset handset = Handset.fromProfile("default");
        Files.writeString(handset.path("/.sim/modem.state"), "ftxon = 0\nno value here\n");
        Ran ran = launch(handset, "", Map.of(), "call", "getPAStatus");
        assertEquals(1, ran.exit());
        assertEquals("", ran.out());
        assertEquals("orvalex: the modem simulator did not start:\n"
                + "orvalex-modem-sim: " + handset.path("/.sim/modem.state") + ":2: no '='\n", ran.err());
        assertModemStopped(handset);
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
