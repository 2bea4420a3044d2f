// SPDX-License-Identifier: Apache-2.0
package com.android.velmor.orvalex.plan;

import java.util.List;

/** What a plan run found: per handset, per run, per item. */
public final class Results {
    private Results() {}

    public enum Status {
        PASS, FAIL, ERROR, SKIPPED;

        /** The word of a result line, padded so that the ids line up. */
        String word() {
            return switch (this) {
                case PASS -> "PASS ";
                case FAIL -> "FAIL ";
                case ERROR -> "ERROR";
                case SKIPPED -> "SKIP ";
            };
        }
    }

    /**
     * One item's result: {@code measured} and {@code expected} as the results
     * show them (an ERROR's or a skip's reason in {@code measured}).
     */
    public record ItemResult(Plan.Item item, Status status, String measured, String expected, long millis) {
        /** The terminal's line for it. */
        public String line() {
            return switch (status) {
                case PASS, FAIL -> status.word() + "  " + item.id() + "  measured " + measured + ", expected "
                        + expected + "  (" + millis + " ms)";
                case ERROR -> status.word() + "  " + item.id() + "  " + measured + "  (" + millis + " ms)";
                case SKIPPED -> status.word() + "  " + item.id() + "  " + measured;
            };
        }

        /** What a FAIL tells: the measured against the expected. */
        public String message() {
            return status == Status.PASS || status == Status.FAIL ? "measured " + measured + ", expected " + expected
                    : measured;
        }
    }

    /**
     * One run of the plan (one repeat) on one handset; {@code complete}
     * false when it stopped before its last item (a fail with
     * --stop-on-fail, or an interrupt).
     */
    public record RunResult(int number, long startedAtMillis, long millis, List<ItemResult> items, boolean complete) {
        public long count(Status status) {
            return items.stream().filter(item -> item.status() == status).count();
        }
    }

    /** A handset's runs; {@code unreachable} when it could not be had at all. */
    public record HandsetResult(String serial, String model, List<RunResult> runs, String unreachable) {
        public long count(Status status) {
            return runs.stream().mapToLong(run -> run.count(status)).sum();
        }

        /** Every item of every run passed or was skipped, and every run ran whole. */
        public boolean passed() {
            return unreachable == null && !runs.isEmpty() && count(Status.FAIL) == 0 && count(Status.ERROR) == 0
                    && runs.stream().allMatch(RunResult::complete);
        }
    }

    /** "3 passed, 1 failed, 0 erred, 2 skipped". */
    static String counts(long passed, long failed, long erred, long skipped) {
        return passed + " passed, " + failed + " failed, " + erred + " erred, " + skipped + " skipped";
    }
}
