// SPDX-License-Identifier: Apache-2.0
package com.android.velmor.orvalex.plan;

import com.android.velmor.orvalex.menu.Session;

import java.io.PrintStream;
import java.time.Duration;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.concurrent.atomic.AtomicBoolean;

/**
 * Runs a plan's items in order on one handset, once, N times or for a
 * while, and prints a line per item and a summary line per run. A stop
 * that is asked for (Ctrl-C) takes effect between two items: the item
 * under way ends, and what ran is kept (with the items a handset had
 * already run ahead, together with it, before the stop came).
 */
public final class PlanRunner {
    /** How often and how long: {@code runs} times, or (runs 0) until {@code duration} has passed. */
    public record Repeat(int runs, Duration duration) {
        public static final Repeat ONCE = new Repeat(1, null);
    }

    private final Plan plan;
    private final PlanHandset handset;
    private final boolean overAdb;
    private final Repeat repeat;
    private final boolean stopOnFail;
    private final AtomicBoolean stop;
    private final PrintStream out;
    private final String prefix;

    /**
     * @param overAdb whether the handset is one over adb, which skips the
     *                items that need a simulated handset
     * @param stop set when the run is to stop after the current item; a
     *             fail with {@code stopOnFail} sets it too, for this handset
     * @param prefix what begins every line printed ("SERIAL: " when several
     *               handsets run at once)
     */
    public PlanRunner(Plan plan, PlanHandset handset, boolean overAdb, Repeat repeat, boolean stopOnFail,
            AtomicBoolean stop, PrintStream out, String prefix) {
        this.plan = plan;
        this.handset = handset;
        this.overAdb = overAdb;
        this.repeat = repeat;
        this.stopOnFail = stopOnFail;
        this.stop = stop;
        this.out = out;
        this.prefix = prefix;
    }

    /** Runs the plan as often as asked; stops early for a stop or, with --stop-on-fail, a fail. */
    public Results.HandsetResult run() {
        List<Results.RunResult> runs = new ArrayList<>();
        long until = repeat.duration() == null ? 0 : System.nanoTime() + repeat.duration().toNanos();
        boolean failed = false;
        for (int number = 1; !stop.get() && !failed; number++) {
            if (repeat.duration() == null ? number > repeat.runs() : number > 1 && System.nanoTime() >= until) {
                break;
            }
            Results.RunResult run = runOnce(number);
            runs.add(run);
            failed = stopOnFail && (run.count(Results.Status.FAIL) > 0 || run.count(Results.Status.ERROR) > 0);
            print((repeat.runs() == 1 ? "" : "run " + number + ": ") + run.items().size() + " of "
                    + plan.items().size() + " items: " + counts(run) + " in " + seconds(run.millis())
                    + (run.complete() ? "" : stop.get() && !failed ? " (stopped: interrupted)"
                            : " (stopped at the first fail)"));
        }
        Results.HandsetResult result = new Results.HandsetResult(handset.serial(), handset.model(), runs, null);
        if (runs.size() > 1) {
            print(runs.size() + " runs: " + Results.counts(result.count(Results.Status.PASS),
                    result.count(Results.Status.FAIL), result.count(Results.Status.ERROR),
                    result.count(Results.Status.SKIPPED)));
        }
        return result;
    }

    private Results.RunResult runOnce(int number) {
        long startedAt = System.currentTimeMillis();
        long start = System.nanoTime();
        List<Results.ItemResult> items = new ArrayList<>();
        Map<String, Object> values = new HashMap<>();
        boolean complete = true;
        handset.runBegins(plan.items(), stop);
        for (Plan.Item item : plan.items()) {
            if (stop.get() && !handset.readAhead(item)) {
                complete = false;
                break;
            }
            Results.ItemResult result = runItem(item, values);
            items.add(result);
            print(result.line());
            if (stopOnFail && (result.status() == Results.Status.FAIL || result.status() == Results.Status.ERROR)) {
                complete = items.size() == plan.items().size();
                break;
            }
        }
        return new Results.RunResult(number, startedAt, (System.nanoTime() - start) / 1_000_000, List.copyOf(items),
                complete);
    }

    private Results.ItemResult runItem(Plan.Item item, Map<String, Object> values) {
        String expected = expected(item);
        String skip = overAdb ? item.needsSimulated() : null;
        if (skip != null) {
            return new Results.ItemResult(item, Results.Status.SKIPPED, skip, expected, 0);
        }
        long start = System.nanoTime();
        PlanHandset.Measured measured;
        try {
            measured = handset.measure(item, values);
        } catch (PlanHandset.Unreachable e) {
            return new Results.ItemResult(item, Results.Status.ERROR, e.getMessage(), expected,
                    e.millis() >= 0 ? e.millis() : millisSince(start));
        }
        long millis = measured.millis() >= 0 ? measured.millis() : millisSince(start);
        if (measured.value() != null || (measured.text() != null && item.run() instanceof Plan.MethodRun)) {
            values.put(item.id(), measured.value());
        }
        String shown = measured.text() != null ? Session.quote(measured.text()) : "nothing (" + measured.nothing() + ")";
        if (item.expect() != null && (measured.text() == null || !item.expect().accepts(measured.text()))) {
            return new Results.ItemResult(item, Results.Status.FAIL, shown, item.expect().shown(), millis);
        }
        for (Plan.LogExpect line : item.log()) {
            if (!line.accepts(measured.log())) {
                String log = measured.log().isEmpty() ? "no log line"
                        : "the log lines " + String.join(", ", measured.log().stream().map(Session::quote).toList());
                return new Results.ItemResult(item, Results.Status.FAIL, shown + " with " + log, line.shown(), millis);
            }
        }
        return new Results.ItemResult(item, Results.Status.PASS, shown, expected, millis);
    }

    /** What the item expects, as the results show it. */
    static String expected(Plan.Item item) {
        List<String> all = new ArrayList<>();
        if (item.expect() != null) {
            all.add(item.expect().shown());
        }
        for (Plan.LogExpect line : item.log()) {
            all.add(line.shown());
        }
        return String.join(" and ", all);
    }

    private static String counts(Results.RunResult run) {
        return Results.counts(run.count(Results.Status.PASS), run.count(Results.Status.FAIL),
                run.count(Results.Status.ERROR), run.count(Results.Status.SKIPPED));
    }

    static String seconds(long millis) {
        return String.format("%d.%03d s", millis / 1000, millis % 1000);
    }

    private static long millisSince(long start) {
        return (System.nanoTime() - start) / 1_000_000;
    }

    private void print(String line) {
        synchronized (out) {
            out.println(prefix + line);
            out.flush();
        }
    }
}
