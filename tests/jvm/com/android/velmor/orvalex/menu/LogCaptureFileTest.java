// SPDX-License-Identifier: Apache-2.0
package com.android.velmor.orvalex.menu;

import static org.junit.jupiter.api.Assertions.assertEquals;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardOpenOption;
import java.util.List;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/**
 * The capture file as a menu reads it, held open between calls: each call's
 * entries whatever the file went through, as the host log keeps writing to
 * the file at its path.
 */
class LogCaptureFileTest {
    private static void append(Path file, String entries) throws IOException {
        Files.writeString(file, entries, StandardCharsets.ISO_8859_1, StandardOpenOption.CREATE,
                StandardOpenOption.APPEND);
    }

    private static List<String> shown(List<LogCapture.Line> lines) {
        return lines.stream().map(LogCapture.Line::shown).toList();
    }

    @Test
    void eachMarkGivesTheEntriesSinceItThroughRemovalReplacementAndTruncation(@TempDir Path work) throws IOException {
        Path file = work.resolve("log");
        try (LogCapture capture = new LogCapture(file.toString())) {
            assertEquals(0, capture.mark(), "no file yet");
            assertEquals(List.of(), capture.since(0));

            append(file, "6\tOEMINFO\tfirst\n");
            long mark = capture.mark();
            append(file, "3\tOEMINFO\tsecond\n6\t\tthird\\n\n");
            assertEquals(List.of("D/OEMINFO: second", "E/: third"), shown(capture.since(mark)));

            // Replaced: the log writes to the new file at the path.
            Path old = work.resolve("log.old");
            Files.move(file, old);
            append(file, "6\tOEMINFO\tnew file\n");
            mark = capture.mark();
            append(file, "6\tOEMINFO\tafter the replacement\n");
            append(old, "6\tOEMINFO\tto the old file\n");
            assertEquals(List.of("E/OEMINFO: after the replacement"), shown(capture.since(mark)));

            // Removed, then made again.
            Files.delete(file);
            mark = capture.mark();
            assertEquals(0, mark);
            append(file, "6\tOEMINFO\tmade again\n");
            assertEquals(List.of("E/OEMINFO: made again"), shown(capture.since(mark)));

            // Emptied: nothing since a mark beyond its end.
            mark = capture.mark();
            Files.write(file, new byte[0]);
            assertEquals(List.of(), capture.since(mark));
        }
    }

    /**
     * A run of calls as a session makes them: each call's mark is where the
     * last read ended, with no look at the path, and each call still gets
     * its entries whatever the file went through between calls.
     */
    @Test
    void aRunOfCallsGetsEachCallsEntriesThroughRemovalReplacementAndTruncation(@TempDir Path work)
            throws IOException {
        Path file = work.resolve("log");
        try (LogCapture capture = new LogCapture(file.toString())) {
            long mark = capture.nextMark();
            assertEquals(0, mark, "no file yet: a mark at its start");
            append(file, "6\tOEMINFO\tmade by the first call\n");
            assertEquals(List.of("E/OEMINFO: made by the first call"), shown(capture.since(mark)));

            mark = capture.nextMark();
            assertEquals(Files.size(file), mark, "the end of the last read");
            assertEquals(List.of(), capture.since(mark), "a call that logs nothing");
            append(file, "3\tOEMINFO\tsecond\n3\tOEMINFO\tthird\n");
            assertEquals(List.of("D/OEMINFO: second", "D/OEMINFO: third"), shown(capture.since(capture.nextMark())));

            // Removed between calls, made again by the log at the call's first line.
            Files.delete(file);
            mark = capture.nextMark();
            append(file, "6\tOEMINFO\tmade again\n");
            assertEquals(List.of("E/OEMINFO: made again"), shown(capture.since(mark)));

            // Replaced between calls: the log writes to the new file; the old one gains nothing.
            Path old = work.resolve("log.old");
            Files.move(file, old);
            mark = capture.nextMark();
            append(file, "6\tOEMINFO\tafter the replacement\n");
            assertEquals(List.of("E/OEMINFO: after the replacement"), shown(capture.since(mark)));

            // Emptied between calls: what was written since the emptying.
            mark = capture.nextMark();
            Files.write(file, new byte[0]);
            append(file, "4\t\tafter the emptying\n");
            assertEquals(List.of("I/: after the emptying"), shown(capture.since(mark)));

            // Removed and not made again: nothing, and the next mark looks at the path.
            Files.delete(file);
            assertEquals(List.of(), capture.since(capture.nextMark()));
            assertEquals(0, capture.nextMark());
        }
    }

    @Test
    void entriesLongerThanOneReadComeWhole(@TempDir Path work) throws IOException {
        Path file = work.resolve("log");
        append(file, "");
        try (LogCapture capture = new LogCapture(file.toString())) {
            long mark = capture.mark();
            StringBuilder entries = new StringBuilder();
            for (int i = 0; i < 2000; i++) {
                entries.append("6\tOEMINFO\tentry ").append(i).append(" of a long run of entries\n");
            }
            append(file, entries.toString());
            List<LogCapture.Line> lines = capture.since(mark);
            assertEquals(2000, lines.size());
            assertEquals("entry 1999 of a long run of entries", lines.get(1999).message());
        }
    }
}
