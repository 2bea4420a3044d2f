// SPDX-License-Identifier: Apache-2.0
package com.android.velmor.orvalex.menu;

import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;

/**
 * The report as data: one entry per method call, with its arguments, its
 * result and its log lines. {@code orvalex report --json} writes it as a
 * JSON array, one object a line; {@code orvalex diff} reads two of them
 * back. Only ASCII is written: every other character is a \\u escape.
 *
 * <pre>
 *   {"method": "getSHVersion", "arguments": [3], "result": "board id: 0x213\n", "log": []}
 *   {"method": "readNv114", "arguments": [], "result": true, "m_nv114": "PCBA:PASS ...", "log": [
 *     {"priority": 6, "tag": "OEMINFO", "message": "readNv114\n"}, ...]}
 * </pre>
 *
 * A result is a JSON string, number or boolean as the method returns it;
 * a call that threw has a null result and its exception in "error".
 */
public final class ReportJson {
    /** One call of the report. {@code nv114} is readNv114's published text, else null. */
    public record Entry(String method, List<Object> arguments, Object result, String nv114, String error,
            List<LogCapture.Line> log) {
        /** The call as the report names it: {@code getSHVersion(3)}, {@code innerSdCardOnly("/mnt/sdcard2")}. */
        public String call() {
            List<String> words = new ArrayList<>();
            for (Object argument : arguments) {
                words.add(shown(argument));
            }
            return method + "(" + String.join(", ", words) + ")";
        }
    }

    private ReportJson() {}

    /** A value as the menu prints it: a text quoted and escaped, anything else as it stands. */
    public static String shown(Object value) {
        if (value instanceof String text) {
            return Session.quote(text);
        }
        return String.valueOf(value);
    }

    public static String write(List<Entry> entries) {
        StringBuilder json = new StringBuilder("[\n");
        for (int i = 0; i < entries.size(); i++) {
            Entry entry = entries.get(i);
            json.append("  {\"method\": ");
            string(json, entry.method());
            json.append(", \"arguments\": [");
            for (int a = 0; a < entry.arguments().size(); a++) {
                value(json.append(a == 0 ? "" : ", "), entry.arguments().get(a));
            }
            value(json.append("], \"result\": "), entry.result());
            if (entry.nv114() != null) {
                string(json.append(", \"m_nv114\": "), entry.nv114());
            }
            if (entry.error() != null) {
                string(json.append(", \"error\": "), entry.error());
            }
            json.append(", \"log\": [");
            for (int l = 0; l < entry.log().size(); l++) {
                LogCapture.Line line = entry.log().get(l);
                json.append(l == 0 ? "" : ", ").append("{\"priority\": ").append(line.priority()).append(", \"tag\": ");
                string(json, line.tag());
                string(json.append(", \"message\": "), line.message());
                json.append('}');
            }
            json.append("]}").append(i + 1 < entries.size() ? "," : "").append('\n');
        }
        return json.append("]\n").toString();
    }

    private static void value(StringBuilder json, Object value) {
        if (value instanceof String text) {
            string(json, text);
        } else {
            json.append(value); // a number, a boolean or null
        }
    }

    private static void string(StringBuilder json, String text) {
        json.append('"');
        for (char c : text.toCharArray()) {
            switch (c) {
                case '"' -> json.append("\\\"");
                case '\\' -> json.append("\\\\");
                case '\n' -> json.append("\\n");
                case '\r' -> json.append("\\r");
                case '\t' -> json.append("\\t");
                default -> {
                    if (c < 0x20 || c > 0x7e) {
                        json.append(String.format("\\u%04x", (int) c));
                    } else {
                        json.append(c);
                    }
                }
            }
        }
        json.append('"');
    }

    /** Reads back what {@link #write} wrote; numbers come back as Integer. */
    public static List<Entry> read(String json) {
        Object parsed = new Reader(json).document();
        if (!(parsed instanceof List<?> items)) {
            throw new IllegalArgumentException("a report is a JSON array");
        }
        List<Entry> entries = new ArrayList<>();
        for (Object item : items) {
            if (!(item instanceof Map<?, ?> object) || !(object.get("method") instanceof String method)
                    || !(object.get("arguments") instanceof List<?> arguments)
                    || !(object.get("log") instanceof List<?> lines)) {
                throw new IllegalArgumentException("a report entry needs a method, its arguments and its log");
            }
            List<LogCapture.Line> log = new ArrayList<>();
            for (Object line : lines) {
                if (!(line instanceof Map<?, ?> fields) || !(fields.get("priority") instanceof Integer priority)
                        || !(fields.get("tag") instanceof String tag)
                        || !(fields.get("message") instanceof String message)) {
                    throw new IllegalArgumentException("a log line needs a priority, a tag and a message");
                }
                log.add(new LogCapture.Line(priority, tag, message));
            }
            entries.add(new Entry(method, new ArrayList<>(arguments), object.get("result"),
                    (String) object.get("m_nv114"), (String) object.get("error"), log));
        }
        return entries;
    }

    /** A reader of JSON as the report writes it (and any other JSON with integer numbers). */
    private static final class Reader {
        private final String text;
        private int at;

        Reader(String text) {
            this.text = text;
        }

        Object document() {
            Object value = value();
            blanks();
            if (at != text.length()) {
                throw fault("text after the value");
            }
            return value;
        }

        private Object value() {
            blanks();
            if (at >= text.length()) {
                throw fault("a value is missing");
            }
            char c = text.charAt(at);
            switch (c) {
                case '{' -> {
                    return object();
                }
                case '[' -> {
                    return array();
                }
                case '"' -> {
                    return string();
                }
                default -> {
                    for (String word : new String[] {"true", "false", "null"}) {
                        if (text.startsWith(word, at)) {
                            at += word.length();
                            return word.equals("null") ? null : Boolean.valueOf(word);
                        }
                    }
                    return number();
                }
            }
        }

        private Map<String, Object> object() {
            Map<String, Object> object = new LinkedHashMap<>();
            at++;
            blanks();
            if (peek('}')) {
                return object;
            }
            do {
                blanks();
                if (at >= text.length() || text.charAt(at) != '"') {
                    throw fault("a name is missing");
                }
                String name = string();
                blanks();
                expect(':');
                object.put(name, value());
                blanks();
            } while (peek(','));
            expect('}');
            return object;
        }

        private List<Object> array() {
            List<Object> array = new ArrayList<>();
            at++;
            blanks();
            if (peek(']')) {
                return array;
            }
            do {
                array.add(value());
                blanks();
            } while (peek(','));
            expect(']');
            return array;
        }

        private String string() {
            StringBuilder out = new StringBuilder();
            at++;
            while (at < text.length()) {
                char c = text.charAt(at++);
                if (c == '"') {
                    return out.toString();
                }
                if (c != '\\') {
                    out.append(c);
                    continue;
                }
                if (at >= text.length()) {
                    break;
                }
                char escape = text.charAt(at++);
                switch (escape) {
                    case '"', '\\', '/' -> out.append(escape);
                    case 'b' -> out.append('\b');
                    case 'f' -> out.append('\f');
                    case 'n' -> out.append('\n');
                    case 'r' -> out.append('\r');
                    case 't' -> out.append('\t');
                    case 'u' -> {
                        if (at + 4 > text.length()) {
                            throw fault("a \\u escape is cut short");
                        }
                        try {
                            out.append((char) Integer.parseInt(text.substring(at, at + 4), 16));
                        } catch (NumberFormatException e) {
                            throw fault("a \\u escape holds no hex number");
                        }
                        at += 4;
                    }
                    default -> throw fault("an unknown escape \\" + escape);
                }
            }
            throw fault("a text does not end");
        }

        private Integer number() {
            int start = at;
            if (at < text.length() && text.charAt(at) == '-') {
                at++;
            }
            while (at < text.length() && Character.isDigit(text.charAt(at))) {
                at++;
            }
            try {
                return Integer.valueOf(text.substring(start, at));
            } catch (NumberFormatException e) {
                throw fault("no value the report writes");
            }
        }

        private void blanks() {
            while (at < text.length() && " \t\r\n".indexOf(text.charAt(at)) >= 0) {
                at++;
            }
        }

        private boolean peek(char c) {
            if (at < text.length() && text.charAt(at) == c) {
                at++;
                return true;
            }
            return false;
        }

        private void expect(char c) {
            if (!peek(c)) {
                throw fault("'" + c + "' expected");
            }
        }

        private IllegalArgumentException fault(String what) {
            return new IllegalArgumentException("not a report: " + what + " at character " + at);
        }
    }
}
