// SPDX-License-Identifier: Apache-2.0
package com.android.velmor.orvalex.capture;

import com.android.velmor.orvalex.menu.LogCapture;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.DirectoryStream;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.nio.file.StandardOpenOption;
import java.util.ArrayList;
import java.util.Collections;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.regex.Pattern;
import java.util.stream.Collectors;

/**
 * What a capture took from a handset, and the simulated handset it becomes,
 * written in the formats of docs/handset-formats.md. Texts are bytes as
 * chars 0..255, written back as those bytes.
 */
final class Twin {
    /** Files by device path, in the order they were taken; a secret is also in {@link #secrets}. */
    final Map<String, byte[]> files = new LinkedHashMap<>();
    final List<String> secrets = new ArrayList<>();
    final List<String> folders = new ArrayList<>();
    final Map<String, String> properties = new LinkedHashMap<>();
    final Map<HandsetItems.NvItem, byte[]> nvItems = new LinkedHashMap<>();
    boolean oemArea;
    final Map<Integer, byte[]> oemRecords = new LinkedHashMap<>();
    boolean inputFolder;
    /** By node, in the order the handset's folder lists them. */
    final Map<String, ConsoleAnswers.InputDevice> inputDevices = new LinkedHashMap<>();
    final Map<Integer, String> cameraSensors = new LinkedHashMap<>();
    final List<Integer> failingCameras = new ArrayList<>();
    Integer atLockState;
    /** The answer of each query that the modem gave: its result code and its lines. */
    final Map<HandsetItems.ModemQuery, ModemAnswer> modemAnswers = new LinkedHashMap<>();
    /** What could not be taken, one line each: "WHAT: WHY". */
    final List<String> missing = new ArrayList<>();
    /** What was taken but is worth a word (lines an answer held beyond its form), one line each. */
    final List<String> notes = new ArrayList<>();

    record ModemAnswer(int result, List<String> lines) {}

    static final String REPORT = ".sim/capture-report";

    /**
     * Writes the handset into {@code root}, which is missing or empty.
     * Every file and folder is made new beneath it, one name at a time,
     * never through a link: no name the handset gave can place a file
     * elsewhere, or over another file of the twin.
     */
    void write(Path root) throws IOException {
        Files.createDirectories(root);
        for (Map.Entry<String, byte[]> file : files.entrySet()) {
            // The NV device that opened holds the items the console read, written below.
            if (!(file.getKey().equals(HandsetItems.NV_DEVICE) && !nvItems.isEmpty())) {
                put(root, file.getKey(), file.getValue());
            }
        }
        for (String folder : folders) {
            folders(root, folder);
        }
        if (!properties.isEmpty()) {
            put(root, "/system/build.prop", buildProp());
        }
        // An NV device that opens but gave no item stays the empty image the files brought.
        if (!nvItems.isEmpty()) {
            put(root, HandsetItems.NV_DEVICE, nvImage());
        }
        if (oemArea) {
            folders(root, "/dev/oeminfo");
            for (Map.Entry<Integer, byte[]> record : oemRecords.entrySet()) {
                put(root, "/dev/oeminfo/" + record.getKey(), record.getValue());
            }
        }
        if (inputFolder) {
            writeInputDevices(root);
        }
        for (Map.Entry<Integer, String> camera : cameraSensors.entrySet()) {
            put(root, cameraNode(camera.getKey()), "# sensor of camera " + camera.getKey() + ", as captured\n"
                    + "sensor " + firstLine(camera.getValue()) + "\n");
        }
        for (int camera : failingCameras) {
            put(root, cameraNode(camera), "# camera " + camera + " refused its sensor information, as captured\n"
                    + "fail ioctl\n");
        }
        if (atLockState != null && atLockState >= 0) {
            put(root, "/data/atlock/state", atLockState + "\n");
        } else if (atLockState != null && atLockState != -1) {
            put(root, "/.sim/atlock/control", "state " + atLockState + "\n");
        }
        if (!modemAnswers.isEmpty()) {
            put(root, "/.sim/modem.state", modemState());
            String faults = modemFaults();
            if (!faults.isEmpty()) {
                put(root, "/.sim/modem.faults", "# Answers of the captured modem that its state cannot hold\n"
                        + faults);
            }
        }
        put(root, "/" + REPORT, report());
    }

    static String cameraNode(int index) {
        return "/dev/msm_camera/msm_camera" + index;
    }

    String report() {
        StringBuilder text = new StringBuilder(
                "# orvalex capture: what the twin could not take from the handset, one line each\n");
        if (missing.isEmpty()) {
            text.append("# nothing: everything was taken\n");
        }
        missing.forEach(line -> text.append(shown(line)).append('\n'));
        notes.forEach(line -> text.append("note: ").append(shown(line)).append('\n'));
        return text.toString();
    }

    /** A text as the report and the terminal show it: the handset's bytes escaped, never sent raw. */
    static String shown(String text) {
        return LogCapture.escape(text);
    }

    /** A name the twin writes as it stands: printable ASCII but the blank, no slash, not "." or "..". */
    private static final Pattern FAITHFUL_NAME = Pattern.compile("(?!\\.{1,2}$)[!-.0-~]+");

    /**
     * Why an input device's node, as the handset named it, is not written
     * into the twin, or null when it is: only a name directly in the input
     * folder (docs/handset-formats.md), and only one this host writes byte
     * for byte.
     */
    static String unwritableInputNode(String node) {
        String folder = HandsetItems.INPUT_FOLDER + "/";
        if (!node.startsWith(folder) || node.indexOf('/', folder.length()) >= 0) {
            return "not a node directly in " + HandsetItems.INPUT_FOLDER + ", so not written";
        }
        String name = node.substring(folder.length());
        if (name.isEmpty() || name.equals(".") || name.equals("..")) {
            return "no name of a node, so not written";
        }
        if (!FAITHFUL_NAME.matcher(name).matches()) {
            return "its name has blanks, control characters or bytes beyond ASCII, which the twin cannot"
                    + " write as they are, so not written";
        }
        return null;
    }

    private String buildProp() {
        StringBuilder text = new StringBuilder("# The system properties the library reads, as captured\n");
        properties.forEach((name, value) -> text.append(name).append('=').append(value).append('\n'));
        return text.toString();
    }

    /** The NV image: each item's bytes without their trailing zeros, printable runs quoted, other bytes in hex. */
    String nvImage() {
        StringBuilder text = new StringBuilder("# NV items of the captured handset (docs/handset-formats.md)\n");
        for (Map.Entry<HandsetItems.NvItem, byte[]> item : nvItems.entrySet()) {
            byte[] data = item.getValue();
            int length = data.length;
            while (length > 0 && data[length - 1] == 0) {
                length--;
            }
            text.append(item.getKey().number()).append(' ').append(item.getKey().name());
            int i = 0;
            while (i < length) {
                int c = data[i] & 0xff;
                text.append(' ');
                if (c >= 0x20 && c <= 0x7e) {
                    text.append('"');
                    for (; i < length && (data[i] & 0xff) >= 0x20 && (data[i] & 0xff) <= 0x7e; i++) {
                        char printable = (char) data[i];
                        text.append(printable == '"' || printable == '\\' ? "\\" : "").append(printable);
                    }
                    text.append('"');
                } else {
                    text.append(String.format("%02x", c));
                    i++;
                }
            }
            text.append('\n');
        }
        return text.toString();
    }

    static String inputDescription(ConsoleAnswers.InputDevice device) {
        StringBuilder text = new StringBuilder("# input device " + device.node() + ", as captured\n");
        if (device.name() != null) {
            text.append("name ").append(firstLine(device.name())).append('\n');
        }
        if (device.keys() != null && !device.keys().isEmpty()) {
            text.append("key").append(words(device.keys())).append('\n');
        }
        if (device.axes() != null && !device.axes().isEmpty()) {
            text.append("abs").append(words(device.axes())).append('\n');
        }
        List<String> failing = new ArrayList<>();
        // A device with no name answers ENOENT, which a description without a name line gives too.
        if (device.nameFailure() != null && ConsoleAnswers.errno(device.nameFailure()) != ConsoleAnswers.ENOENT) {
            failing.add("name");
        }
        if (device.keyFailure() != null) {
            failing.add("key");
        }
        if (device.axisFailure() != null) {
            failing.add("abs");
        }
        if (!failing.isEmpty()) {
            text.append("fail ").append(String.join(" ", failing)).append('\n');
        }
        return text.toString();
    }

    /** A name up to its first line end: a description's line holds no more. */
    private static String firstLine(String name) {
        int end = name.indexOf('\n');
        return end < 0 ? name : name.substring(0, end);
    }

    private static String words(List<Integer> bits) {
        return bits.stream().map(bit -> " " + bit).collect(Collectors.joining());
    }

    /**
     * The input devices, made in the order the handset listed them. A scan
     * sees them in the order this host's folder lists them, which some file
     * systems keep by the order of making and some turn round; when neither
     * order gives the handset's, the report says so.
     */
    private void writeInputDevices(Path root) throws IOException {
        Path folder = folders(root, HandsetItems.INPUT_FOLDER);
        List<ConsoleAnswers.InputDevice> devices = new ArrayList<>();
        for (ConsoleAnswers.InputDevice device : inputDevices.values()) {
            if (device.openFailure() == null) {
                devices.add(device);
            }
        }
        List<String> wanted = devices.stream().map(device -> nodeName(device.node())).toList();
        makeInputNodes(root, devices);
        if (!wanted.equals(listing(folder))) {
            removeEntries(folder);
            List<ConsoleAnswers.InputDevice> turned = new ArrayList<>(devices);
            Collections.reverse(turned);
            makeInputNodes(root, turned);
            if (!wanted.equals(listing(folder))) {
                removeEntries(folder);
                makeInputNodes(root, devices);
                missing.add("input device order: this host lists " + HandsetItems.INPUT_FOLDER
                        + " in another order than the handset, so the touch screen scan meets its devices in"
                        + " another order");
            }
        }
    }

    private static void makeInputNodes(Path root, List<ConsoleAnswers.InputDevice> devices) throws IOException {
        for (ConsoleAnswers.InputDevice device : devices) {
            if (device.folder()) {
                folders(root, device.node());
            } else {
                put(root, device.node(), inputDescription(device));
            }
        }
    }

    private static String nodeName(String node) {
        return node.substring(node.lastIndexOf('/') + 1);
    }

    private static List<String> listing(Path folder) throws IOException {
        List<String> names = new ArrayList<>();
        try (DirectoryStream<Path> entries = Files.newDirectoryStream(folder)) {
            entries.forEach(entry -> names.add(entry.getFileName().toString()));
        }
        return names;
    }

    private static void removeEntries(Path folder) throws IOException {
        try (DirectoryStream<Path> entries = Files.newDirectoryStream(folder)) {
            for (Path entry : entries) {
                Files.delete(entry); // a folder among them was made empty
            }
        }
    }

    /** The modem simulator's state: each captured answer that a state item holds as the modem gave it. */
    String modemState() {
        StringBuilder text = new StringBuilder(
                "# The modem's answers to the library's queries, as captured (docs/modem-simulator.md);\n"
                        + "# items the library never queries keep the simulator's initial values.\n");
        for (Map.Entry<HandsetItems.ModemQuery, ModemAnswer> entry : modemAnswers.entrySet()) {
            String value = stateValue(entry.getKey(), entry.getValue());
            if (value != null) {
                text.append(entry.getKey().stateKey()).append(" = ").append(value).append('\n');
            }
        }
        return text.toString();
    }

    /**
     * The fault rules for the answers a state item cannot hold: an answer
     * in another form than the simulator's, a query that failed, one with
     * no line of its prefix. One rule a command.
     */
    String modemFaults() {
        Map<String, String> rules = new LinkedHashMap<>();
        Map<String, List<String>> replies = new LinkedHashMap<>();
        for (Map.Entry<HandsetItems.ModemQuery, ModemAnswer> entry : modemAnswers.entrySet()) {
            HandsetItems.ModemQuery query = entry.getKey();
            ModemAnswer answer = entry.getValue();
            if (stateValue(query, answer) != null) {
                continue;
            }
            if (answer.result() != 0 && answer.result() != -3) {
                rules.put(query.command(), "error");
            } else if (answer.lines().isEmpty()) {
                rules.putIfAbsent(query.command(), "ok");
            } else {
                replies.computeIfAbsent(query.command(), command -> new ArrayList<>()).addAll(answer.lines());
            }
        }
        replies.forEach((command, lines) -> rules.putIfAbsent(command,
                "reply " + escaped(String.join("\n", lines))));
        StringBuilder text = new StringBuilder();
        rules.forEach((command, action) -> text.append(command).append(' ').append(action).append('\n'));
        return text.toString();
    }

    /** The state value that makes the simulator answer exactly as captured, or null when none does. */
    static String stateValue(HandsetItems.ModemQuery query, ModemAnswer answer) {
        if (query.answer() == HandsetItems.Answer.LINE) {
            if (answer.result() == -3 || (answer.result() == 0 && answer.lines().isEmpty())) {
                return ""; // an empty line item answers OK without a line
            }
            return answer.result() == 0 ? escaped(answer.lines().get(0)) : null;
        }
        if (answer.result() != 0 || answer.lines().size() != 1) {
            return null;
        }
        String value = answer.lines().get(0).substring(query.prefix().length());
        String pattern = switch (query.answer()) {
            case FTXON, SIMLESS -> "[01]";
            case FCHAN -> "(0|-?[1-9]\\d{0,8}),(0|-?[1-9]\\d{0,8}),(0|-?[1-9]\\d{0,8})";
            case CGCLASS -> " \"(A|B|CG|CC)\"";
            case LINE -> "";
        };
        if (!value.matches(pattern)) {
            return null;
        }
        return query.answer() == HandsetItems.Answer.CGCLASS ? value.substring(2, value.length() - 1) : value;
    }

    /** A text in the escaped form of the state and fault files, a blank at either end kept as \s. */
    static String escaped(String text) {
        String escaped = LogCapture.escape(text);
        if (escaped.startsWith(" ")) {
            escaped = "\\s" + escaped.substring(1);
        }
        if (escaped.endsWith(" ")) {
            escaped = escaped.substring(0, escaped.length() - 1) + "\\s";
        }
        return escaped;
    }

    /**
     * Where a device path of the twin's own lists goes beneath {@code root};
     * a path of another form is refused, never resolved.
     */
    private static Path at(Path root, String devicePath) throws IOException {
        if (!devicePath.startsWith("/")) {
            throw new IOException("not a device path: " + shown(devicePath));
        }
        Path place = root;
        for (String name : devicePath.substring(1).split("/", -1)) {
            if (!FAITHFUL_NAME.matcher(name).matches()) {
                throw new IOException("not a device path the twin writes: " + shown(devicePath));
            }
            place = place.resolve(name);
        }
        return place;
    }

    /** Makes the folders of {@code devicePath} beneath {@code root}, each a folder of its own, never a link. */
    private static Path folders(Path root, String devicePath) throws IOException {
        Path place = at(root, devicePath);
        Path folder = root;
        for (Path name : root.relativize(place)) {
            folder = folder.resolve(name);
            if (!Files.isDirectory(folder, LinkOption.NOFOLLOW_LINKS)) {
                Files.createDirectory(folder); // fails on a link or a file in its place
            }
        }
        return place;
    }

    private static void put(Path root, String devicePath, String text) throws IOException {
        put(root, devicePath, text.getBytes(StandardCharsets.ISO_8859_1));
    }

    /** Writes a new file: one there already, or a link in its place, is an error and is left alone. */
    private static void put(Path root, String devicePath, byte[] bytes) throws IOException {
        Path file = at(root, devicePath);
        int slash = devicePath.lastIndexOf('/');
        if (slash > 0) {
            folders(root, devicePath.substring(0, slash));
        }
        Files.write(file, bytes, StandardOpenOption.CREATE_NEW, StandardOpenOption.WRITE, LinkOption.NOFOLLOW_LINKS);
    }
}
