// SPDX-License-Identifier: Apache-2.0
package com.android.velmor.orvalex.menu;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.android.velmor.orvalex.testing.Handset;
import com.android.velmor.orvalex.testing.Runs;

import java.io.OutputStream;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/** orvalex diff: only what two handsets' reports differ in, method by method; and its exit status. */
class ReportDiffTest {
    @TempDir
    Path work;

    private Path copy(String profile, String name) {
        Path root = work.resolve(name);
        Handset.copyProfile(profile, root);
        return root;
    }

    private static Runs.Ran diff(String... args) {
        String[] words = Stream.concat(Stream.of("diff"), Stream.of(args)).toArray(String[]::new);
        ProcessBuilder builder = Runs.orvalex(words);
        builder.environment().put("ORVALEX_AT_TIMEOUT_MS", "1000");
        return Runs.run(builder);
    }

    @Test
    void twoCopiesOfOneHandsetAgreeAndOneNvByteIsFound() throws Exception {
        Path a = copy("default", "a");
        Path b = copy("default", "b");
        Runs.Ran same = diff(a.toString(), b.toString());
        assertEquals(new Runs.Ran(0, "", "orvalex diff: the handsets agree on all 41 methods\n"), same);
        assertEquals(0, diff(a.toString(), a.toString()).exit(), "a handset agrees with itself");

        Path image = b.resolve("dev/nve0");
        String text = Files.readString(image, StandardCharsets.ISO_8859_1);
        Files.writeString(image, text.replace("\"QX4A2409000123\"", "\"QX4A2409000124\""), StandardCharsets.ISO_8859_1);
        Runs.Ran differs = diff(a.toString(), b.toString());
        assertEquals(1, differs.exit(), differs.err());
        assertEquals("--- A " + a + "\n+++ B " + b + "\n"
                + "get_sninfo()\n"
                + "  - result \"QX4A2409000123\"\n"
                + "  + result \"QX4A2409000124\"\n", differs.out());
        assertEquals("orvalex diff: 1 of 41 methods differ\n", differs.err());
    }

    @Test
    void aMethodWhoseLogDiffersShowsTheLinesOfEachSide() throws Exception {
        Path a = copy("default", "a");
        Path b = copy("default", "b");
        Files.delete(b.resolve("proc/tp_hw_type"));
        Runs.Ran differs = diff(a.toString(), b.toString());
        assertEquals(1, differs.exit(), differs.err());
        List<String> lines = differs.out().lines().toList();
        assertEquals(List.of("--- A " + a, "+++ B " + b, "getTouchScreenTypeInfo()",
                "  - result \"VX3210-ts-.0x1a\"", "  + result \"velmor-vx3210\\n\"",
                "  - log 6 OEMINFO strOutputTmp = ic:VX3210\\n"), lines.subList(0, 6));
        // The panel type file's lines are A's alone; the line both logged is not shown; the last differs.
        assertEquals(List.of("  - log 6 OEMINFO getTouchSensorInfo strOutput = VX3210-ts-.0x1a",
                "  + log 6 OEMINFO getTouchSensorInfo strOutput = velmor-vx3210\\n"),
                lines.subList(lines.size() - 2, lines.size()));
        assertTrue(lines.stream().noneMatch(line -> line.contains("Enter getTouchSensorInfo")), differs.out());
        assertEquals(13, lines.stream().filter(line -> line.startsWith("  - log ")).count());
    }

    static Stream<Arguments> logs() {
        return Stream.of(
                Arguments.of(List.of("x", "y", "z"), List.of("x", "y", "z"), List.of()),
                Arguments.of(List.of("x", "y", "z"), List.of("x", "z"), List.of("  - log y")),
                Arguments.of(List.of("x"), List.of("w", "x", "v"), List.of("  + log w", "  + log v")),
                Arguments.of(List.of("x", "y"), List.of("y", "x"), List.of("  - log x", "  + log x")),
                Arguments.of(List.of(), List.of("n"), List.of("  + log n")));
    }

    @ParameterizedTest
    @MethodSource("logs")
    void logLinesDifferThroughTheirLongestCommonRun(List<String> a, List<String> b, List<String> expected) {
        assertEquals(expected, ReportDiff.logDifferences(a, b));
    }

    @Test
    void descriptorNumbersAreNotCompared() {
        LogCapture.Line open7 = new LogCapture.Line(3, "OEMINFO", "getTouchScreenID: open /dev/input/event0 = 7\n");
        LogCapture.Line open9 = new LogCapture.Line(3, "OEMINFO", "getTouchScreenID: open /dev/input/event0 = 9\n");
        LogCapture.Line failed = new LogCapture.Line(3, "OEMINFO", "getTouchScreenID: open /dev/input/event0 = -1\n");
        ReportJson.Entry a = new ReportJson.Entry("getTouchScreenID", List.of(), "query error", null, null, List.of(open7));
        ReportJson.Entry b = new ReportJson.Entry("getTouchScreenID", List.of(), "query error", null, null, List.of(open9));
        ReportJson.Entry c = new ReportJson.Entry("getTouchScreenID", List.of(), "query error", null, null, List.of(failed));
        PrintStream nowhere = new PrintStream(OutputStream.nullOutputStream());
        assertEquals(0, ReportDiff.compare("A", "B", List.of(a), List.of(b), nowhere));
        assertEquals(1, ReportDiff.compare("A", "C", List.of(a), List.of(c), nowhere), "a failed open is no descriptor");
    }

    @Test
    void aBadCommandLineIsStatusTwo() throws Exception {
        Path a = copy("bare", "a");
        assertEquals(2, diff(a.toString()).exit());
        assertEquals(2, diff(a.toString(), a.toString(), a.toString()).exit());
    }

    /** A handset that is missing or a file is refused by what it is; a folder that is no handset is warned of. */
    @Test
    void whatIsNoSimulatedHandsetIsToldAsWhatItIs() throws Exception {
        Path a = copy("bare", "a");
        Path none = work.resolve("none");
        Path file = Files.writeString(work.resolve("file"), "x\n");
        assertEquals(new Runs.Ran(2, "", "orvalex diff: " + none + ": no such folder\n"),
                diff(a.toString(), none.toString()));
        assertEquals(new Runs.Ran(2, "", "orvalex diff: " + file + " is no folder, so no simulated handset\n"),
                diff(file.toString(), a.toString()));

        Path plain = Files.createDirectories(work.resolve("plain"));
        Runs.Ran ran = diff(a.toString(), plain.toString());
        assertEquals(1, ran.exit(), ran.err());
        assertTrue(ran.err().startsWith("orvalex diff: warning: " + plain + " is no simulated handset"
                + " (it has no .sim folder; scripts/make-handset.sh DIR makes one)\n"), ran.err());
    }
}
