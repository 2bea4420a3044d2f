// SPDX-License-Identifier: Apache-2.0
package com.android.velmor.orvalex.plan;

import com.android.velmor.orvalex.capture.HandsetItems;
import com.android.velmor.orvalex.menu.OrvalexMenu;
import com.android.velmor.orvalex.menu.ReportJson;
import com.android.velmor.orvalex.menu.Session;

import java.lang.reflect.Method;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;

/**
 * orvalex plan make: a plan that expects a golden handset's values, read
 * from it as a plan run reads them: every property, file, NV item and modem
 * query the library reads (the capture's one list of them, {@link
 * HandsetItems}), then every read-only menu method. Identifiers (the serial
 * numbers and the serving cell, which the capture redacts) are expected as
 * patterns of their form, so that the plan fits every handset of the model.
 */
public final class PlanMaker {
    private PlanMaker() {}

    public static String make(Path root, SimulatedHandset handset, Session session) throws PlanHandset.Unreachable {
        List<String> identifiers = new ArrayList<>();
        StringBuilder items = new StringBuilder();
        Map<String, Integer> ids = new HashMap<>();

        for (HandsetItems.NvItem nv : HandsetItems.NV_ITEMS) {
            Plan.Item item = item(id(ids, "nv-" + nv.name()), "NV item " + nv.number() + " " + nv.name(),
                    new Plan.NvRun(nv.number(), nv.name()));
            PlanHandset.Measured measured = handset.measure(item, Map.of());
            if (measured.text() != null && nv.identifier() && !measured.text().isEmpty()) {
                identifiers.add(measured.text());
            }
            append(items, item, "nv: " + nv.number() + " " + nv.name(), measured, identifiers);
        }
        boolean modem = Files.isRegularFile(root.resolve(".sim/modem.state"));
        if (modem) {
            for (HandsetItems.ModemQuery query : HandsetItems.MODEM_QUERIES) {
                Plan.Item item = item(id(ids, "modem-" + query.stateKey()), "The modem's answer to " + query.command()
                        + ", its " + query.prefix() + " line", new Plan.ModemRun(query.command(), query.prefix()));
                PlanHandset.Measured measured = handset.measure(item, Map.of());
                if (measured.text() != null && query.identifier() && measured.text().startsWith(query.prefix())) {
                    String cell = measured.text().substring(query.prefix().length()).strip();
                    if (!cell.isEmpty()) {
                        identifiers.add(cell);
                    }
                }
                append(items, item, "modem: " + yaml(query.command()) + "\n    answer: " + yaml(query.prefix()),
                        measured, identifiers);
            }
        }
        for (String name : properties()) {
            Plan.Item item = item(id(ids, "property-" + name), "The property " + name, new Plan.PropertyRun(name));
            append(items, item, "property: " + name, handset.measure(item, Map.of()), identifiers);
        }
        for (HandsetItems.HandsetFile file : HandsetItems.FILES) {
            if (file.take() != HandsetItems.Take.COPY) {
                continue;
            }
            Plan.Item item = item(id(ids, "file" + file.path().replaceAll("[^A-Za-z0-9]+", "-")),
                    "The first line of " + file.path(), new Plan.FileRun(file.path()));
            append(items, item, "file: " + yaml(file.path()), handset.measure(item, Map.of()), identifiers);
        }
        for (ReportJson.Entry entry : OrvalexMenu.reportEntries(prepared(session))) {
            if (entry.error() != null) {
                continue;
            }
            String id = id(ids, "method-" + entry.method() + (entry.arguments().isEmpty() ? ""
                    : "-" + String.join("-", entry.arguments().stream().map(String::valueOf).toList())
                            .replaceAll("[^A-Za-z0-9]+", "-")));
            String run = "method: " + entry.method() + (entry.arguments().isEmpty() ? ""
                    : "\n    args: [" + String.join(", ", entry.arguments().stream()
                            .map(argument -> yaml(String.valueOf(argument))).toList()) + "]");
            Object value = entry.result();
            String text = value == null ? "null" : String.valueOf(value);
            String title = "The menu's " + entry.method() + "(" + String.join(", ",
                    entry.arguments().stream().map(String::valueOf).toList()) + ")";
            items.append("  - id: ").append(id).append('\n');
            items.append("    title: ").append(yaml(title)).append('\n');
            items.append("    ").append(run).append('\n');
            items.append("    expect: ").append(expectation(text, identifiers)).append('\n');
        }
        String model = handset.model();
        return "# A plan made by orvalex plan make from the handset " + root.getFileName()
                + (model.isEmpty() ? "" : " (model " + model + ")") + ": it expects that handset's values,\n"
                + "# its identifiers as patterns of their form. Edit it: drop what your line does not check,\n"
                + "# widen what may differ, add what changes the handset (with changes-handset: true).\n"
                + "plan: " + yaml((model.isEmpty() ? "handset" : model) + " from " + root.getFileName()) + "\n"
                + "items:\n" + items;
    }

    /** The session, its modem made sure of for the report's methods. */
    private static Session prepared(Session session) throws PlanHandset.Unreachable {
        List<Method> methods = new ArrayList<>();
        for (String name : OrvalexMenu.readOnlyMethods()) {
            methods.add(session.catalog().method(name));
        }
        if (!session.prepare(methods)) {
            throw new PlanHandset.Unreachable("the modem simulator did not start");
        }
        return session;
    }

    private static List<String> properties() {
        List<String> names = new ArrayList<>(List.of("ro.product.model"));
        names.addAll(HandsetItems.PROPERTIES);
        return names;
    }

    private static Plan.Item item(String id, String title, Plan.Run run) {
        return new Plan.Item(id, title, run, null, List.of(), false, 0);
    }

    private static String id(Map<String, Integer> ids, String wanted) {
        String id = wanted.replaceAll("-+$", "").replaceAll("^-+", "");
        int count = ids.merge(id, 1, Integer::sum);
        return count == 1 ? id : id + "-" + count;
    }

    private static void append(StringBuilder items, Plan.Item item, String run, PlanHandset.Measured measured,
            List<String> identifiers) {
        if (measured.text() == null) {
            // Nothing to expect of it: the plan would fail on its own golden handset.
            items.append("  # ").append(item.title()).append(": the golden handset gave nothing (")
                    .append(measured.nothing().replace('\n', ' ')).append(")\n");
            return;
        }
        items.append("  - id: ").append(item.id()).append('\n');
        items.append("    title: ").append(yaml(item.title())).append('\n');
        items.append("    ").append(run).append('\n');
        items.append("    expect: ").append(expectation(measured.text(), identifiers)).append('\n');
    }

    /** {exact: TEXT}, or a pattern when the text holds an identifier. */
    static String expectation(String text, List<String> identifiers) {
        for (String identifier : identifiers) {
            int at = text.indexOf(identifier);
            if (at >= 0) {
                String pattern = literal(text.substring(0, at)) + form(identifier)
                        + literal(text.substring(at + identifier.length()));
                return "{pattern: " + yaml(pattern) + "}";
            }
        }
        return "{exact: " + yaml(text) + "}";
    }

    /** A pattern of the identifier's form: its runs of capitals, small letters and digits counted, the rest as it is. */
    static String form(String identifier) {
        StringBuilder pattern = new StringBuilder();
        int i = 0;
        while (i < identifier.length()) {
            char c = identifier.charAt(i);
            String kind = kindOf(c);
            if (kind.isEmpty()) {
                pattern.append(literal(String.valueOf(c)));
                i++;
                continue;
            }
            int end = i;
            while (end < identifier.length() && kindOf(identifier.charAt(end)).equals(kind)) {
                end++;
            }
            pattern.append(kind).append(end - i == 1 ? "" : "{" + (end - i) + "}");
            i = end;
        }
        return pattern.toString();
    }

    private static String kindOf(char c) {
        return c >= 'A' && c <= 'Z' ? "[A-Z]" : c >= 'a' && c <= 'z' ? "[a-z]" : c >= '0' && c <= '9' ? "[0-9]" : "";
    }

    /** The text as a pattern that matches it alone. */
    static String literal(String text) {
        StringBuilder pattern = new StringBuilder();
        for (char c : text.toCharArray()) {
            if ("\\.[]{}()*+?^$|-".indexOf(c) >= 0) {
                pattern.append('\\');
            }
            pattern.append(c);
        }
        return pattern.toString();
    }

    /** A YAML double-quoted scalar holding the text exactly. */
    static String yaml(String text) {
        StringBuilder quoted = new StringBuilder("\"");
        for (char c : text.toCharArray()) {
            switch (c) {
                case '"' -> quoted.append("\\\"");
                case '\\' -> quoted.append("\\\\");
                case '\n' -> quoted.append("\\n");
                case '\r' -> quoted.append("\\r");
                case '\t' -> quoted.append("\\t");
                default -> {
                    if (c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0xfeff) {
                        quoted.append(String.format("\\u%04x", (int) c));
                    } else {
                        quoted.append(c);
                    }
                }
            }
        }
        return quoted.append('"').toString();
    }
}
