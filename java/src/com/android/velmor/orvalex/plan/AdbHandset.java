// SPDX-License-Identifier: Apache-2.0
package com.android.velmor.orvalex.plan;

import com.android.velmor.orvalex.capture.Adb;
import com.android.velmor.orvalex.capture.ConsoleAnswers;

import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.IdentityHashMap;
import java.util.List;
import java.util.Map;
import java.util.concurrent.atomic.AtomicBoolean;
import java.util.concurrent.atomic.AtomicInteger;

/**
 * A handset over adb: console items run its orvalex-console, properties
 * its getprop, files its head, as items of the capture's scripts (each
 * framed by marks of its exit status, so a cut answer is a lost
 * connection, not an answer). Items that need the menu's methods or their
 * log lines are skipped before they get here ({@link
 * Plan.Item#needsSimulated}).
 *
 * <p>Each adb command costs far more than what an item does on the
 * handset, so the read-only items that follow one another in the plan (the
 * skipped ones between them aside) go as one script: when the run reaches
 * the first of them, all of them run, and the later ones' answers wait
 * here for the run to reach them. An item that changes the handset is never
 * among them: it goes in a script of its own when the run reaches it, so
 * that nothing after it runs before it, and nothing after a fail that
 * stops the run is reported. A batch cut short by a lost connection makes
 * its item under way err with adb's reason; the run then tries the next
 * item again, with the rest after it.
 */
public final class AdbHandset implements PlanHandset {
    private static final String MODEL = "ro.product.model";

    private final Adb adb;
    private String model;
    private List<Plan.Item> items = List.of();
    private AtomicBoolean stop = new AtomicBoolean();
    /** What an item gave, read ahead of the run: its measure, or (measured null) the lost connection. */
    private record Ahead(Measured measured, Unreachable lost) {}

    private final Map<Plan.Item, Ahead> ahead = new IdentityHashMap<>();

    private AdbHandset(Adb adb) {
        this.adb = adb;
    }

    /**
     * The handset {@code serial}, if adb reaches it (asked, unless adb has
     * just listed it as ready); its model comes with its first script.
     */
    public static AdbHandset connect(String serial, boolean listedReady) throws Unreachable {
        try {
            return new AdbHandset((listedReady ? Adb.listedReady(serial) : Adb.connect(serial)).keepingOnInterrupt());
        } catch (Adb.LostConnection e) {
            throw new Unreachable(e.getMessage());
        }
    }

    /**
     * Every handset adb lists, in any state: a station's handset that is
     * offline or unauthorised is one the line must hear of, as a handset
     * that cannot be reached, not one it silently leaves out.
     */
    public static List<Adb.Listed> connected() throws Unreachable {
        try {
            return Adb.listedInAnyState();
        } catch (Adb.LostConnection e) {
            throw new Unreachable(e.getMessage());
        }
    }

    @Override
    public String serial() {
        return adb.serial();
    }

    /** The model, asked with the first script; asked on its own when no item went (empty when it cannot be). */
    @Override
    public String model() {
        if (model == null) {
            Adb.Batch asked = adb.batch(List.of(PROPERTIES), null);
            if (asked.answers().isEmpty()) {
                return "";
            }
            model = utf8(ConsoleAnswers.properties(asked.answers().get(0).lines()).getOrDefault(MODEL, ""));
        }
        return model;
    }

    @Override
    public void runBegins(List<Plan.Item> items, AtomicBoolean stop) {
        this.items = items;
        this.stop = stop;
        ahead.clear();
    }

    @Override
    public boolean readAhead(Plan.Item item) {
        return ahead.containsKey(item);
    }

    @Override
    public Measured measure(Plan.Item item, Map<String, Object> results) throws Unreachable {
        if (item.needsSimulated() != null) {
            throw new IllegalStateException("a menu method cannot run over adb: " + item.id());
        }
        if (!ahead.containsKey(item)) {
            send(together(item));
        }
        Ahead answer = ahead.remove(item);
        if (answer.measured() == null) {
            throw answer.lost();
        }
        return answer.measured();
    }

    /**
     * The items that go with {@code item}: itself and, when it does not
     * change the handset, the read-only items after it up to the first
     * that changes the handset.
     */
    private List<Plan.Item> together(Plan.Item item) {
        List<Plan.Item> batch = new ArrayList<>(List.of(item));
        int at = indexOf(item);
        if (item.changesHandset() || at < 0) {
            return batch;
        }
        for (Plan.Item next : items.subList(at + 1, items.size())) {
            if (next.needsSimulated() != null) {
                continue; // skipped over adb: it runs nothing
            }
            if (next.changesHandset()) {
                break;
            }
            batch.add(next);
        }
        return batch;
    }

    private int indexOf(Plan.Item item) {
        for (int i = 0; i < items.size(); i++) {
            if (items.get(i) == item) {
                return i;
            }
        }
        return -1;
    }

    /**
     * Sends {@code batch} as one script and keeps what each item gave. The
     * property items (and the model, the first time) share one item of the
     * script, getprop's list, which goes first. The batch's time is shared
     * out evenly among the items it gave an outcome (the handset does not
     * time them one by one). When a stop comes while it runs, only the
     * items begun by then are kept, as if the run had stopped after the one
     * under way.
     */
    private void send(List<Plan.Item> batch) {
        boolean askModel = model == null;
        List<String> commands = new ArrayList<>();
        if (askModel || batch.stream().anyMatch(item -> item.run() instanceof Plan.PropertyRun)) {
            commands.add(PROPERTIES);
        }
        int[] commandOf = new int[batch.size()];
        for (int i = 0; i < batch.size(); i++) {
            if (batch.get(i).run() instanceof Plan.PropertyRun) {
                commandOf[i] = 0;
            } else {
                commandOf[i] = commands.size();
                commands.add(command(batch.get(i)));
            }
        }
        AtomicInteger begunAtStop = new AtomicInteger(-1);
        long start = System.nanoTime();
        Adb.Batch sent = adb.batch(commands, count -> {
            if (stop.get() && begunAtStop.get() < 0) {
                begunAtStop.set(count);
            }
        });
        long millis = (System.nanoTime() - start) / 1_000_000;
        List<Adb.Answer> answers = sent.answers();
        Map<String, String> properties = commands.get(0).equals(PROPERTIES) && !answers.isEmpty()
                ? ConsoleAnswers.properties(answers.get(0).lines()) : Map.of();
        if (askModel && !answers.isEmpty()) {
            model = utf8(properties.getOrDefault(MODEL, ""));
        }
        // The items in the plan's order: always the one the run is at, then each whose command had begun
        // (when a stop came) and whose item before it was answered; the first not answered has the lost
        // connection for its outcome.
        int begun = begunAtStop.get() < 0 ? commands.size() : begunAtStop.get();
        int outcomes = 1;
        while (outcomes < batch.size() && commandOf[outcomes] < begun && commandOf[outcomes - 1] < answers.size()) {
            outcomes++;
        }
        for (int i = 0; i < outcomes; i++) {
            long share = millis * (i + 1) / outcomes - millis * i / outcomes;
            Plan.Item item = batch.get(i);
            ahead.put(item, commandOf[i] >= answers.size() ? new Ahead(null, new Unreachable(sent.lost(), share))
                    : new Ahead(measured(item, answers.get(commandOf[i]), properties).took(share), null));
        }
    }

    /** getprop's list of every property: one process, however many properties the script reads. */
    private static final String PROPERTIES = "getprop 2>/dev/null";

    /** The script's item for a plan item. */
    private static String command(Plan.Item item) {
        Plan.Run run = item.run();
        if (run instanceof Plan.ConsoleRun console) {
            return Adb.console(console.words());
        }
        if (run instanceof Plan.ModemRun at) {
            return Adb.console(PlanHandset.consoleWords(at));
        }
        if (run instanceof Plan.NvRun nv) {
            return Adb.console(PlanHandset.consoleWords(nv));
        }
        if (run instanceof Plan.FileRun file) {
            return "head -c " + FIRST_LINE_LIMIT + " " + Adb.quote(file.path()) + " 2>/dev/null";
        }
        throw new IllegalStateException("a menu method cannot run over adb: " + item.id());
    }

    /** What an item's answer measures, read as the simulated handset reads its own. */
    private Measured measured(Plan.Item item, Adb.Answer answer, Map<String, String> properties) {
        Plan.Run run = item.run();
        if (run instanceof Plan.PropertyRun property) {
            return Measured.text(utf8(properties.getOrDefault(property.name(), "")), List.of());
        }
        if (run instanceof Plan.FileRun file) {
            return answer.status() != 0 ? Measured.nothing("cannot read " + file.path(), List.of())
                    : Measured.text(PlanHandset.firstLine(answer.bytes()), List.of());
        }
        Adb.Console console = adb.console(answer);
        ConsoleRan ran = new ConsoleRan(console.status(), console.lines().stream().map(AdbHandset::utf8).toList(),
                utf8(console.err()));
        if (run instanceof Plan.ConsoleRun command) {
            return PlanHandset.console(command, ran, List.of());
        }
        if (run instanceof Plan.ModemRun) {
            return PlanHandset.modem(ran, List.of());
        }
        return PlanHandset.nv((Plan.NvRun) run, ran, List.of());
    }

    /** adb's bytes (chars 0..255) as the UTF-8 text they are, as the simulated handset reads its own. */
    private static String utf8(String bytes) {
        return new String(bytes.getBytes(StandardCharsets.ISO_8859_1), StandardCharsets.UTF_8);
    }
}
