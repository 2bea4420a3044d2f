// SPDX-License-Identifier: Apache-2.0
package com.android.velmor.orvalex.plan;

import com.android.velmor.orvalex.capture.HandsetItems;
import com.android.velmor.orvalex.menu.MenuCatalog;
import com.android.velmor.orvalex.menu.OrvalexMenu;

import java.io.IOException;
import java.io.InputStream;
import java.io.StringReader;
import java.lang.reflect.Method;
import java.math.BigDecimal;
import java.nio.ByteBuffer;
import java.nio.charset.CharacterCodingException;
import java.nio.charset.CodingErrorAction;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.NoSuchFileException;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.regex.Pattern;
import java.util.regex.PatternSyntaxException;
import org.yaml.snakeyaml.LoaderOptions;
import org.yaml.snakeyaml.Yaml;
import org.yaml.snakeyaml.error.Mark;
import org.yaml.snakeyaml.error.MarkedYAMLException;
import org.yaml.snakeyaml.error.YAMLException;
import org.yaml.snakeyaml.nodes.MappingNode;
import org.yaml.snakeyaml.nodes.Node;
import org.yaml.snakeyaml.nodes.NodeTuple;
import org.yaml.snakeyaml.nodes.ScalarNode;
import org.yaml.snakeyaml.nodes.SequenceNode;

/**
 * Reads a plan file, YAML as SnakeYAML composes it (no object is
 * constructed from the file: it is only data), and checks it whole. A fault
 * names the file, line and column it is at; nothing of a faulty plan runs.
 *
 * <pre>
 * plan: QX4 line check
 * items:
 *   - id: board-name
 *     title: The board name the kernel reports
 *     console: [tag, board_id]          # or method/args, modem/answer, nv, property, file
 *     expect: {exact: QX4R7120M_VB_36712}   # or pattern, range: [LOW, HIGH], one-of: [...]
 *     log: [{contains: TEXT}, {pattern: REGEX}]
 *     changes-handset: true             # an item that changes the handset must say so
 * </pre>
 */
public final class PlanReader {
    /** The largest plan file read: plans are written by hand. */
    static final int MAX_PLAN_BYTES = 1 << 20;

    private static final Pattern ID = Pattern.compile("[A-Za-z0-9][A-Za-z0-9._-]*");
    private static final Pattern NV = Pattern.compile("(\\d{1,5})\\s+(\\S+)");
    private static final Set<String> RUNS = Set.of("method", "console", "modem", "nv", "property", "file");
    private static final Set<String> ITEM_KEYS = Set.of("id", "title", "method", "args", "console", "line", "modem",
            "answer", "nv", "property", "file", "expect", "log", "changes-handset");
    private static final Set<String> EXPECTS = Set.of("exact", "pattern", "range", "one-of");

    /** A fault of a plan file, at its line and column (both from 1). */
    public static final class PlanError extends Exception {
        private static final long serialVersionUID = 1L;

        PlanError(Path file, int line, int column, String problem) {
            super(file + ":" + line + ":" + column + ": " + problem);
        }
    }

    private final Path file;
    private final MenuCatalog catalog;

    private PlanReader(Path file, MenuCatalog catalog) {
        this.file = file;
        this.catalog = catalog;
    }

    /** The plan in {@code file}, checked against the menu's methods. */
    public static Plan read(Path file, MenuCatalog catalog) throws PlanError {
        return new PlanReader(file, catalog).read();
    }

    private Plan read() throws PlanError {
        String text = text();
        LoaderOptions options = new LoaderOptions();
        options.setAllowDuplicateKeys(false);
        options.setMaxAliasesForCollections(10);
        options.setNestingDepthLimit(20);
        options.setCodePointLimit(MAX_PLAN_BYTES);
        Node top;
        try {
            top = new Yaml(options).compose(new StringReader(text));
        } catch (MarkedYAMLException e) {
            Mark mark = e.getProblemMark() != null ? e.getProblemMark() : e.getContextMark();
            String problem = e.getProblem() != null ? e.getProblem() : e.getMessage();
            throw mark != null ? new PlanError(file, mark.getLine() + 1, mark.getColumn() + 1, problem)
                    : new PlanError(file, 1, 1, problem);
        } catch (YAMLException e) {
            throw new PlanError(file, 1, 1, e.getMessage());
        }
        if (top == null) {
            throw new PlanError(file, 1, 1, "the plan is empty: it needs 'plan' and 'items'");
        }
        Map<String, Node> keys = mapping(top, "the plan", Set.of("plan", "items"));
        String name = keys.containsKey("plan") ? scalar(keys.get("plan"), "plan") : file.getFileName().toString();
        Node itemsNode = keys.get("items");
        if (itemsNode == null) {
            throw error(top, "the plan has no 'items'");
        }
        List<Node> itemNodes = sequence(itemsNode, "items");
        if (itemNodes.isEmpty()) {
            throw error(itemsNode, "the plan has no items");
        }
        List<Plan.Item> items = new ArrayList<>();
        Map<String, Plan.Item> byId = new HashMap<>();
        for (Node node : itemNodes) {
            Plan.Item item = item(node, byId);
            byId.put(item.id(), item);
            items.add(item);
        }
        return new Plan(file, name, List.copyOf(items));
    }

    /** The file as UTF-8 text; bytes that are no UTF-8 are a fault at their place. */
    private String text() throws PlanError {
        byte[] bytes;
        try {
            if (!Files.isRegularFile(file)) {
                throw new PlanError(file, 1, 1, Files.exists(file) ? "not a regular file" : "no such file");
            }
            try (InputStream in = Files.newInputStream(file)) {
                bytes = in.readNBytes(MAX_PLAN_BYTES + 1);
            }
        } catch (NoSuchFileException e) {
            throw new PlanError(file, 1, 1, "no such file");
        } catch (IOException e) {
            throw new PlanError(file, 1, 1, "cannot read it: " + e.getMessage());
        }
        if (bytes.length > MAX_PLAN_BYTES) {
            throw new PlanError(file, 1, 1, "larger than " + (MAX_PLAN_BYTES >> 20) + " MiB: no plan is");
        }
        try {
            return StandardCharsets.UTF_8.newDecoder().onMalformedInput(CodingErrorAction.REPORT)
                    .onUnmappableCharacter(CodingErrorAction.REPORT).decode(ByteBuffer.wrap(bytes)).toString();
        } catch (CharacterCodingException e) {
            int at = firstBadByte(bytes);
            int line = 1;
            int column = 1;
            for (int i = 0; i < at; i++) {
                if (bytes[i] == '\n') {
                    line++;
                    column = 1;
                } else if ((bytes[i] & 0xc0) != 0x80) {
                    column++;
                }
            }
            throw new PlanError(file, line, column, "not UTF-8 text (a plan is text)");
        }
    }

    /** Where the first byte that is no part of a UTF-8 sequence lies (overlong forms aside, which the decoder also refuses). */
    private static int firstBadByte(byte[] bytes) {
        int i = 0;
        while (i < bytes.length) {
            int lead = bytes[i] & 0xff;
            int length = lead < 0x80 ? 1 : lead >= 0xc2 && lead < 0xe0 ? 2 : lead >= 0xe0 && lead < 0xf0 ? 3
                    : lead >= 0xf0 && lead < 0xf5 ? 4 : 0;
            if (length == 0 || i + length > bytes.length) {
                return i;
            }
            for (int k = 1; k < length; k++) {
                if ((bytes[i + k] & 0xc0) != 0x80) {
                    return i;
                }
            }
            i += length;
        }
        return i;
    }

    private Plan.Item item(Node node, Map<String, Plan.Item> earlier) throws PlanError {
        Map<String, Node> keys = mapping(node, "an item", ITEM_KEYS);
        Node idNode = keys.get("id");
        if (idNode == null) {
            throw error(node, "the item has no 'id'");
        }
        String id = scalar(idNode, "id");
        if (!ID.matcher(id).matches()) {
            throw error(idNode, "the id '" + id + "' is not letters, digits, '.', '_' and '-' (a letter or digit first)");
        }
        if (earlier.containsKey(id)) {
            throw error(idNode, "a second item with the id '" + id + "'");
        }
        String title = keys.containsKey("title") ? scalar(keys.get("title"), "title") : id;
        List<String> runs = keys.keySet().stream().filter(RUNS::contains).toList();
        if (runs.size() != 1) {
            throw error(node, "the item '" + id + "' must say what it runs with one of "
                    + "method, console, modem, nv, property or file" + (runs.isEmpty() ? "" : ", not " + runs));
        }
        String kind = runs.get(0);
        only(keys, "args", "method", kind);
        only(keys, "line", "console", kind);
        only(keys, "answer", "modem", kind);
        Plan.Run run = run(kind, keys, earlier);
        boolean changes = run instanceof Plan.MethodRun method
                ? !OrvalexMenu.readOnlyMethods().contains(method.method().getName())
                : run instanceof Plan.ConsoleRun console ? changesByConsole(console.words())
                : run instanceof Plan.ModemRun modem && !readOnlyCommand(modem.command());
        boolean allowed = keys.containsKey("changes-handset") && flag(keys.get("changes-handset"), "changes-handset");
        if (changes && !allowed) {
            throw error(keys.get(kind), "the item '" + id + "' changes the handset: it runs only with 'changes-handset: true'");
        }
        Plan.Expect expect = keys.containsKey("expect") ? expect(keys.get("expect")) : null;
        List<Plan.LogExpect> log = keys.containsKey("log") ? log(keys.get("log")) : List.of();
        if (expect == null && log.isEmpty()) {
            throw error(node, "the item '" + id + "' expects nothing: give 'expect' or 'log'");
        }
        return new Plan.Item(id, title, run, expect, log, allowed, node.getStartMark().getLine() + 1);
    }

    /** The AT commands the library itself queries with are the ones known to change nothing. */
    static boolean readOnlyCommand(String command) {
        for (HandsetItems.ModemQuery query : HandsetItems.MODEM_QUERIES) {
            if (query.command().equalsIgnoreCase(command)) {
                return true;
            }
        }
        return false;
    }

    /** Every console command but nv write only reads; an at command as the modem item judges it. */
    static boolean changesByConsole(List<String> words) {
        if (words.size() >= 2 && words.get(0).equals("nv") && words.get(1).equals("write")) {
            return true;
        }
        return words.size() >= 2 && words.get(0).equals("at") && !readOnlyCommand(words.get(1));
    }

    private void only(Map<String, Node> keys, String key, String with, String kind) throws PlanError {
        if (keys.containsKey(key) && !kind.equals(with)) {
            throw error(keys.get(key), "'" + key + "' belongs to a '" + with + "' item, not a '" + kind + "' one");
        }
    }

    private Plan.Run run(String kind, Map<String, Node> keys, Map<String, Plan.Item> earlier) throws PlanError {
        Node node = keys.get(kind);
        switch (kind) {
            case "method" -> {
                String name = scalar(node, "method");
                if (!catalog.has(name)) {
                    throw error(node, "no menu method '" + name + "' (see: orvalex list)");
                }
                Method method = catalog.method(name);
                List<Node> argNodes = keys.containsKey("args") ? sequence(keys.get("args"), "args") : List.of();
                Class<?>[] types = method.getParameterTypes();
                if (argNodes.size() != types.length) {
                    throw error(keys.containsKey("args") ? keys.get("args") : node, MenuCatalog.signature(method)
                            + " takes " + types.length + " argument(s), not " + argNodes.size());
                }
                List<Plan.Argument> arguments = new ArrayList<>();
                for (int i = 0; i < types.length; i++) {
                    String word = scalar(argNodes.get(i), "an argument");
                    if (word.startsWith("$") && !word.startsWith("$$")) {
                        String source = word.substring(1);
                        Plan.Item item = earlier.get(source);
                        if (item == null || !(item.run() instanceof Plan.MethodRun from)) {
                            throw error(argNodes.get(i), "'" + word + "' names no earlier method item");
                        }
                        if (from.method().getReturnType() == void.class
                                || (from.method().getReturnType() == boolean.class && types[i] == int.class)) {
                            throw error(argNodes.get(i), "'" + word + "' (" + from.method().getName()
                                    + ") gives no " + types[i].getSimpleName());
                        }
                        arguments.add(new Plan.Argument(null, source));
                        continue;
                    }
                    if (word.startsWith("$$")) {
                        word = word.substring(1);
                    }
                    try {
                        MenuCatalog.convert(types[i], word);
                    } catch (IllegalArgumentException e) {
                        throw error(argNodes.get(i), MenuCatalog.parameter(method, i) + ": " + e.getMessage());
                    }
                    arguments.add(new Plan.Argument(word, null));
                }
                return new Plan.MethodRun(method, List.copyOf(arguments));
            }
            case "console" -> {
                List<String> words = new ArrayList<>();
                if (node instanceof SequenceNode) {
                    for (Node word : sequence(node, "console")) {
                        words.add(scalar(word, "a console word"));
                    }
                } else {
                    words.addAll(List.of(scalar(node, "console").trim().split("\\s+")));
                }
                if (words.isEmpty() || words.get(0).isEmpty()) {
                    throw error(node, "an empty console command");
                }
                String line = keys.containsKey("line") ? scalar(keys.get("line"), "line") : null;
                return new Plan.ConsoleRun(List.copyOf(words), line);
            }
            case "modem" -> {
                String command = scalar(node, "modem");
                if (!command.regionMatches(true, 0, "AT", 0, 2) || command.contains("\r") || command.contains("\n")) {
                    throw error(node, "'" + command + "' is no AT command on one line");
                }
                return new Plan.ModemRun(command, keys.containsKey("answer") ? scalar(keys.get("answer"), "answer") : null);
            }
            case "nv" -> {
                var matcher = NV.matcher(scalar(node, "nv").trim());
                if (!matcher.matches()) {
                    throw error(node, "an NV item is 'NUMBER NAME', as '175 FAC11'");
                }
                return new Plan.NvRun(Integer.parseInt(matcher.group(1)), matcher.group(2));
            }
            case "property" -> {
                String name = scalar(node, "property");
                if (name.isEmpty() || !name.matches("[A-Za-z0-9._-]+")) {
                    throw error(node, "'" + name + "' is no property name");
                }
                return new Plan.PropertyRun(name);
            }
            default -> {
                String path = scalar(node, "file");
                if (!path.startsWith("/") || path.contains("\0") || path.contains("\n")) {
                    throw error(node, "a handset's file is an absolute path, not '" + path + "'");
                }
                return new Plan.FileRun(path);
            }
        }
    }

    private Plan.Expect expect(Node node) throws PlanError {
        Map<String, Node> keys = mapping(node, "'expect'", EXPECTS);
        if (keys.size() != 1) {
            throw error(node, "'expect' takes one of exact, pattern, range or one-of");
        }
        Map.Entry<String, Node> only = keys.entrySet().iterator().next();
        Node value = only.getValue();
        switch (only.getKey()) {
            case "exact" -> {
                return new Plan.Exact(scalar(value, "exact"));
            }
            case "pattern" -> {
                return new Plan.Matching(pattern(value));
            }
            case "range" -> {
                List<Node> bounds = sequence(value, "range");
                if (bounds.size() != 2) {
                    throw error(value, "a range is [LOW, HIGH]");
                }
                BigDecimal low = Plan.Range.number(scalar(bounds.get(0), "a bound"));
                BigDecimal high = Plan.Range.number(scalar(bounds.get(1), "a bound"));
                if (low == null || high == null) {
                    throw error(low == null ? bounds.get(0) : bounds.get(1), "a range's bound is a number");
                }
                if (low.compareTo(high) > 0) {
                    throw error(value, "the range's low bound is above its high one");
                }
                return new Plan.Range(low, high);
            }
            default -> {
                List<String> texts = new ArrayList<>();
                for (Node one : sequence(value, "one-of")) {
                    texts.add(scalar(one, "a value"));
                }
                if (texts.isEmpty()) {
                    throw error(value, "'one-of' needs at least one value");
                }
                return new Plan.OneOf(List.copyOf(texts));
            }
        }
    }

    private List<Plan.LogExpect> log(Node node) throws PlanError {
        List<Plan.LogExpect> log = new ArrayList<>();
        for (Node one : sequence(node, "log")) {
            Map<String, Node> keys = mapping(one, "a log expectation", Set.of("contains", "pattern"));
            if (keys.size() != 1) {
                throw error(one, "a log expectation is {contains: TEXT} or {pattern: REGEX}");
            }
            log.add(keys.containsKey("contains") ? new Plan.LogExpect(scalar(keys.get("contains"), "contains"), null)
                    : new Plan.LogExpect(null, pattern(keys.get("pattern"))));
        }
        return List.copyOf(log);
    }

    private Pattern pattern(Node node) throws PlanError {
        String text = scalar(node, "pattern");
        try {
            return Pattern.compile(text);
        } catch (PatternSyntaxException e) {
            throw error(node, "not a pattern: " + e.getDescription() + " at " + e.getIndex());
        }
    }

    private boolean flag(Node node, String what) throws PlanError {
        String text = scalar(node, what);
        return switch (text) {
            case "true", "yes" -> true;
            case "false", "no" -> false;
            default -> throw error(node, "'" + what + "' is true or false, not '" + text + "'");
        };
    }

    private Map<String, Node> mapping(Node node, String what, Set<String> allowed) throws PlanError {
        if (!(node instanceof MappingNode mapping)) {
            throw error(node, what + " is a mapping of keys to values");
        }
        Map<String, Node> keys = new LinkedHashMap<>();
        for (NodeTuple tuple : mapping.getValue()) {
            String key = scalar(tuple.getKeyNode(), "a key");
            if (!allowed.contains(key)) {
                throw error(tuple.getKeyNode(), "unknown key '" + key + "' in " + what + " (known: "
                        + String.join(", ", allowed.stream().sorted().toList()) + ")");
            }
            if (keys.put(key, tuple.getValueNode()) != null) {
                throw error(tuple.getKeyNode(), "the key '" + key + "' is given twice");
            }
        }
        return keys;
    }

    private List<Node> sequence(Node node, String what) throws PlanError {
        if (!(node instanceof SequenceNode sequence)) {
            throw error(node, "'" + what + "' is a list");
        }
        return sequence.getValue();
    }

    private String scalar(Node node, String what) throws PlanError {
        if (!(node instanceof ScalarNode scalar)) {
            throw error(node, what + " is a single value, not a " + (node instanceof MappingNode ? "mapping" : "list"));
        }
        return scalar.getValue();
    }

    private PlanError error(Node node, String problem) {
        Mark mark = node.getStartMark();
        return new PlanError(file, mark.getLine() + 1, mark.getColumn() + 1, problem);
    }
}
