// SPDX-License-Identifier: Apache-2.0
package com.android.velmor.orvalex.menu;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.android.velmor.orvalex.testing.Handset;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * The Java reader and writer of the escaped-text form against the cases the
 * native test of the C++ form reads too (tests/data/escaped_text_cases.txt), so
 * that the two readers agree.
 */
class LogCaptureEscapesTest {
    record Case(int line, String text, String bytes, boolean written) {
        @Override
        public String toString() {
            return "line " + line + ": " + text;
        }
    }

    static List<Case> cases() throws IOException {
        Path file = Handset.sourceDir().resolve("tests/data/escaped_text_cases.txt");
        List<String> lines = Files.readAllLines(file, StandardCharsets.ISO_8859_1);
        List<Case> cases = new ArrayList<>();
        for (int i = 0; i < lines.size(); i++) {
            String line = lines.get(i);
            if (line.isEmpty() || line.startsWith("#")) {
                continue;
            }
            String[] fields = line.split("\t", -1);
            if (fields.length != 3 || !(fields[2].equals("written") || fields[2].equals("read"))) {
                throw new IllegalStateException(file + ":" + (i + 1) + ": not TEXT TAB BYTES TAB FORM");
            }
            cases.add(new Case(i + 1, fields[0], charsOfHex(fields[1]), fields[2].equals("written")));
        }
        return cases;
    }

    /** Bytes as chars 0..255, as the capture reader gives them. */
    private static String charsOfHex(String hex) {
        StringBuilder chars = new StringBuilder();
        if (!hex.equals("-")) {
            if (hex.isEmpty() || hex.length() % 2 != 0) {
                throw new IllegalStateException("not hex pairs: " + hex);
            }
            for (int i = 0; i < hex.length(); i += 2) {
                chars.append((char) Integer.parseInt(hex.substring(i, i + 2), 16));
            }
        }
        return chars.toString();
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("cases")
    void readsAndWritesAsTheNativeForm(Case c) {
        assertEquals(c.bytes(), LogCapture.unescape(c.text()));
        if (c.written()) {
            assertEquals(c.text(), LogCapture.escape(c.bytes()));
        } else {
            assertNotEquals(c.text(), LogCapture.escape(c.bytes()));
        }
    }

    /**
     * An entry read from a capture file is the entry made of its unescaped
     * text, whichever form its text was written in: its tag, message, shown
     * form and capture form, with and without a final newline.
     */
    @ParameterizedTest(name = "{0}")
    @MethodSource("cases")
    void anEntryReadFromAFileIsTheEntryOfItsText(Case c, @TempDir Path work) throws IOException {
        List<String> texts = List.of(c.text(), c.text() + "\\n", "x" + c.text() + "\\n\\n");
        StringBuilder entries = new StringBuilder();
        for (String text : texts) {
            entries.append("6\tOEMINFO\t").append(text).append('\n').append("3\t").append(text).append("\tm\n");
        }
        Path file = work.resolve("log");
        Files.writeString(file, entries, StandardCharsets.ISO_8859_1);
        try (LogCapture capture = new LogCapture(file.toString())) {
            List<LogCapture.Line> read = capture.since(0);
            assertEquals(2 * texts.size(), read.size());
            for (int i = 0; i < texts.size(); i++) {
                String text = LogCapture.unescape(texts.get(i));
                List<LogCapture.Line> made = List.of(new LogCapture.Line(6, "OEMINFO", text),
                        new LogCapture.Line(3, text, "m"));
                for (int j = 0; j < 2; j++) {
                    LogCapture.Line got = read.get(2 * i + j);
                    LogCapture.Line want = made.get(j);
                    assertEquals(want.shown(), got.shown());
                    assertEquals(want.toString(), got.toString());
                    assertEquals(want.tag(), got.tag());
                    assertEquals(want.message(), got.message());
                    assertEquals(want, got);
                    assertEquals(want.hashCode(), got.hashCode());
                }
            }
        }
    }

    @Test
    void aCaptureLineWithAMalformedEscapeIsReadAsText() {
        LogCapture.Line line = LogCapture.parse("6\tOEMINFO\tbad \\x4 and \\q end\\");
        assertEquals(new LogCapture.Line(6, "OEMINFO", "bad \\x4 and \\q end\\"), line);
    }

    @Test
    void everyByteComesBackAndNoLineEndIsWritten() {
        StringBuilder all = new StringBuilder();
        for (char c = 0; c < 256; c++) {
            all.append(c);
        }
        String escaped = LogCapture.escape(all.toString());
        assertTrue(escaped.chars().noneMatch(c -> c == '\n' || c == '\r' || c == '\t'), escaped);
        assertEquals(all.toString(), LogCapture.unescape(escaped));
    }
}
