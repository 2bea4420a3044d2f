// SPDX-License-Identifier: Apache-2.0
package com.android.velmor.orvalex.capture;

import java.io.ByteArrayOutputStream;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

/**
 * What orvalex-console prints, read back: its hex dumps, its input device
 * and camera lines, its AT answers and the lock's state; and the list of
 * the handset's properties that getprop prints. Texts are bytes as chars
 * 0..255.
 */
public final class ConsoleAnswers {
    private ConsoleAnswers() {}

    /** A line of getprop's list: "[name]: [value]". */
    private static final Pattern PROPERTY_LINE = Pattern.compile("\\[([^\\]]*)\\]: \\[(.*)\\]");

    /** Whether {@code line} is a line of getprop's list. */
    public static boolean propertyLine(String line) {
        return PROPERTY_LINE.matcher(line).matches();
    }

    /** The properties of getprop's list, by name; a line of no such form is passed over. */
    public static Map<String, String> properties(List<String> lines) {
        Map<String, String> values = new LinkedHashMap<>();
        for (String line : lines) {
            Matcher matcher = PROPERTY_LINE.matcher(line);
            if (matcher.matches()) {
                values.put(matcher.group(1), matcher.group(2));
            }
        }
        return values;
    }

    private static final Pattern ERRNO = Pattern.compile("errno (\\d{1,9})(?!\\d)");
    private static final Pattern AT_RESULT = Pattern.compile("result: (-?\\d{1,9}) .*");
    private static final Pattern AT_LOCK_STATE = Pattern.compile("atlock state: (-?\\d{1,9})(?!\\d).*");
    /** The count of a dump's header line, after its header words. */
    private static final Pattern BYTE_COUNT = Pattern.compile(": (\\d+) bytes?");

    /** The console's "errno 13 (Permission denied)", or -1. */
    static int errno(String failure) {
        Matcher matcher = ERRNO.matcher(failure);
        return matcher.find() ? Integer.parseInt(matcher.group(1)) : -1;
    }

    static final int ENOENT = 2;

    /** A dump's line: "0010  2e 33 00      .3.", an offset, up to 16 bytes in hex, the text. */
    private static final Pattern DUMP_LINE = Pattern.compile("([0-9a-f]{4})  ((?:[0-9a-f]{2} ){0,15}[0-9a-f]{2}).*");

    /** Whether {@code line} is of a dump's form: its header line, or a line of bytes. */
    static boolean dumpForm(String line, String header) {
        return DUMP_LINE.matcher(line).matches() || byteCount(line, header) != null;
    }

    /** The count of "HEADER: N bytes", or null for a line of another form. */
    private static Matcher byteCount(String line, String header) {
        if (!line.startsWith(header)) {
            return null;
        }
        Matcher count = BYTE_COUNT.matcher(line).region(header.length(), line.length());
        return count.matches() ? count : null;
    }

    /**
     * The bytes of a dump that follows its header line ("item 2 SN: 16
     * bytes", "oem record 3: 19 bytes"); null when the header is not there
     * or the dump does not hold the bytes it announces. Lines of another
     * form around it (a warning on the handset's standard error) are passed
     * over; a line of bytes counts only at the offset that comes next.
     */
    public static byte[] dump(List<String> lines, String header) {
        int first = 0;
        Matcher announced = null;
        for (; first < lines.size() && announced == null; first++) {
            announced = byteCount(lines.get(first), header);
        }
        if (announced == null) {
            return null;
        }
        first--;
        long count = Long.parseLong(announced.group(1).length() > 9 ? "-1" : announced.group(1));
        ByteArrayOutputStream bytes = new ByteArrayOutputStream();
        for (String line : lines.subList(first + 1, lines.size())) {
            Matcher row = DUMP_LINE.matcher(line);
            if (!row.matches() || Integer.parseInt(row.group(1), 16) != (bytes.size() & 0xffff)
                    || bytes.size() % 16 != 0 || bytes.size() >= count) {
                continue;
            }
            for (String word : row.group(2).split(" ")) {
                bytes.write(Integer.parseInt(word, 16));
            }
        }
        return bytes.size() == count ? bytes.toByteArray() : null;
    }

    /** Undoes the console's quoting of a name: "\"", "\\" and "\xHH" in double quotes; null when it is none. */
    static String unquote(String quoted) {
        if (quoted.length() < 2 || quoted.charAt(0) != '"' || quoted.charAt(quoted.length() - 1) != '"') {
            return null;
        }
        StringBuilder text = new StringBuilder();
        for (int i = 1; i < quoted.length() - 1; i++) {
            char c = quoted.charAt(i);
            if (c != '\\') {
                text.append(c);
            } else if (i + 1 < quoted.length() - 1 && (quoted.charAt(i + 1) == '"' || quoted.charAt(i + 1) == '\\')) {
                text.append(quoted.charAt(++i));
            } else if (i + 3 < quoted.length() - 1 && quoted.charAt(i + 1) == 'x'
                    && quoted.substring(i + 2, i + 4).matches("[0-9a-fA-F]{2}")) {
                text.append((char) Integer.parseInt(quoted.substring(i + 2, i + 4), 16));
                i += 3;
            } else {
                return null;
            }
        }
        return text.toString();
    }

    /** One input device as the console described it; a failed request is null in its place. */
    record InputDevice(String node, boolean folder, String openFailure, String name, String nameFailure,
            List<Integer> keys, String keyFailure, List<Integer> axes, String axisFailure) {}

    /** The lines of one device, gathered. */
    private static final class DeviceLines {
        String openFailure;
        boolean folder;
        String name;
        String nameFailure;
        String keys;
        String keyFailure;
        String axes;
        String axisFailure;
    }

    /**
     * One line of {@code orvalex-console input}: the node, then what it
     * answered. The node is matched up to the first of the answers' forms,
     * so that a node with a blank in its name is still seen whole.
     */
    private static final Pattern INPUT_LINE = Pattern.compile("(/.*?) (open|folder|name|key|abs)"
            + "((?: failed: .*)|(?: \".*\")|(?: \\d{1,9})*)");

    /** The node and the answer of an input line, or null for a line of another form. */
    static String[] inputLine(String line) {
        Matcher matcher = INPUT_LINE.matcher(line);
        if (!matcher.matches()) {
            return null;
        }
        return new String[] {matcher.group(1), matcher.group(2), matcher.group(3).isEmpty() ? ""
                : matcher.group(3).substring(1)};
    }

    /** The answers of {@code orvalex-console input}, by node, in the order the handset listed them. */
    static Map<String, InputDevice> inputDevices(List<String> lines) {
        Map<String, DeviceLines> gathered = new LinkedHashMap<>();
        for (String line : lines) {
            String[] parts = inputLine(line);
            if (parts == null) {
                continue;
            }
            DeviceLines device = gathered.computeIfAbsent(parts[0], node -> new DeviceLines());
            String query = parts[1];
            String value = parts[2];
            // A name is quoted and bits are digits: neither begins with "failed: ".
            String failure = value.startsWith("failed: ") ? value.substring("failed: ".length()) : null;
            switch (query) {
                case "open" -> device.openFailure = failure;
                case "folder" -> device.folder = true;
                case "name" -> {
                    device.nameFailure = failure;
                    device.name = failure == null ? unquote(value) : null;
                }
                case "key" -> {
                    device.keyFailure = failure;
                    device.keys = failure == null ? value : null;
                }
                case "abs" -> {
                    device.axisFailure = failure;
                    device.axes = failure == null ? value : null;
                }
                default -> {}
            }
        }
        Map<String, InputDevice> devices = new LinkedHashMap<>();
        gathered.forEach((node, d) -> devices.put(node, new InputDevice(node, d.folder, d.openFailure, d.name,
                d.nameFailure, bits(d.keys), d.keyFailure, bits(d.axes), d.axisFailure)));
        return devices;
    }

    private static List<Integer> bits(String words) {
        if (words == null) {
            return null;
        }
        List<Integer> bits = new ArrayList<>();
        for (String word : words.trim().split(" +")) {
            if (!word.isEmpty()) {
                bits.add(Integer.parseInt(word));
            }
        }
        return bits;
    }

    /** One camera as the console described it: its sensor's name, or why there is none. */
    record Camera(String node, String sensor, String openFailure, String sensorFailure) {}

    static Camera camera(String node, List<String> lines) {
        String sensor = null;
        String openFailure = null;
        String sensorFailure = null;
        for (String line : lines) {
            if (!line.startsWith(node + " ")) {
                continue;
            }
            String rest = line.substring(node.length() + 1);
            if (rest.startsWith("sensor failed: ")) {
                sensorFailure = rest.substring("sensor failed: ".length());
            } else if (rest.startsWith("sensor ")) {
                sensor = unquote(rest.substring("sensor ".length()));
            } else if (rest.startsWith("open failed: ")) {
                openFailure = rest.substring("open failed: ".length());
            }
        }
        return new Camera(node, sensor, openFailure, sensorFailure);
    }

    /** The AT senders' result code of "result: 0 ok", or null. */
    static Integer atResult(List<String> lines) {
        for (String line : lines) {
            Matcher matcher = AT_RESULT.matcher(line);
            if (matcher.matches()) {
                return Integer.parseInt(matcher.group(1));
            }
        }
        return null;
    }

    /** The answer lines of {@code at ... --prefix P --lines}: those before the result line that begin with P. */
    static List<String> atLines(List<String> lines, String prefix) {
        List<String> answer = new ArrayList<>();
        for (String line : lines) {
            if (line.startsWith("result: ")) {
                break;
            }
            if (line.startsWith(prefix)) {
                answer.add(line);
            }
        }
        return answer;
    }

    /** The state of "atlock state: 1 locked", or null. */
    static Integer atLockState(List<String> lines) {
        for (String line : lines) {
            Matcher matcher = AT_LOCK_STATE.matcher(line);
            if (matcher.matches()) {
                return Integer.parseInt(matcher.group(1));
            }
        }
        return null;
    }
}
