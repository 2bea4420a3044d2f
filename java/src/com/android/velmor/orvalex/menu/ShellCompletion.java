// SPDX-License-Identifier: Apache-2.0
package com.android.velmor.orvalex.menu;

import java.lang.reflect.Method;
import java.util.ArrayList;
import java.util.List;

/**
 * What the shell offers on TAB, worked out from the words before the cursor:
 * the commands and the method names, each method described by its
 * parameters, at the start of a call; method names after "help"; and at an
 * argument, the earlier results that fit the parameter there (a text for an
 * int only when it is a number), under a heading naming the parameter.
 */
public final class ShellCompletion {
    /** The shell's own commands, which no menu method shares a name with. */
    public static final List<String> COMMANDS = List.of("help", "exit");

    /** One thing to offer: the text to insert, what it is, and the heading it is listed under. */
    public record Suggestion(String value, String description, String heading) {}

    private ShellCompletion() {}

    /**
     * @param before the complete words before the one being typed
     * @param typed what is typed of the current word (only words that begin with it are offered)
     * @param earlier the session's calls so far
     */
    public static List<Suggestion> suggest(MenuCatalog catalog, List<String> before, String typed,
                                           List<Session.Earlier> earlier) {
        List<String> call = before.subList(before.lastIndexOf(CallScript.SEPARATOR) + 1, before.size());
        List<Suggestion> suggestions = new ArrayList<>();
        boolean lineStart = call.size() == before.size();
        if (call.isEmpty()) {
            if (lineStart) {
                for (String command : COMMANDS) {
                    if (command.startsWith(typed)) {
                        suggestions.add(new Suggestion(command, command.equals("help")
                                ? "the methods, or one method's parameters" : "end the session", "commands"));
                    }
                }
            }
            addMethods(catalog, typed, suggestions);
        } else if (lineStart && call.size() == 1 && call.get(0).equals("help")) {
            addMethods(catalog, typed, suggestions);
        } else if (catalog.has(call.get(0))) {
            Method method = catalog.method(call.get(0));
            int position = call.size() - 1;
            if (position < method.getParameterCount()) {
                addResults(method, position, typed, earlier, suggestions);
            }
        }
        return suggestions;
    }

    private static void addMethods(MenuCatalog catalog, String typed, List<Suggestion> suggestions) {
        for (String name : catalog.namesStartingWith(typed)) {
            suggestions.add(new Suggestion(name, description(catalog.method(name)), "methods"));
        }
    }

    /** "(int mode) boolean": the parameters, then what the method returns. */
    public static String description(Method method) {
        return "(" + MenuCatalog.parameters(method) + ") " + method.getReturnType().getSimpleName();
    }

    private static void addResults(Method method, int position, String typed, List<Session.Earlier> earlier,
                                   List<Suggestion> suggestions) {
        Class<?> type = method.getParameterTypes()[position];
        String heading = method.getName() + " argument " + (position + 1) + " of " + method.getParameterCount()
                + ": " + MenuCatalog.parameter(method, position);
        for (Session.Earlier call : earlier) {
            String value = "$" + call.number();
            if (Session.usableAs(call, type) && value.startsWith(typed)) {
                suggestions.add(new Suggestion(value, call.method().getName() + " gave " + call.shown(), heading));
            }
        }
    }
}
