// SPDX-License-Identifier: Apache-2.0
package com.android.velmor.orvalex.menu;

import java.util.ArrayList;
import java.util.List;

/**
 * The menu's call scripts: several calls for one process, so that a later
 * call can use what an earlier one left in the process (a light handle, the
 * modem's test state) or pass on its result.
 *
 * <p>A script is a list of calls, each a method name and its argument words.
 * On the command line a lone "," separates two calls; in the shell and on
 * standard input each line holds one call (or several, again separated by
 * ","). An argument word that is exactly "$N" stands for the result of the
 * session's N-th call; "$$" starts a word that begins with a literal "$",
 * and "$," is a literal ",". Any other word starting with "$" is an error,
 * so that a mistyped reference is never passed on as text.
 */
public final class CallScript {
    /**
     * One call as written: the method name and its argument words, and the
     * script line it stands on (0 on the command line). {@code help} marks
     * the shell's own "help" command, words naming the methods to show.
     */
    public record Call(String method, List<String> words, int line, boolean help) {
        /** A call of the command line. */
        public Call(String method, List<String> words) {
            this(method, words, 0, false);
        }

        @Override
        public String toString() {
            return words.isEmpty() ? method : method + " " + String.join(" ", words);
        }
    }

    /** The shell's own commands, which no menu method shares a name with; a script takes them too. */
    public static final String HELP = "help";
    public static final String EXIT = "exit";

    /** An argument as written: a text to convert, or the result of an earlier call. */
    public sealed interface Argument {}

    public record Text(String text) implements Argument {}

    /** The result of the session's call number {@code call}, counted from 1. */
    public record Result(int call) implements Argument {}

    /** The word that separates two calls. */
    public static final String SEPARATOR = ",";
    private static final String BYTE_ORDER_MARK = "\uFEFF";

    private CallScript() {}

    /** The calls of a run of words, split at each lone ",". */
    public static List<Call> calls(List<String> words) {
        List<Call> calls = new ArrayList<>();
        List<String> current = new ArrayList<>();
        for (String word : words) {
            if (word.equals(SEPARATOR)) {
                calls.add(call(current, calls.size()));
                current = new ArrayList<>();
            } else {
                current.add(word);
            }
        }
        calls.add(call(current, calls.size()));
        return calls;
    }

    private static Call call(List<String> words, int before) {
        if (words.isEmpty()) {
            throw new IllegalArgumentException(before == 0
                    ? "a ',' with no call before it"
                    : "a ',' with no call after it, or two in a row");
        }
        return new Call(words.get(0), List.copyOf(words.subList(1, words.size())));
    }

    /**
     * The calls of a script's lines: each line's words, split at "," as on
     * the command line. Blank lines and comment lines give no call. A line
     * "help [METHOD...]" shows the methods, as in the shell, and "exit" ends
     * the script: the lines after it are not read. Each call keeps its line
     * number, and a fault names its line.
     */
    public static List<Call> lines(List<String> lines) {
        List<Call> calls = new ArrayList<>();
        for (int i = 0; i < lines.size(); i++) {
            int number = i + 1;
            // An editor's byte-order mark before the first line is no part of it.
            String line = i == 0 && lines.get(0).startsWith(BYTE_ORDER_MARK)
                    ? lines.get(0).substring(BYTE_ORDER_MARK.length()) : lines.get(i);
            try {
                List<String> words = words(line);
                if (words.isEmpty()) {
                    continue;
                }
                if (words.get(0).equals(EXIT)) {
                    if (words.size() > 1) {
                        throw new IllegalArgumentException("exit takes no arguments");
                    }
                    break;
                }
                if (words.get(0).equals(HELP)) {
                    calls.add(new Call(HELP, List.copyOf(words.subList(1, words.size())), number, true));
                    continue;
                }
                for (Call call : calls(words)) {
                    calls.add(new Call(call.method(), call.words(), number, false));
                }
            } catch (IllegalArgumentException e) {
                throw new IllegalArgumentException("line " + number + ": " + e.getMessage());
            }
        }
        return calls;
    }

    /**
     * The words of one line, split as a POSIX shell splits them, without
     * any expansion: blanks separate words; '...' keeps everything inside;
     * "..." keeps everything but \" and \\, which stand for " and \; a
     * backslash outside quotes keeps the next character; a '#' that starts
     * a word starts a comment to the end of the line. '' and "" are an empty
     * word.
     */
    public static List<String> words(String line) {
        List<String> words = new ArrayList<>();
        StringBuilder word = new StringBuilder();
        boolean inWord = false;
        for (int i = 0; i < line.length(); i++) {
            char c = line.charAt(i);
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
                if (inWord) {
                    words.add(word.toString());
                    word.setLength(0);
                    inWord = false;
                }
            } else if (c == '#' && !inWord) {
                break;
            } else if (c == '\'') {
                int end = line.indexOf('\'', i + 1);
                if (end < 0) {
                    throw new IllegalArgumentException("a ' that is not closed");
                }
                word.append(line, i + 1, end);
                inWord = true;
                i = end;
            } else if (c == '"') {
                i = doubleQuoted(line, i + 1, word);
                inWord = true;
            } else if (c == '\\') {
                if (i + 1 >= line.length()) {
                    throw new IllegalArgumentException("a \\ at the end of the line");
                }
                word.append(line.charAt(++i));
                inWord = true;
            } else {
                word.append(c);
                inWord = true;
            }
        }
        if (inWord) {
            words.add(word.toString());
        }
        return words;
    }

    /** Appends the text of a "..." word that starts at {@code from}; returns the index of its closing quote. */
    private static int doubleQuoted(String line, int from, StringBuilder word) {
        for (int i = from; i < line.length(); i++) {
            char c = line.charAt(i);
            if (c == '"') {
                return i;
            }
            if (c == '\\' && i + 1 < line.length() && (line.charAt(i + 1) == '"' || line.charAt(i + 1) == '\\')) {
                c = line.charAt(++i);
            }
            word.append(c);
        }
        throw new IllegalArgumentException("a \" that is not closed");
    }

    /** What an argument word stands for. */
    public static Argument argument(String word) {
        if (!word.startsWith("$")) {
            return new Text(word);
        }
        if (word.startsWith("$$")) {
            return new Text(word.substring(1));
        }
        if (word.equals("$,")) {
            return new Text(SEPARATOR);
        }
        String digits = word.substring(1);
        if (!digits.isEmpty() && digits.chars().allMatch(c -> c >= '0' && c <= '9')) {
            int call;
            try {
                call = Integer.parseInt(digits);
            } catch (NumberFormatException e) {
                throw new IllegalArgumentException(Session.word(word) + " is not an earlier call");
            }
            if (call == 0) {
                throw new IllegalArgumentException(Session.word(word) + ": calls are counted from $1");
            }
            return new Result(call);
        }
        throw new IllegalArgumentException(Session.word(word) + " is no result: $N is the N-th call's result,"
                + " $$ starts a word with $, $, is a ,");
    }
}
