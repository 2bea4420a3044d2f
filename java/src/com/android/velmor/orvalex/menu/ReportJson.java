// SPDX-License-Identifier: Apache-2.0
package com.android.velmor.orvalex.menu;

import com.google.gson.Gson;
import com.google.gson.GsonBuilder;
import com.google.gson.JsonArray;
import com.google.gson.JsonElement;
import com.google.gson.JsonNull;
import com.google.gson.JsonObject;
import com.google.gson.JsonParseException;
import com.google.gson.JsonPrimitive;
import com.google.gson.stream.JsonReader;
import com.google.gson.stream.JsonToken;
import java.io.IOException;
import java.io.StringReader;
import java.math.BigDecimal;
import java.util.ArrayList;
import java.util.List;

/**
 * The report as data: one entry per method call, with its arguments, its
 * result and its log lines. {@code orvalex report --json} writes it as a
 * JSON array, one object a line; {@code orvalex diff} reads two of them
 * back. Only ASCII is written: every other character is a \\u escape.
 * Gson reads and writes the JSON; this class maps it to entries and keeps
 * the report's layout (one entry a line, a blank after each ':' and ',').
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

    private static final Gson GSON = new GsonBuilder().serializeNulls().disableHtmlEscaping().create();

    public static String write(List<Entry> entries) {
        StringBuilder json = new StringBuilder("[\n");
        for (int i = 0; i < entries.size(); i++) {
            json.append("  ");
            laidOut(json, GSON.toJson(tree(entries.get(i))));
            json.append(i + 1 < entries.size() ? "," : "").append('\n');
        }
        return json.append("]\n").toString();
    }

    private static JsonObject tree(Entry entry) {
        JsonObject object = new JsonObject();
        object.addProperty("method", entry.method());
        JsonArray arguments = new JsonArray();
        for (Object argument : entry.arguments()) {
            arguments.add(value(argument));
        }
        object.add("arguments", arguments);
        object.add("result", value(entry.result()));
        if (entry.nv114() != null) {
            object.addProperty("m_nv114", entry.nv114());
        }
        if (entry.error() != null) {
            object.addProperty("error", entry.error());
        }
        JsonArray log = new JsonArray();
        for (LogCapture.Line line : entry.log()) {
            JsonObject fields = new JsonObject();
            fields.addProperty("priority", line.priority());
            fields.addProperty("tag", line.tag());
            fields.addProperty("message", line.message());
            log.add(fields);
        }
        object.add("log", log);
        return object;
    }

    private static JsonElement value(Object value) {
        if (value == null) {
            return JsonNull.INSTANCE;
        }
        if (value instanceof String text) {
            return new JsonPrimitive(text);
        }
        if (value instanceof Boolean flag) {
            return new JsonPrimitive(flag);
        }
        if (value instanceof Number number) {
            return new JsonPrimitive(number);
        }
        return new JsonPrimitive(String.valueOf(value));
    }

    // Gson's compact text with a blank after each ':' and ',' between
    // values, and every character beyond ASCII as a \\u escape: both only
    // outside or inside strings as JSON allows, so the value is unchanged.
    private static void laidOut(StringBuilder out, String compact) {
        boolean inString = false;
        for (int i = 0; i < compact.length(); i++) {
            char c = compact.charAt(i);
            if (c < 0x20 || c > 0x7e) {
                out.append(String.format("\\u%04x", (int) c));
                continue;
            }
            out.append(c);
            if (inString) {
                if (c == '\\') {
                    out.append(compact.charAt(++i)); // an escape's second character, ASCII
                } else if (c == '"') {
                    inString = false;
                }
            } else if (c == '"') {
                inString = true;
            } else if (c == ':' || c == ',') {
                out.append(' ');
            }
        }
    }

    /** Reads back what {@link #write} wrote; numbers come back as Integer. */
    public static List<Entry> read(String json) {
        JsonElement parsed;
        // Gson's reader in its strict form: JSON as written, nothing after it.
        try (JsonReader reader = new JsonReader(new StringReader(json))) {
            reader.setLenient(false);
            parsed = GSON.getAdapter(JsonElement.class).read(reader);
            if (reader.peek() != JsonToken.END_DOCUMENT) {
                throw new IllegalArgumentException("not a report: text after the value");
            }
        } catch (IOException | JsonParseException | IllegalStateException e) {
            throw new IllegalArgumentException("not a report: " + e.getMessage(), e);
        }
        if (!parsed.isJsonArray()) {
            throw new IllegalArgumentException("a report is a JSON array");
        }
        List<Entry> entries = new ArrayList<>();
        for (JsonElement item : parsed.getAsJsonArray()) {
            if (!item.isJsonObject() || !isString(item.getAsJsonObject().get("method"))
                    || !isArray(item.getAsJsonObject().get("arguments"))
                    || !isArray(item.getAsJsonObject().get("log"))) {
                throw new IllegalArgumentException("a report entry needs a method, its arguments and its log");
            }
            JsonObject object = item.getAsJsonObject();
            List<Object> arguments = new ArrayList<>();
            for (JsonElement argument : object.getAsJsonArray("arguments")) {
                arguments.add(plain(argument));
            }
            List<LogCapture.Line> log = new ArrayList<>();
            for (JsonElement line : object.getAsJsonArray("log")) {
                if (!line.isJsonObject() || !(plain(line.getAsJsonObject().get("priority")) instanceof Integer priority)
                        || !isString(line.getAsJsonObject().get("tag"))
                        || !isString(line.getAsJsonObject().get("message"))) {
                    throw new IllegalArgumentException("a log line needs a priority, a tag and a message");
                }
                JsonObject fields = line.getAsJsonObject();
                log.add(new LogCapture.Line(priority, fields.get("tag").getAsString(), fields.get("message").getAsString()));
            }
            entries.add(new Entry(object.get("method").getAsString(), arguments, plain(object.get("result")),
                    optionalString(object, "m_nv114"), optionalString(object, "error"), log));
        }
        return entries;
    }

    private static boolean isString(JsonElement element) {
        return element != null && element.isJsonPrimitive() && element.getAsJsonPrimitive().isString();
    }

    private static boolean isArray(JsonElement element) {
        return element != null && element.isJsonArray();
    }

    private static String optionalString(JsonObject object, String name) {
        JsonElement element = object.get(name);
        if (element == null || element.isJsonNull()) {
            return null;
        }
        if (!isString(element)) {
            throw new IllegalArgumentException("a report entry's " + name + " is a text");
        }
        return element.getAsString();
    }

    // A value as the report's entries hold it: a text, a boolean, an int or null.
    private static Object plain(JsonElement element) {
        if (element == null || element.isJsonNull()) {
            return null;
        }
        if (!element.isJsonPrimitive()) {
            throw new IllegalArgumentException("not a report: a value is no text, number or boolean");
        }
        JsonPrimitive primitive = element.getAsJsonPrimitive();
        if (primitive.isString()) {
            return primitive.getAsString();
        }
        if (primitive.isBoolean()) {
            return primitive.getAsBoolean();
        }
        try {
            return new BigDecimal(primitive.getAsString()).intValueExact();
        } catch (ArithmeticException | NumberFormatException e) {
            throw new IllegalArgumentException("not a report: " + primitive + " is no value the report writes");
        }
    }
}
