// SPDX-License-Identifier: Apache-2.0
package com.android.velmor.orvalex.plan;

import com.android.velmor.orvalex.menu.Session;

import java.lang.reflect.Method;
import java.math.BigDecimal;
import java.nio.file.Path;
import java.util.List;
import java.util.regex.Pattern;

/**
 * A test plan: checks in order, each with what it runs on the handset and
 * what it expects of the answer. {@link PlanReader} makes one from its file.
 */
public record Plan(Path file, String name, List<Item> items) {
    /** Whether any item changes the handset. */
    public boolean changesHandset() {
        return items.stream().anyMatch(Item::changesHandset);
    }

    /** One check: {@code line} is where the item begins in the plan's file. */
    public record Item(String id, String title, Run run, Expect expect, List<LogExpect> log,
            boolean changesHandset, int line) {
        /** Why a handset over adb cannot run it, or null when it can. */
        public String needsSimulated() {
            if (run instanceof MethodRun method) {
                return "needs a simulated handset (menu method " + method.method().getName() + ")";
            }
            if (!log.isEmpty()) {
                return "needs a simulated handset (its log lines)";
            }
            return null;
        }
    }

    /** What an item runs. */
    public sealed interface Run permits MethodRun, ConsoleRun, ModemRun, NvRun, PropertyRun, FileRun {}

    /** A method of the menu; an argument is a word as `orvalex call` takes it, or the result of an earlier item. */
    public record MethodRun(Method method, List<Argument> arguments) implements Run {}

    /** An argument word, or (from "$ID") the result of the earlier item ID. */
    public record Argument(String word, String resultOf) {}

    /** An orvalex-console command; {@code line}, when not null, picks the first output line that begins with it. */
    public record ConsoleRun(List<String> words, String line) implements Run {}

    /** An AT command through the console; {@code answer}, when not null, is the prefix of the answer line. */
    public record ModemRun(String command, String answer) implements Run {}

    /** An NV item through the console: its text, up to its first NUL byte. */
    public record NvRun(int number, String name) implements Run {}

    /** A system property. */
    public record PropertyRun(String name) implements Run {}

    /** The first line of a file of the handset. */
    public record FileRun(String path) implements Run {}

    /** What an item expects of the measured text. */
    public sealed interface Expect permits Exact, Matching, Range, OneOf {
        boolean accepts(String measured);

        /** The expectation as the results show it. */
        String shown();
    }

    public record Exact(String text) implements Expect {
        @Override
        public boolean accepts(String measured) {
            return text.equals(measured);
        }

        @Override
        public String shown() {
            return Session.quote(text);
        }
    }

    /** The whole measured text matches the pattern. */
    public record Matching(Pattern pattern) implements Expect {
        @Override
        public boolean accepts(String measured) {
            return pattern.matcher(measured).matches();
        }

        @Override
        public String shown() {
            return "pattern " + Session.quote(pattern.pattern());
        }
    }

    /** A number from {@code low} to {@code high}, both included. */
    public record Range(BigDecimal low, BigDecimal high) implements Expect {
        @Override
        public boolean accepts(String measured) {
            BigDecimal value = number(measured);
            return value != null && value.compareTo(low) >= 0 && value.compareTo(high) <= 0;
        }

        @Override
        public String shown() {
            return "range " + low.toPlainString() + ".." + high.toPlainString();
        }

        /** A decimal or 0x-hex number, or null. */
        static BigDecimal number(String text) {
            try {
                if (text.startsWith("0x") || text.startsWith("0X")) {
                    return new BigDecimal(new java.math.BigInteger(text.substring(2), 16));
                }
                return new BigDecimal(text.strip());
            } catch (NumberFormatException e) {
                return null;
            }
        }
    }

    public record OneOf(List<String> texts) implements Expect {
        @Override
        public boolean accepts(String measured) {
            return texts.contains(measured);
        }

        @Override
        public String shown() {
            return "one of " + String.join(", ", texts.stream().map(Session::quote).toList());
        }
    }

    /** A log line the item's run must give, in logcat's tag form ("E/OEMINFO: text"). */
    public record LogExpect(String contains, Pattern pattern) {
        public boolean accepts(List<String> lines) {
            for (String line : lines) {
                if (contains != null ? line.contains(contains) : pattern.matcher(line).matches()) {
                    return true;
                }
            }
            return false;
        }

        public String shown() {
            return contains != null ? "a log line containing " + Session.quote(contains)
                    : "a log line matching " + Session.quote(pattern.pattern());
        }
    }
}
