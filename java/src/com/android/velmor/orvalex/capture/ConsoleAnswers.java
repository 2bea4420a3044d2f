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
 * and camera lines, its AT answers and the lock's state. Texts are bytes as
 * chars 0..255.
 */
public final class ConsoleAnswers {
    private ConsoleAnswers() {}

    /** The console's "errno 13 (Permission denied)", or -1. */
    static int errno(String failure) {
        Matcher matcher = Pattern.compile("errno (\\d+)").matcher(failure);
        return matcher.find() ? Integer.parseInt(matcher.group(1)) : -1;
    }

    static final int ENOENT = 2;

    /**
     * The bytes of a dump that follows its header line ("item 2 SN: 16
     * bytes", "oem record 3: 19 bytes"); null when the header is not there
     * or the dump does not hold the bytes it announces.
     */
    public static byte[] dump(List<String> lines, String header) {
        if (lines.isEmpty()) {
            return null;
        }
        Matcher announced = Pattern.compile(Pattern.quote(header) + ": (\\d+) bytes?").matcher(lines.get(0));
        if (!announced.matches()) {
            return null;
        }
        ByteArrayOutputStream bytes = new ByteArrayOutputStream();
        // "0010  2e 33 00      .3." : an offset, up to 16 bytes in hex, the text
        for (String line : lines.subList(1, lines.size())) {
            if (line.length() < 6 || !line.substring(0, 4).matches("[0-9a-f]{4}")) {
                return null;
            }
            String[] words = line.substring(6, Math.min(line.length(), 6 + 16 * 3)).trim().split(" +");
            for (String word : words) {
                if (!word.matches("[0-9a-f]{2}")) {
                    return null;
                }
                bytes.write(Integer.parseInt(word, 16));
            }
        }
        return bytes.size() == Integer.parseInt(announced.group(1)) ? bytes.toByteArray() : null;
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
            } else if (i + 3 < quoted.length() - 1 && quoted.charAt(i + 1) == 'x') {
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

    /** The answers of {@code orvalex-console input}, by node, in the order the handset listed them. */
    static Map<String, InputDevice> inputDevices(List<String> lines) {
        Map<String, DeviceLines> gathered = new LinkedHashMap<>();
        for (String line : lines) {
            int blank = line.indexOf(' ');
            if (blank < 0) {
                continue;
            }
            DeviceLines device = gathered.computeIfAbsent(line.substring(0, blank), node -> new DeviceLines());
            String rest = line.substring(blank + 1);
            String query = rest.split(" ", 2)[0];
            String value = rest.substring(Math.min(rest.length(), query.length() + 1));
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
            Matcher matcher = Pattern.compile("result: (-?\\d+) .*").matcher(line);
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
            Matcher matcher = Pattern.compile("atlock state: (-?\\d+).*").matcher(line);
            if (matcher.matches()) {
                return Integer.parseInt(matcher.group(1));
            }
        }
        return null;
    }
}
