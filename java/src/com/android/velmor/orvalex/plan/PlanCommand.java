// SPDX-License-Identifier: Apache-2.0
package com.android.velmor.orvalex.plan;

import com.android.velmor.orvalex.capture.Adb;
import com.android.velmor.orvalex.menu.HandsetModem;
import com.android.velmor.orvalex.menu.LogCapture;
import com.android.velmor.orvalex.menu.MenuCatalog;
import com.android.velmor.orvalex.menu.Session;

import java.io.IOException;
import java.io.PrintStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.time.Duration;
import java.util.ArrayList;
import java.util.HashSet;
import java.util.LinkedHashSet;
import java.util.List;
import java.util.Set;
import java.util.concurrent.ExecutionException;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.atomic.AtomicBoolean;
import java.util.concurrent.atomic.AtomicInteger;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

/**
 * orvalex plan run|make: the words after "plan" arrive here from the
 * menu's main. A bad command line or plan throws IllegalArgumentException
 * (status 2, nothing run); otherwise the status is 0 when every item
 * passed on every handset and 1 when one did not.
 *
 * <pre>
 *   plan run PLAN (--root DIR | --serial S... | --all) [--repeat N | --for DURATION] [--stop-on-fail]
 *            [--junit FILE] [--json FILE]
 *   plan make --from DIR [--out FILE]
 * </pre>
 */
public final class PlanCommand {
    private static final Pattern DURATION = Pattern.compile("(\\d{1,9})(ms|s|m|h)");

    private PlanCommand() {}

    /** What {@code plan run} was asked to do. */
    private record RunRequest(Path plan, boolean root, List<String> serials, boolean all, PlanRunner.Repeat repeat,
            boolean stopOnFail, Path junit, Path json) {}

    public static int main(List<String> words, MenuCatalog catalog, Session session) {
        if (words.isEmpty()) {
            throw new IllegalArgumentException("plan needs run or make (see: orvalex --help)");
        }
        List<String> rest = words.subList(1, words.size());
        return switch (words.get(0)) {
            case "run" -> run(runRequest(rest), catalog, session);
            case "make" -> make(rest, session);
            default -> throw new IllegalArgumentException("plan knows run and make, not '" + words.get(0) + "'");
        };
    }

    private static RunRequest runRequest(List<String> words) {
        Path plan = null;
        boolean root = false;
        List<String> serials = new ArrayList<>();
        boolean all = false;
        Integer runs = null;
        Duration duration = null;
        boolean stopOnFail = false;
        Path junit = null;
        Path json = null;
        for (int i = 0; i < words.size(); i++) {
            String word = words.get(i);
            switch (word) {
                case "--root" -> {
                    value(words, i++, word);
                    root = true;
                }
                case "--serial" -> {
                    for (String serial : value(words, i++, word).split(",")) {
                        if (serial.isEmpty()) {
                            throw new IllegalArgumentException("--serial names a handset, not an empty word");
                        }
                        serials.add(serial);
                    }
                }
                case "--all" -> all = true;
                case "--repeat" -> {
                    String count = value(words, i++, word);
                    try {
                        runs = Integer.parseInt(count);
                    } catch (NumberFormatException e) {
                        runs = 0;
                    }
                    if (runs < 1) {
                        throw new IllegalArgumentException("--repeat takes a count of runs from 1, not '" + count + "'");
                    }
                }
                case "--for" -> duration = duration(value(words, i++, word));
                case "--stop-on-fail" -> stopOnFail = true;
                case "--junit" -> junit = Path.of(value(words, i++, word));
                case "--json" -> json = Path.of(value(words, i++, word));
                default -> {
                    if (word.startsWith("-") || plan != null) {
                        throw new IllegalArgumentException("plan run: unexpected '" + word + "'");
                    }
                    plan = Path.of(word);
                }
            }
        }
        if (plan == null) {
            throw new IllegalArgumentException("plan run needs a plan file");
        }
        int sides = (root ? 1 : 0) + (serials.isEmpty() ? 0 : 1) + (all ? 1 : 0);
        if (sides != 1) {
            throw new IllegalArgumentException("plan run takes one of --root DIR, --serial S or --all");
        }
        if (runs != null && duration != null) {
            throw new IllegalArgumentException("plan run takes --repeat or --for, not both");
        }
        if (junit != null && json != null && junit.toAbsolutePath().equals(json.toAbsolutePath())) {
            throw new IllegalArgumentException("--junit and --json name the same file");
        }
        PlanRunner.Repeat repeat = duration != null ? new PlanRunner.Repeat(0, duration)
                : runs != null ? new PlanRunner.Repeat(runs, null) : PlanRunner.Repeat.ONCE;
        return new RunRequest(plan, root, List.copyOf(new LinkedHashSet<>(serials)), all, repeat, stopOnFail, junit,
                json);
    }

    private static String value(List<String> words, int at, String option) {
        if (at + 1 >= words.size() || words.get(at + 1).isEmpty()) {
            throw new IllegalArgumentException(option + " needs a value");
        }
        return words.get(at + 1);
    }

    /** "90s", "5m", "2h", "500ms". */
    static Duration duration(String text) {
        Matcher matcher = DURATION.matcher(text);
        if (!matcher.matches() || Long.parseLong(matcher.group(1)) == 0) {
            throw new IllegalArgumentException("--for takes a duration such as 500ms, 90s, 5m or 2h, not '" + text + "'");
        }
        long count = Long.parseLong(matcher.group(1));
        return switch (matcher.group(2)) {
            case "ms" -> Duration.ofMillis(count);
            case "s" -> Duration.ofSeconds(count);
            case "m" -> Duration.ofMinutes(count);
            default -> Duration.ofHours(count);
        };
    }

    private static int run(RunRequest request, MenuCatalog catalog, Session session) {
        Plan plan;
        try {
            plan = PlanReader.read(request.plan(), catalog);
        } catch (PlanReader.PlanError e) {
            throw new IllegalArgumentException(e.getMessage());
        }
        PrintStream out = System.out;
        List<String> changing = plan.items().stream().filter(Plan.Item::changesHandset).map(Plan.Item::id).toList();
        List<String> serials = request.serials();
        Set<String> listedReady = new HashSet<>();
        if (request.all()) {
            try {
                List<Adb.Listed> listed = AdbHandset.connected();
                serials = listed.stream().map(Adb.Listed::serial).toList();
                listed.stream().filter(Adb.Listed::ready).forEach(handset -> listedReady.add(handset.serial()));
            } catch (PlanHandset.Unreachable e) {
                System.err.println("orvalex: plan run --all: " + e.getMessage());
                return 1;
            }
            if (serials.isEmpty()) {
                System.err.println("orvalex: plan run --all: no handset is connected");
                return 1;
            }
        }
        String where = request.root() ? "the simulated handset " + root()
                : serials.size() == 1 ? "the handset " + serials.get(0) + " over adb"
                : serials.size() + " handsets over adb (" + String.join(", ", serials) + ")";
        out.println("plan " + Session.quote(plan.name()) + " (" + plan.file() + "), " + plan.items().size()
                + " items on " + where + ": " + (changing.isEmpty() ? "it reads only"
                : "IT CHANGES THE HANDSET (items " + String.join(", ", changing) + ")"));
        out.flush();

        AtomicBoolean stop = new AtomicBoolean();
        AtomicInteger interrupts = new AtomicInteger();
        Object previous = org.jline.utils.Signals.register("INT", new Interrupt(stop, interrupts));
        List<Results.HandsetResult> results;
        try {
            if (request.root()) {
                SimulatedHandset handset = new SimulatedHandset(root(), session, HandsetModem.fromLauncher(),
                        LogCapture.fromEnvironment(), console());
                results = List.of(new PlanRunner(plan, handset, false, request.repeat(), request.stopOnFail(), stop,
                        out, "").run());
            } else {
                results = overAdb(plan, serials, listedReady, request, stop, out);
            }
        } finally {
            org.jline.utils.Signals.unregister("INT", previous);
        }
        boolean interrupted = stop.get() && interrupts.get() > 0;
        if (results.size() > 1) {
            long passed = results.stream().filter(Results.HandsetResult::passed).count();
            out.println(results.size() + " handsets: " + passed + " passed every item"
                    + (passed == results.size() ? "" : ", " + (results.size() - passed) + " did not ("
                    + String.join(", ", results.stream().filter(handset -> !handset.passed())
                            .map(Results.HandsetResult::serial).toList()) + ")"));
        }
        if (interrupted) {
            out.println("interrupted: the results hold what ran");
        }
        out.flush();
        int status = results.stream().allMatch(Results.HandsetResult::passed) && !interrupted ? 0 : 1;
        try {
            if (request.junit() != null) {
                JunitReport.write(plan, results, request.junit());
            }
            if (request.json() != null) {
                JsonReport.write(plan, results, interrupted, request.json());
            }
        } catch (IOException e) {
            System.err.println("orvalex: cannot write the results: " + e.getMessage());
            return 1;
        }
        return status;
    }

    /** Each handset on a thread of its own, its lines prefixed by its serial when there are several. */
    private static List<Results.HandsetResult> overAdb(Plan plan, List<String> serials, Set<String> listedReady,
            RunRequest request, AtomicBoolean stop, PrintStream out) {
        ExecutorService pool = Executors.newFixedThreadPool(serials.size());
        try {
            List<Future<Results.HandsetResult>> running = new ArrayList<>();
            for (String serial : serials) {
                String prefix = serials.size() > 1 ? serial + ": " : "";
                running.add(pool.submit(new HandsetRun(plan, serial, listedReady.contains(serial), request, stop, out,
                        prefix)));
            }
            List<Results.HandsetResult> results = new ArrayList<>();
            for (Future<Results.HandsetResult> one : running) {
                try {
                    results.add(one.get());
                } catch (InterruptedException e) {
                    Thread.currentThread().interrupt();
                    throw new IllegalStateException(e);
                } catch (ExecutionException e) {
                    throw new IllegalStateException(e.getCause());
                }
            }
            return results;
        } finally {
            pool.shutdown();
        }
    }

    /** One handset's run over adb; {@code listedReady} when adb has just listed it as ready. */
    private static final class HandsetRun implements java.util.concurrent.Callable<Results.HandsetResult> {
        private final Plan plan;
        private final String serial;
        private final boolean listedReady;
        private final RunRequest request;
        private final AtomicBoolean stop;
        private final PrintStream out;
        private final String prefix;

        HandsetRun(Plan plan, String serial, boolean listedReady, RunRequest request, AtomicBoolean stop,
                PrintStream out, String prefix) {
            this.plan = plan;
            this.serial = serial;
            this.listedReady = listedReady;
            this.request = request;
            this.stop = stop;
            this.out = out;
            this.prefix = prefix;
        }

        @Override
        public Results.HandsetResult call() {
            AdbHandset handset;
            try {
                handset = AdbHandset.connect(serial, listedReady);
            } catch (PlanHandset.Unreachable e) {
                synchronized (out) {
                    out.println(prefix + "ERROR  the handset cannot be reached: " + e.getMessage());
                    out.flush();
                }
                return new Results.HandsetResult(serial, "", List.of(), e.getMessage());
            }
            return new PlanRunner(plan, handset, true, request.repeat(), request.stopOnFail(), stop, out, prefix).run();
        }
    }

    /** Ctrl-C: the first stops the run after the current item; a third ends the process at once. */
    private static final class Interrupt implements Runnable {
        private final AtomicBoolean stop;
        private final AtomicInteger interrupts;

        Interrupt(AtomicBoolean stop, AtomicInteger interrupts) {
            this.stop = stop;
            this.interrupts = interrupts;
        }

        @Override
        public void run() {
            int count = interrupts.incrementAndGet();
            stop.set(true);
            if (count == 1) {
                System.err.println("orvalex: stopping after the current item (Ctrl-C twice more ends at once)");
            } else if (count >= 3) {
                Runtime.getRuntime().halt(130);
            }
        }
    }

    private static Path root() {
        String root = System.getenv("ORVALEX_DEVICE_ROOT");
        if (root == null || root.isEmpty()) {
            throw new IllegalArgumentException("no simulated handset: --root DIR names it");
        }
        return Path.of(root);
    }

    /** The host build's console: the launcher names it; else beside the library's folder. */
    private static Path console() {
        String named = System.getProperty("orvalex.console");
        if (named != null && !named.isEmpty()) {
            return Path.of(named);
        }
        String library = System.getProperty("java.library.path", "");
        return Path.of(library.split(":")[0]).resolveSibling("bin").resolve("orvalex-console");
    }

    private static int make(List<String> words, Session session) {
        boolean from = false;
        Path outFile = null;
        for (int i = 0; i < words.size(); i++) {
            switch (words.get(i)) {
                case "--from" -> {
                    value(words, i++, "--from");
                    from = true;
                }
                case "--out" -> outFile = Path.of(value(words, i++, "--out"));
                default -> throw new IllegalArgumentException("plan make: unexpected '" + words.get(i) + "'");
            }
        }
        if (!from) {
            throw new IllegalArgumentException("plan make needs --from DIR, the golden handset");
        }
        SimulatedHandset handset = new SimulatedHandset(root(), session, HandsetModem.fromLauncher(),
                LogCapture.fromEnvironment(), console());
        String text;
        try {
            text = PlanMaker.make(root(), handset, session);
        } catch (PlanHandset.Unreachable e) {
            System.err.println("orvalex: plan make: " + e.getMessage());
            return 1;
        }
        if (outFile == null) {
            System.out.print(text);
            System.out.flush();
            return 0;
        }
        try {
            Files.writeString(outFile, text);
        } catch (IOException e) {
            System.err.println("orvalex: plan make: cannot write " + outFile + ": " + e.getMessage());
            return 1;
        }
        return 0;
    }

}
