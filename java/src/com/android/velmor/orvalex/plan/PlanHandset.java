// SPDX-License-Identifier: Apache-2.0
package com.android.velmor.orvalex.plan;

import com.android.velmor.orvalex.capture.ConsoleAnswers;

import java.nio.charset.StandardCharsets;
import java.util.Arrays;
import java.util.List;
import java.util.Map;
import java.util.concurrent.atomic.AtomicBoolean;

/**
 * A handset a plan runs on: a simulated one in this process ({@link
 * SimulatedHandset}) or one over adb ({@link AdbHandset}). Both run the
 * console, property and file items alike and read their answers here, so
 * that one plan gives one result on either.
 */
public interface PlanHandset {
    /**
     * The connection to the handset is gone: the item erred, for the reason
     * given; {@code millis} is its time when the handset tells it (-1: the
     * runner's clock).
     */
    final class Unreachable extends Exception {
        private static final long serialVersionUID = 1L;
        private final long millis;

        public Unreachable(String cause) {
            this(cause, -1);
        }

        Unreachable(String cause, long millis) {
            super(cause);
            this.millis = millis;
        }

        long millis() {
            return millis;
        }
    }

    /**
     * What an item measured: its text, or (text null) why the handset gave
     * none; the log lines of its run in logcat's tag form; for a method,
     * the value it returned, which a later item's "$ID" takes; and its time
     * when the handset tells it (-1: the runner's clock).
     */
    record Measured(String text, String nothing, List<String> log, Object value, long millis) {
        Measured(String text, String nothing, List<String> log, Object value) {
            this(text, nothing, log, value, -1);
        }

        static Measured text(String text, List<String> log) {
            return new Measured(text, null, log, text);
        }

        static Measured nothing(String why, List<String> log) {
            return new Measured(null, why, log, null);
        }

        /** The same measure, with its share of the time of the command that measured it with others. */
        Measured took(long share) {
            return new Measured(text, nothing, log, value, share);
        }
    }

    /** What the console printed, and its exit status. */
    record ConsoleRan(int status, List<String> lines, String err) {}

    String serial();

    String model();

    /**
     * Runs one item and measures it; {@code results} holds the values of the
     * earlier method items of this run, by id.
     */
    Measured measure(Plan.Item item, Map<String, Object> results) throws Unreachable;

    /**
     * A run of {@code items} begins; a handset that runs several items at
     * once reads ahead from them, and stops reading ahead when {@code stop}
     * is set.
     */
    default void runBegins(List<Plan.Item> items, AtomicBoolean stop) {}

    /**
     * Whether the item has already run, ahead of the run's reaching it, and
     * had begun before a stop came: the run reports it though a stop came.
     */
    default boolean readAhead(Plan.Item item) {
        return false;
    }

    /** The most of a file an item reads: its first line lies in it. */
    int FIRST_LINE_LIMIT = 4096;

    /** The first line of what a file's start holds, without its line end, as UTF-8. */
    static String firstLine(byte[] start) {
        int end = 0;
        while (end < start.length && start[end] != '\n') {
            end++;
        }
        if (end > 0 && start[end - 1] == '\r') {
            end--;
        }
        return new String(Arrays.copyOf(start, end), StandardCharsets.UTF_8);
    }

    /** A console item's measure from what the console did. */
    static Measured console(Plan.ConsoleRun run, ConsoleRan ran, List<String> log) {
        if (ran.status() != 0) {
            return Measured.nothing(failed(ran), log);
        }
        if (run.line() == null) {
            return Measured.text(String.join("\n", ran.lines()), log);
        }
        for (String line : ran.lines()) {
            if (line.startsWith(run.line())) {
                return Measured.text(line, log);
            }
        }
        return Measured.nothing("no output line begins with " + com.android.velmor.orvalex.menu.Session.quote(run.line()), log);
    }

    /** The console words of a modem item. */
    static List<String> consoleWords(Plan.ModemRun run) {
        return run.answer() == null ? List.of("at", run.command(), "--lines")
                : List.of("at", run.command(), "--prefix", run.answer());
    }

    /**
     * A modem item's measure: the answer's line (with no prefix given, all
     * its lines), or the result code when the command failed.
     */
    static Measured modem(ConsoleRan ran, List<String> log) {
        List<String> answer = ran.lines().stream().filter(line -> !line.startsWith("result: ")).toList();
        String result = ran.lines().stream().filter(line -> line.startsWith("result: ")).findFirst().orElse(null);
        if (ran.status() != 0 || result == null || !result.startsWith("result: 0")) {
            return Measured.nothing(result != null ? "the modem's " + result : failed(ran), log);
        }
        return Measured.text(String.join("\n", answer), log);
    }

    /** The console words of an NV item. */
    static List<String> consoleWords(Plan.NvRun run) {
        return List.of("nv", "read", String.valueOf(run.number()), run.name());
    }

    /** An NV item's measure: its text up to the first NUL byte. */
    static Measured nv(Plan.NvRun run, ConsoleRan ran, List<String> log) {
        if (ran.status() != 0) {
            return Measured.nothing(failed(ran), log);
        }
        byte[] bytes = ConsoleAnswers.dump(ran.lines(), "item " + run.number() + " " + run.name());
        if (bytes == null) {
            return Measured.nothing("the console's dump of the item does not read back", log);
        }
        int end = 0;
        while (end < bytes.length && bytes[end] != 0) {
            end++;
        }
        return Measured.text(new String(bytes, 0, end, StandardCharsets.UTF_8), log);
    }

    private static String failed(ConsoleRan ran) {
        String why = ran.err().strip();
        int end = why.indexOf('\n');
        return "the console ended with status " + ran.status() + (why.isEmpty() ? "" : ": "
                + (end < 0 ? why : why.substring(0, end)));
    }
}
