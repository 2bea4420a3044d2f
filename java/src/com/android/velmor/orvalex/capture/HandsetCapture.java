// SPDX-License-Identifier: Apache-2.0
package com.android.velmor.orvalex.capture;

import java.io.IOException;
import java.io.PrintStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.HashSet;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.stream.Stream;

/**
 * {@code orvalex capture [--serial S] [--redact] DIR}: reads a connected
 * handset over adb and writes DIR as its twin, a simulated handset in the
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

    private HandsetCapture(Adb adb, PrintStream progress) {
        this.adb = adb;
        this.progress = progress;
    }

    public static void main(String[] args) {
        System.exit(run(args));
    }

    private static final String USAGE = "usage: orvalex capture [--serial SERIAL] [--redact] DIR";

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
                case "--help", "-h" -> {
                    System.out.println(USAGE);
                    System.out.println("""
                              reads the connected handset (the one adb lists, or SERIAL) over adb and writes
                              DIR as its twin, a simulated handset; nothing of the handset is changed.
                              --redact  replaces serial numbers, the serving cell and the AT-port lock's
                                        default password by placeholders of the same length
                              What cannot be taken is listed in DIR/.sim/capture-report (docs/capture.md).""");
                    return 0;
                }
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
            System.err.println("orvalex capture: " + e.getMessage());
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
            System.err.println("orvalex capture: cannot write " + dir + ": " + e.getMessage());
            return 1;
        }
        for (String line : capture.twin.missing) {
            System.err.println("orvalex capture: not taken: " + line);
        }
        if (progress != null) {
            progress.println("orvalex capture: the twin of " + adb.serial() + " is in " + dir
                    + (capture.twin.missing.isEmpty() ? ""
                            : "; " + capture.twin.missing.size() + " items missing (" + dir + "/" + Twin.REPORT + ")"));
        }
        System.out.println(dir);
        return capture.twin.missing.isEmpty() ? 0 : 1;
    }

    private static int usage(String why) {
        System.err.println("orvalex capture: " + why);
        System.err.println(USAGE);
        return 2;
    }

    private static boolean isEmpty(Path folder) {
        try (Stream<Path> entries = Files.list(folder)) {
            return entries.findAny().isEmpty();
        } catch (IOException e) {
            return false;
        }
    }

    /** One step of the capture: what it takes from the handset. */
    private interface Step {
        void take() throws Adb.LostConnection;
    }

    private record Named(String title, Step step, Runnable lost) {}

    private void takeAll() {
        List<Named> steps = List.of(
                new Named("engineering console", this::findConsole, () -> {}),
                new Named("kernel, system and identity files", this::takeFiles,
                        () -> HandsetItems.FILES.forEach(file -> notTaken("file " + file.path()))),
                new Named("system properties", this::takeProperties,
                        () -> HandsetItems.PROPERTIES.forEach(name -> notTaken("property " + name))),
                new Named("NV items", this::takeNvItems,
                        () -> HandsetItems.NV_ITEMS.forEach(item -> notTaken(nvWords(item)))),
                new Named("OEM records", this::takeOemRecords, this::oemRecordsNotTaken),
                new Named("input devices", this::takeInputDevices, () -> notTaken("input devices")),
                new Named("cameras", this::takeCameras,
                        () -> HandsetItems.CAMERAS.forEach(camera -> notTaken("camera " + camera))),
                new Named("AT-port lock state", this::takeAtLockState, () -> notTaken("AT-port lock state")),
                new Named("modem answers", this::takeModemAnswers,
                        () -> HandsetItems.MODEM_QUERIES.forEach(query -> notTaken(modemWords(query)))));
        int number = 0;
        for (Named named : steps) {
            number++;
            if (lost != null) {
                named.lost().run();
                continue;
            }
            if (progress != null) {
                progress.println("orvalex capture [" + number + "/" + steps.size() + "] " + named.title());
            }
            try {
                named.step().take();
            } catch (Adb.LostConnection e) {
                lost = e.getMessage();
                twin.missing.add("connection: lost during the step \"" + named.title() + "\": " + lost);
                named.lost().run();
            }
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

    private void findConsole() throws Adb.LostConnection {
        console = adb.shell("command -v " + CONSOLE + " >/dev/null").status() == 0;
        if (!console) {
            twin.missing.add("console: the handset has no " + CONSOLE
                    + ", so its NV items, OEM records, input devices, cameras, AT-port lock and modem are not taken");
        }
    }

    /** What a device path is on the handset, as its shell sees it. */
    private static final String PROBE = ""
            + "for p in %s; do "
            + "if test -d \"$p\"; then echo \"folder $p\"; "
            + "elif test -r \"$p\"; then echo \"readable $p\"; "
            + "elif test -e \"$p\"; then echo \"refused $p\"; "
            // Not there, or in a folder the shell may not look into: the nearest
            // folder on the way that is there tells.
            + "else d=\"${p%%/*}\"; while test -n \"$d\" && ! test -e \"$d\"; do d=\"${d%%/*}\"; done; "
            + "if test -z \"$d\" || test -x \"$d\"; then echo \"missing $p\"; else echo \"hidden $p\"; fi; fi; "
            + "done";

    private void takeFiles() throws Adb.LostConnection {
        List<String> paths = HandsetItems.FILES.stream().map(HandsetItems.HandsetFile::path).toList();
        Adb.Shell probe = adb.shell(String.format(PROBE, Adb.command(paths.toArray(String[]::new))));
        Map<String, String> kinds = new HashMap<>();
        for (String line : probe.lines()) {
            int blank = line.indexOf(' ');
            if (blank > 0) {
                kinds.put(line.substring(blank + 1), line.substring(0, blank));
            }
        }
        for (HandsetItems.HandsetFile file : HandsetItems.FILES) {
            String kind = kinds.getOrDefault(file.path(), "unknown");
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
                case "readable" -> takeFile(file, what);
                default -> twin.missing.add(what + ": the handset's shell did not say what it is");
            }
            done.add(what);
        }
    }

    private void takeFile(HandsetItems.HandsetFile file, String what) throws Adb.LostConnection {
        switch (file.take()) {
            case PRESENCE -> twin.files.put(file.path(), new byte[0]);
            case FOLDER -> twin.missing.add(what + ": a file on the handset, where a folder was looked for");
            case COPY, SECRET -> {
                Adb.Read read = adb.read(file.path());
                if (read.status() != 0) {
                    twin.missing.add(what + ": cat could not read it on the handset");
                    return;
                }
                twin.files.put(file.path(), read.bytes());
                if (file.take() == HandsetItems.Take.SECRET) {
                    twin.secrets.add(file.path());
                }
            }
        }
    }

    private void takeProperties() throws Adb.LostConnection {
        for (String name : HandsetItems.PROPERTIES) {
            Adb.Shell shell = adb.shell("getprop " + Adb.quote(name));
            String value = shell.lines().isEmpty() ? "" : shell.lines().get(0);
            if (shell.status() != 0) {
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

    /** Runs a console command on the handset, or says that there is none. */
    private Adb.Shell console(String... words) throws Adb.LostConnection {
        List<String> command = new ArrayList<>(List.of(CONSOLE));
        command.addAll(List.of(words));
        return adb.shell(Adb.command(command.toArray(String[]::new)) + " 2>&1");
    }

    private static String nvWords(HandsetItems.NvItem item) {
        return "nv " + item.number() + " " + item.name();
    }

    private void takeNvItems() throws Adb.LostConnection {
        if (!console) {
            return;
        }
        for (HandsetItems.NvItem item : HandsetItems.NV_ITEMS) {
            String header = "item " + item.number() + " " + item.name();
            Adb.Shell read = console("nv", "read", String.valueOf(item.number()), item.name(), "104");
            byte[] data = read.status() == 0 ? ConsoleAnswers.dump(read.lines(), header) : null;
            if (data != null) {
                twin.nvItems.put(item, data);
            } else {
                twin.missing.add(nvWords(item) + ": " + why(read, "the console could not read it"));
            }
            done.add(nvWords(item));
        }
    }

    private void takeOemRecords() throws Adb.LostConnection {
        if (!console) {
            return;
        }
        for (int type : HandsetItems.OEM_TYPES) {
            Adb.Shell read = console("oem", "read", String.valueOf(type));
            byte[] record = read.status() == 0 ? ConsoleAnswers.dump(read.lines(), "oem record " + type) : null;
            String said = String.join("\n", read.lines());
            if (record != null) {
                twin.oemArea = true;
                twin.oemRecords.put(type, record);
            } else if (said.contains("there is no record of type")) {
                twin.oemArea = true; // the area opened and holds none of this type, as the twin's will
            } else if (said.contains("the OEM information area could not be opened")) {
                twin.missing.add("OEM records: " + why(read, "the area does not open"));
                return;
            } else {
                twin.missing.add(oemWords(type) + ": " + why(read, "the console could not read it"));
            }
            done.add(oemWords(type));
        }
        done.add("OEM records");
    }

    private void takeInputDevices() throws Adb.LostConnection {
        if (!console) {
            return;
        }
        Adb.Shell listed = console("input");
        Map<String, ConsoleAnswers.InputDevice> devices = ConsoleAnswers.inputDevices(listed.lines());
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
            twin.inputDevices.put(device.node(), device);
            String what = "input device " + device.node();
            if (device.openFailure() != null) {
                twin.missing.add(what + ": does not open: " + device.openFailure());
            } else if (device.name() != null && undescribable(device.name()) != null) {
                twin.missing.add(what + ": its name " + undescribable(device.name()));
            }
        }
    }

    private void takeCameras() throws Adb.LostConnection {
        if (!console) {
            return;
        }
        for (int index : HandsetItems.CAMERAS) {
            String node = Twin.cameraNode(index);
            ConsoleAnswers.Camera camera = ConsoleAnswers.camera(node, console("camera", String.valueOf(index)).lines());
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

    private void takeAtLockState() throws Adb.LostConnection {
        if (!console) {
            return;
        }
        Adb.Shell read = console("atlock", "state");
        done.add("AT-port lock state");
        twin.atLockState = ConsoleAnswers.atLockState(read.lines());
        if (twin.atLockState == null) {
            twin.missing.add("AT-port lock state: " + why(read, "the console gave no state"));
        }
    }

    private static String modemWords(HandsetItems.ModemQuery query) {
        return "modem " + query.command() + " " + query.prefix().replaceAll(":$", "") + " line";
    }

    private void takeModemAnswers() throws Adb.LostConnection {
        if (!console) {
            return;
        }
        for (HandsetItems.ModemQuery query : HandsetItems.MODEM_QUERIES) {
            Adb.Shell asked = console("at", query.command(), "--prefix", query.prefix(), "--lines");
            Integer result = ConsoleAnswers.atResult(asked.lines());
            if (result == null) {
                twin.missing.add(modemWords(query) + ": " + why(asked, "the console gave no result"));
            } else if (result == -1) {
                // The channel did not open: nothing of the modem can be taken.
                twin.modemAnswers.clear();
                twin.missing.add("modem: the channel to the modem does not open on the handset (no power,"
                        + " or the shell may not open its tty)");
                return;
            } else {
                twin.modemAnswers.put(query, new Twin.ModemAnswer(result,
                        ConsoleAnswers.atLines(asked.lines(), query.prefix())));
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

    /** The console's own message, or {@code otherwise}. */
    private static String why(Adb.Shell shell, String otherwise) {
        for (String line : shell.lines()) {
            if (line.startsWith(CONSOLE + ": ")) {
                return line.substring(CONSOLE.length() + 2);
            }
        }
        return otherwise;
    }
}
