// SPDX-License-Identifier: Apache-2.0
package com.android.velmor.orvalex.capture;

import com.android.velmor.orvalex.menu.Session;

import java.io.IOException;
import java.io.PrintStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.HashSet;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.function.Consumer;
import java.util.function.IntConsumer;
import java.util.function.Predicate;
import java.util.stream.Stream;

/**
 * {@code orvalex capture}: reads a connected handset over adb (its command
 * line is the launcher's, scripts/orvalex, which tells its usage) and writes DIR as its twin, a simulated handset in the
 * documented formats (docs/capture.md). The handset is only read: files
 * with cat, properties with getprop, and the rest with the read-only
 * commands of its orvalex-console, the modem with the library's own
 * queries alone ({@link HandsetItems#MODEM_QUERIES}).
 *
 * What cannot be taken (a file the handset refuses, no console, a broken
 * connection) is listed in DIR/.sim/capture-report and on standard error,
 * and everything else is still written. Exit status: 0 all was taken, 1
 * something is missing or no handset answered, 2 a bad command line.
 */
public final class HandsetCapture {
    private static final String CONSOLE = "orvalex-console";

    private final Adb adb;
    private final Twin twin = new Twin();
    private final PrintStream progress;
    private boolean console;
    private String lost;
    /** The items taken so far, each as the report would name it ("file /proc/mounts"). */
    private final Set<String> done = new HashSet<>();
    /** Lines of answers that are no part of their form, each with the items it came in. */
    private final Map<String, List<String>> strays = new LinkedHashMap<>();

    private HandsetCapture(Adb adb, PrintStream progress) {
        this.adb = adb;
        this.progress = progress;
    }

    public static void main(String[] args) {
        System.exit(run(args));
    }

    private static final String PROGRAM = "orvalex capture";

    static int run(String[] args) {
        String serial = null;
        boolean redact = false;
        String dir = null;
        for (int i = 0; i < args.length; i++) {
            switch (args[i]) {
                case "--serial", "-s" -> {
                    if (i + 1 >= args.length) {
                        return usage("--serial needs a serial number");
                    }
                    serial = args[++i];
                }
                case "--redact" -> redact = true;
                default -> {
                    if (args[i].startsWith("--serial=")) {
                        serial = args[i].substring("--serial=".length());
                    } else if (args[i].startsWith("-") || dir != null) {
                        return usage("unknown argument '" + args[i] + "'");
                    } else {
                        dir = args[i];
                    }
                }
            }
        }
        if (dir == null) {
            return usage("name the folder to write the twin into");
        }
        Path root = Path.of(dir);
        if (Files.exists(root) && (!Files.isDirectory(root) || !isEmpty(root))) {
            return usage(dir + " exists and is not an empty folder");
        }
        boolean terminal = Boolean.parseBoolean(System.getProperty("orvalex.stderr.terminal", "false"));
        PrintStream progress = terminal ? System.err : null;

        Adb adb;
        try {
            adb = Adb.connect(serial);
        } catch (Adb.LostConnection e) {
            say(e.getMessage());
            return 1;
        }
        HandsetCapture capture = new HandsetCapture(adb, progress);
        capture.takeAll();
        if (redact) {
            Redaction.apply(capture.twin);
        }
        try {
            capture.twin.write(root);
        } catch (IOException e) {
            say("cannot write " + dir + ": " + e.getMessage());
            return 1;
        }
        for (String line : capture.twin.missing) {
            System.err.println("orvalex capture: not taken: " + Twin.shown(line));
        }
        for (String line : capture.twin.notes) {
            System.err.println("orvalex capture: note: " + Twin.shown(line));
        }
        if (progress != null) {
            progress.println(PROGRAM + ": " + Session.named("the twin of " + adb.serial() + " is in " + dir
                    + (capture.twin.missing.isEmpty() ? ""
                            : "; " + capture.twin.missing.size() + " items missing (" + dir + "/" + Twin.REPORT + ")")));
        }
        System.out.println(dir);
        return capture.twin.missing.isEmpty() ? 0 : 1;
    }

    /** A bad command line: why, and where the usage is (the launcher tells it), status 2. */
    private static int usage(String why) {
        say(why);
        System.err.println("try: " + PROGRAM + " --help");
        return 2;
    }

    /**
     * A message to the user on standard error, escaped as the launcher's
     * messages are: the user's words (a folder, a serial, an option) and
     * what adb said of them reach the terminal without a control character.
     */
    private static void say(String message) {
        System.err.println(PROGRAM + ": " + Session.named(message));
    }

    private static boolean isEmpty(Path folder) {
        try (Stream<Path> entries = Files.list(folder)) {
            return entries.findAny().isEmpty();
        } catch (IOException e) {
            return false;
        }
    }

    /**
     * One step of the capture: the commands it sends, what it takes from
     * their answers (the first ones only, when the connection was lost
     * before the rest), and what it names as not taken when it was lost.
     */
    private record Step(String title, List<String> commands, Consumer<List<Adb.Answer>> take, Runnable lost) {}

    /** The steps whose progress line is printed so far. */
    private int announced;

    /**
     * Every step in one batch, sent as the fewest scripts a handset takes
     * (two, today). The console's commands go whether or not the handset
     * has the console: without it their answers are passed over.
     */
    private void takeAll() {
        runBatch(List.of(
                new Step("engineering console", List.of("command -v " + CONSOLE + " >/dev/null 2>&1"),
                        this::takeConsole, () -> {}),
                new Step("kernel, system and identity files", HandsetItems.FILES.stream().map(file -> "p "
                        + Adb.quote(file.path()) + (copied(file) ? " copy" : "")).toList(), this::takeFiles,
                        () -> HandsetItems.FILES.forEach(file -> notTaken("file " + file.path()))),
                new Step("system properties", List.of("getprop 2>&1"), this::takeProperties,
                        () -> HandsetItems.PROPERTIES.forEach(name -> notTaken("property " + name))),
                new Step("NV items", consoleCommands(HandsetItems.NV_ITEMS.stream().map(item -> List.of("nv", "read",
                        String.valueOf(item.number()), item.name(), "104")).toList()), this::takeNvItems,
                        () -> HandsetItems.NV_ITEMS.forEach(item -> notTaken(nvWords(item)))),
                new Step("OEM records", consoleCommands(HandsetItems.OEM_TYPES.stream().map(type -> List.of("oem",
                        "read", String.valueOf(type))).toList()), this::takeOemRecords, this::oemRecordsNotTaken),
                new Step("input devices", consoleCommands(List.of(List.of("input"))), this::takeInputDevices,
                        () -> notTaken("input devices")),
                new Step("cameras", consoleCommands(HandsetItems.CAMERAS.stream().map(index -> List.of("camera",
                        String.valueOf(index))).toList()), this::takeCameras,
                        () -> HandsetItems.CAMERAS.forEach(camera -> notTaken("camera " + camera))),
                new Step("AT-port lock state", consoleCommands(List.of(List.of("atlock", "state"))),
                        this::takeAtLockState, () -> notTaken("AT-port lock state")),
                new Step("modem answers", consoleCommands(HandsetItems.MODEM_QUERIES.stream().map(query -> List.of(
                        "at", query.command(), "--prefix", query.prefix(), "--lines")).toList()),
                        this::takeModemAnswers,
                        () -> HandsetItems.MODEM_QUERIES.forEach(query -> notTaken(modemWords(query))))));
        for (Map.Entry<String, List<String>> stray : strays.entrySet()) {
            List<String> items = stray.getValue();
            twin.notes.add("stray line \"" + stray.getKey() + "\" in the answer of " + items.get(0)
                    + (items.size() == 1 ? "" : " and " + (items.size() - 1) + " more")
                    + ": left out, the answer taken");
        }
    }

    /** The console's commands, its words quoted as the handset's shell needs. */
    private static List<String> consoleCommands(List<List<String>> commands) {
        return commands.stream().map(words -> "c " + Adb.command(words.toArray(String[]::new))).toList();
    }

    private static boolean copied(HandsetItems.HandsetFile file) {
        return file.take() == HandsetItems.Take.COPY || file.take() == HandsetItems.Take.SECRET;
    }

    private void runBatch(List<Step> steps) {
        List<String> commands = new ArrayList<>();
        int[] offsets = new int[steps.size()];
        for (int k = 0; k < steps.size(); k++) {
            offsets[k] = commands.size();
            commands.addAll(steps.get(k).commands());
        }
        // A step is under way once its first item has begun on the handset; only a terminal is told.
        IntConsumer begun = progress == null ? null : count -> {
            for (int k = 0; k < steps.size(); k++) {
                if (offsets[k] < count && !steps.get(k).commands().isEmpty()) {
                    announce(steps, k);
                }
            }
        };
        Adb.Batch batch = adb.batch(commands, begun);
        List<Adb.Answer> answers = batch.answers();
        for (int k = 0; k < steps.size(); k++) {
            Step step = steps.get(k);
            int end = offsets[k] + step.commands().size();
            if (lost == null) {
                announce(steps, k);
                step.take().accept(answers.subList(Math.min(offsets[k], answers.size()), Math.min(end, answers.size())));
                if (batch.lost() != null && answers.size() < end) {
                    lost = batch.lost();
                    twin.missing.add("connection: lost during the step \"" + step.title() + "\": " + lost);
                }
            }
            if (lost != null) {
                step.lost().run();
            }
        }
        announced = steps.size();
    }

    /** Prints the progress lines of the steps up to {@code upTo}, each once. */
    private void announce(List<Step> steps, int upTo) {
        while (announced <= upTo) {
            if (progress != null) {
                progress.println("orvalex capture [" + (announced + 1) + "/" + steps.size() + "] "
                        + steps.get(announced).title());
            }
            announced++;
        }
    }

    /** Lists an item that the lost connection kept from being taken, unless it was taken before. */
    private void notTaken(String what) {
        if (!done.contains(what) && twin.missing.stream().noneMatch(line -> line.startsWith(what + ":"))) {
            twin.missing.add(what + ": not taken, the connection was lost");
        }
    }

    /** The OEM record types the lost connection kept from being taken, as one line. */
    private void oemRecordsNotTaken() {
        List<Integer> left = HandsetItems.OEM_TYPES.stream().filter(type -> !done.contains(oemWords(type))).toList();
        if (left.size() == HandsetItems.OEM_TYPES.size()) {
            notTaken("OEM records");
        } else if (!left.isEmpty() && !done.contains("OEM records")) {
            twin.missing.add("OEM records " + left.get(0) + " to " + left.get(left.size() - 1)
                    + ": not taken, the connection was lost");
        }
    }

    private static String oemWords(int type) {
        return "oem record " + type;
    }

    /**
     * Keeps the lines of an answer that are no part of its form (a
     * warning the handset's linker printed on standard error, say), to be
     * reported once each; the answer is judged without them.
     */
    private void stray(String item, List<String> lines, Predicate<String> form) {
        for (String line : lines) {
            if (!form.test(line) && !line.startsWith(CONSOLE + ": ")) {
                strays.computeIfAbsent(line, key -> new ArrayList<>()).add(item);
            }
        }
    }

    private void takeConsole(List<Adb.Answer> answers) {
        if (answers.isEmpty()) {
            return;
        }
        console = answers.get(0).status() == 0;
        if (!console) {
            twin.missing.add("console: the handset has no " + CONSOLE
                    + ", so its NV items, OEM records, input devices, cameras, AT-port lock and modem are not taken");
        }
    }

    /** What a device path is on the handset as its shell sees it ("readable"), then a copied file's bytes. */
    private void takeFiles(List<Adb.Answer> answers) {
        for (int i = 0; i < answers.size(); i++) {
            HandsetItems.HandsetFile file = HandsetItems.FILES.get(i);
            Adb.Answer answer = answers.get(i);
            String text = Adb.text(answer.bytes());
            int lineEnd = text.indexOf('\n');
            String kind = lineEnd < 0 ? text : text.substring(0, lineEnd);
            String what = "file " + file.path();
            switch (kind) {
                case "missing" -> {} // the twin lacks it as the handset does
                case "hidden" -> twin.missing.add(what + ": the handset's shell may not look into its folder");
                case "refused" -> {
                    if (file.take() == HandsetItems.Take.PRESENCE) {
                        twin.files.put(file.path(), new byte[0]);
                    } else {
                        twin.missing.add(what + ": the handset refuses to let it be read");
                    }
                }
                case "folder" -> {
                    if (file.take() == HandsetItems.Take.FOLDER) {
                        twin.folders.add(file.path());
                    } else {
                        twin.missing.add(what + ": a folder on the handset");
                    }
                }
                case "readable" -> {
                    if (file.take() == HandsetItems.Take.PRESENCE) {
                        twin.files.put(file.path(), new byte[0]);
                    } else if (file.take() == HandsetItems.Take.FOLDER) {
                        twin.missing.add(what + ": a file on the handset, where a folder was looked for");
                    } else if (answer.status() != 0) {
                        twin.missing.add(what + ": cat could not read it on the handset");
                    } else {
                        twin.files.put(file.path(), Arrays.copyOfRange(answer.bytes(), lineEnd + 1,
                                answer.bytes().length));
                        if (file.take() == HandsetItems.Take.SECRET) {
                            twin.secrets.add(file.path());
                        }
                    }
                }
                default -> twin.missing.add(what + ": the handset's shell did not say what it is");
            }
            done.add(what);
        }
    }

    /** getprop's list, "[NAME]: [VALUE]" a line; the properties the library reads are taken from it. */
    private void takeProperties(List<Adb.Answer> answers) {
        if (answers.isEmpty()) {
            return;
        }
        Adb.Answer listed = answers.get(0);
        List<String> lines = listed.lines();
        Map<String, String> values = ConsoleAnswers.properties(lines);
        stray("getprop", lines, ConsoleAnswers::propertyLine);
        for (String name : HandsetItems.PROPERTIES) {
            String value = values.getOrDefault(name, "");
            if (listed.status() != 0) {
                twin.missing.add("property " + name + ": getprop failed");
            } else if (!value.isEmpty()) {
                twin.properties.put(name, value);
                if (!value.strip().equals(value)) {
                    twin.missing.add("property " + name + ": its value has blanks at an end, which the"
                            + " property file drops");
                }
            }
            done.add("property " + name);
        }
    }

    private static String nvWords(HandsetItems.NvItem item) {
        return "nv " + item.number() + " " + item.name();
    }

    private void takeNvItems(List<Adb.Answer> answers) {
        if (!console) {
            return; // what a missing console said is no answer
        }
        for (int i = 0; i < answers.size(); i++) {
            HandsetItems.NvItem item = HandsetItems.NV_ITEMS.get(i);
            Adb.Answer read = answers.get(i);
            String header = "item " + item.number() + " " + item.name();
            List<String> lines = read.lines();
            stray(nvWords(item), lines, line -> ConsoleAnswers.dumpForm(line, header));
            byte[] data = read.status() == 0 ? ConsoleAnswers.dump(lines, header) : null;
            if (data != null) {
                twin.nvItems.put(item, data);
            } else {
                twin.missing.add(nvWords(item) + ": " + why(lines, "the console could not read it"));
            }
            done.add(nvWords(item));
        }
    }

    private void takeOemRecords(List<Adb.Answer> answers) {
        if (!console) {
            return; // what a missing console said is no answer
        }
        for (int i = 0; i < answers.size(); i++) {
            int type = HandsetItems.OEM_TYPES.get(i);
            Adb.Answer read = answers.get(i);
            String header = "oem record " + type;
            List<String> lines = read.lines();
            stray(oemWords(type), lines, line -> ConsoleAnswers.dumpForm(line, header));
            byte[] record = read.status() == 0 ? ConsoleAnswers.dump(lines, header) : null;
            String said = String.join("\n", lines);
            if (record != null) {
                twin.oemArea = true;
                twin.oemRecords.put(type, record);
            } else if (said.contains("there is no record of type")) {
                twin.oemArea = true; // the area opened and holds none of this type, as the twin's will
            } else if (said.contains("the OEM information area could not be opened")) {
                twin.missing.add("OEM records: " + why(lines, "the area does not open"));
                return;
            } else {
                twin.missing.add(oemWords(type) + ": " + why(lines, "the console could not read it"));
            }
            done.add(oemWords(type));
        }
        if (answers.size() == HandsetItems.OEM_TYPES.size()) {
            done.add("OEM records");
        }
    }

    private void takeInputDevices(List<Adb.Answer> answers) {
        if (!console) {
            return; // what a missing console said is no answer
        }
        if (answers.isEmpty()) {
            return;
        }
        List<String> lines = answers.get(0).lines();
        stray("input", lines, line -> ConsoleAnswers.inputLine(line) != null);
        Map<String, ConsoleAnswers.InputDevice> devices = ConsoleAnswers.inputDevices(lines);
        done.add("input devices");
        ConsoleAnswers.InputDevice folder = devices.remove(HandsetItems.INPUT_FOLDER);
        if (folder != null && folder.openFailure() != null) {
            if (ConsoleAnswers.errno(folder.openFailure()) != ConsoleAnswers.ENOENT) {
                twin.missing.add("input devices: " + HandsetItems.INPUT_FOLDER + " does not open: "
                        + folder.openFailure());
            }
            return;
        }
        twin.inputFolder = true;
        for (ConsoleAnswers.InputDevice device : devices.values()) {
            String what = "input device " + device.node();
            String unwritable = Twin.unwritableInputNode(device.node());
            if (unwritable != null) {
                // The handset's name is data: it never names a place of its own choosing in the twin.
                twin.missing.add(what + ": " + unwritable);
                continue;
            }
            twin.inputDevices.put(device.node(), device);
            if (device.openFailure() != null) {
                twin.missing.add(what + ": does not open: " + device.openFailure());
            } else if (device.name() != null && undescribable(device.name()) != null) {
                twin.missing.add(what + ": its name " + undescribable(device.name()));
            }
        }
    }

    private void takeCameras(List<Adb.Answer> answers) {
        if (!console) {
            return; // what a missing console said is no answer
        }
        for (int i = 0; i < answers.size(); i++) {
            int index = HandsetItems.CAMERAS.get(i);
            String node = Twin.cameraNode(index);
            List<String> lines = answers.get(i).lines();
            stray("camera " + index, lines, line -> line.startsWith(node + " "));
            ConsoleAnswers.Camera camera = ConsoleAnswers.camera(node, lines);
            if (camera.sensor() != null) {
                twin.cameraSensors.put(index, camera.sensor());
                if (undescribable(camera.sensor()) != null) {
                    twin.missing.add("camera " + index + ": its sensor name " + undescribable(camera.sensor()));
                }
            } else if (camera.sensorFailure() != null) {
                twin.failingCameras.add(index);
            } else if (camera.openFailure() == null) {
                twin.missing.add("camera " + index + ": the console gave no answer");
            } else if (ConsoleAnswers.errno(camera.openFailure()) != ConsoleAnswers.ENOENT) {
                twin.missing.add("camera " + index + ": " + node + " does not open: " + camera.openFailure());
            }
            done.add("camera " + index);
        }
    }

    private void takeAtLockState(List<Adb.Answer> answers) {
        if (!console) {
            return; // what a missing console said is no answer
        }
        if (answers.isEmpty()) {
            return;
        }
        List<String> lines = answers.get(0).lines();
        stray("atlock state", lines, line -> line.startsWith("atlock state: "));
        done.add("AT-port lock state");
        twin.atLockState = ConsoleAnswers.atLockState(lines);
        if (twin.atLockState == null) {
            twin.missing.add("AT-port lock state: " + why(lines, "the console gave no state"));
        }
    }

    private static String modemWords(HandsetItems.ModemQuery query) {
        return "modem " + query.command() + " " + query.prefix().replaceAll(":$", "") + " line";
    }

    private void takeModemAnswers(List<Adb.Answer> answers) {
        if (!console) {
            return; // what a missing console said is no answer
        }
        for (int i = 0; i < answers.size(); i++) {
            HandsetItems.ModemQuery query = HandsetItems.MODEM_QUERIES.get(i);
            List<String> lines = answers.get(i).lines();
            stray(modemWords(query), lines, line -> line.startsWith(query.prefix()) || line.startsWith("result: "));
            Integer result = ConsoleAnswers.atResult(lines);
            if (result == null) {
                twin.missing.add(modemWords(query) + ": " + why(lines, "the console gave no result"));
            } else if (result == -1) {
                // The channel did not open: nothing of the modem can be taken.
                twin.modemAnswers.clear();
                twin.missing.add("modem: the channel to the modem does not open on the handset (no power,"
                        + " or the shell may not open its tty)");
                return;
            } else {
                twin.modemAnswers.put(query, new Twin.ModemAnswer(result, ConsoleAnswers.atLines(lines, query.prefix())));
            }
            done.add(modemWords(query));
        }
    }

    /** Why a device description cannot hold {@code name} as it stands, or null when it can. */
    private static String undescribable(String name) {
        if (name.indexOf('\n') >= 0) {
            return "holds a line end: the twin's name ends there";
        }
        // A description drops blanks, tabs and CRs around its lines' texts.
        if (!name.replaceAll("^[ \t\r]+|[ \t\r]+$", "").equals(name)) {
            return "has blanks at an end, which a description drops";
        }
        return null;
    }

    /** The console's own message among an answer's lines, or {@code otherwise}. */
    private static String why(List<String> lines, String otherwise) {
        for (String line : lines) {
            if (line.startsWith(CONSOLE + ": ")) {
                return line.substring(CONSOLE.length() + 2);
            }
        }
        return otherwise;
    }
}
