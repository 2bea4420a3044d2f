// SPDX-License-Identifier: Apache-2.0
package com.android.velmor.orvalex.menu;

import com.android.velmor.orvalex.Orvalex;

import java.io.PrintStream;
import java.lang.reflect.Field;
import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.Callable;
import java.util.function.Supplier;

/**
 * A run of menu calls in one process, numbered from 1 in the order they
 * ran, each printed as `orvalex call` prints it: the result on standard
 * output, then the call's log lines on standard error. A script is checked
 * whole before its first call runs; a later call may use an earlier call's
 * result through "$N" (see {@link CallScript}).
 */
public final class Session {
    /** A call that ran: its number, its method, its value when it returned one, and the text printed for it. */
    public record Earlier(int number, Method method, boolean hasValue, Object value, String shown) {}

    /**
     * One step ready to run: a call with its method, number and arguments,
     * or (method null) the text of a script's "help".
     */
    private record Planned(int number, Method method, List<CallScript.Argument> arguments, Object[] values,
            int line, String help) {
        /** "line 5: " for a call of a script's line, else nothing. */
        String where() {
            return line > 0 ? "line " + line + ": " : "";
        }
    }

    /** What running one call gave, for the menu's own printing. */
    public record Outcome(String result, List<LogCapture.Line> log) {}

    /**
     * Runs the invocation of one call. The interactive shell runs each on a
     * thread of its own, so that Ctrl-C can leave it; the others run it
     * where they are.
     */
    public interface Runner {
        <T> T run(Callable<T> invocation) throws Abandoned;
    }

    /** Raised by a {@link Runner} for a call that was left before it ended. */
    public static final class Abandoned extends Exception {
        private static final long serialVersionUID = 1L;
    }

    /** What an abandoned call shows where its result would be. */
    static final String ABANDONED = "(interrupted)";

    private static final Runner HERE = new Runner() {
        @Override
        public <T> T run(Callable<T> invocation) {
            try {
                return invocation.call();
            } catch (RuntimeException e) {
                throw e;
            } catch (Exception e) {
                throw new IllegalStateException(e);
            }
        }
    };

    /** Raised for a call script with a fault: nothing of it has run. */
    public static final class ScriptError extends IllegalArgumentException {
        private static final long serialVersionUID = 1L;

        ScriptError(String message) {
            super(message);
        }
    }

    private final MenuCatalog catalog;
    private final Supplier<Object> target;
    private final LogCapture capture;
    private final PrintStream out;
    private final PrintStream err;
    private final HandsetModem modem;
    private final List<Earlier> done = new ArrayList<>();
    private Runner runner = HERE;
    private Object instance;
    private Field nv114Field;

    /**
     * @param target makes the object the methods are called on, at the
     *               first call (for the menu class, that loads the library)
     * @param capture the log capture whose lines each call prints, or null
     */
    public Session(MenuCatalog catalog, Supplier<Object> target, LogCapture capture, PrintStream out, PrintStream err) {
        this(catalog, target, capture, out, err, HandsetModem.NONE);
    }

    /** @param modem the handset's modem, made sure of before the first call that talks to it */
    public Session(MenuCatalog catalog, Supplier<Object> target, LogCapture capture, PrintStream out, PrintStream err,
            HandsetModem modem) {
        this.catalog = catalog;
        this.target = target;
        this.capture = capture;
        this.out = out;
        this.err = err;
        this.modem = modem;
    }

    /** Has every later call's invocation run by {@code runner}. */
    public void runCallsWith(Runner runner) {
        this.runner = runner;
    }

    public MenuCatalog catalog() {
        return catalog;
    }

    /** The calls that ran, in order. */
    public List<Earlier> earlier() {
        return List.copyOf(done);
    }

    /** The number the next call will have. */
    public int nextNumber() {
        return done.size() + 1;
    }

    /**
     * Checks the script, then runs its calls in order and prints each.
     * Returns 0 when every call ran, 1 when an earlier result does not fit
     * where it is used (the script stops there).
     *
     * @throws ScriptError for a fault found before anything ran: an unknown
     *     method, a wrong number of arguments, a word that is not a value of
     *     its parameter, a "$N" that names no earlier call or one without a
     *     result of a fitting kind
     */
    public int run(List<CallScript.Call> calls) {
        List<Planned> plan = check(calls);
        // Loops and a small class rather than streams and lambdas: a call's
        // run makes no invokedynamic call site, whose first use costs the
        // JVM more than the call.
        List<Method> methods = new ArrayList<>();
        for (Planned planned : plan) {
            if (planned.method() != null) {
                methods.add(planned.method());
            }
        }
        if (!prepare(methods)) {
            return 1;
        }
        for (Planned planned : plan) {
            if (planned.help() != null) {
                out.print(planned.help());
                out.flush();
                continue;
            }
            String fault = fillResults(planned);
            if (fault != null) {
                out.flush();
                err.println("orvalex: " + planned.where() + "call " + planned.number() + " ("
                        + planned.method().getName() + "): " + fault);
                err.flush();
                return 1;
            }
            Invoked invoked;
            try {
                invoked = runner.run(new Invocation(planned));
            } catch (Abandoned e) {
                done.add(new Earlier(planned.number(), planned.method(), false, null, ABANDONED));
                out.flush();
                err.println("orvalex: " + planned.where() + "call " + planned.number() + " ("
                        + planned.method().getName() + ") interrupted: it ends on its own, its result is dropped");
                err.flush();
                return 1;
            }
            done.add(new Earlier(planned.number(), planned.method(), !invoked.threw(), invoked.value(), invoked.outcome().result()));
            print(planned.method(), invoked.outcome());
        }
        return 0;
    }

    /**
     * Makes sure of the handset's modem when one of {@code methods} talks to
     * it; false, with the reason printed, when it cannot be had.
     */
    public boolean prepare(List<Method> methods) {
        boolean talks = false;
        for (Method method : methods) {
            talks |= MenuCatalog.talksToModem(method);
        }
        if (!talks) {
            return true;
        }
        String fault = modem.serve();
        if (fault == null) {
            return true;
        }
        out.flush();
        err.print("orvalex: the modem simulator did not start:\n" + fault);
        err.flush();
        return false;
    }

    private List<Planned> check(List<CallScript.Call> calls) {
        List<Planned> plan = new ArrayList<>();
        List<Planned> planned = new ArrayList<>();  // the calls of the plan, for "$N"
        for (CallScript.Call call : calls) {
            String where = call.line() > 0 ? "line " + call.line() + ": " : "";
            if (call.help()) {
                try {
                    plan.add(new Planned(0, null, List.of(), null, call.line(), MenuShell.help(catalog, call.words())));
                } catch (IllegalArgumentException e) {
                    throw new ScriptError(where + "help: " + e.getMessage());
                }
                continue;
            }
            int number = nextNumber() + planned.size();
            try {
                Planned one = checkOne(call, number, planned);
                plan.add(one);
                planned.add(one);
            } catch (IllegalArgumentException e) {
                throw new ScriptError(where + "call " + number + " (" + named(call.method()) + "): " + e.getMessage()
                        + gluedCommaHint(call));
            }
        }
        return plan;
    }

    /**
     * For a call that did not check, a hint when one of its words has a ','
     * glued to it ("getPAStatus,"): a ',' separates calls only as a word of
     * its own.
     */
    private static String gluedCommaHint(CallScript.Call call) {
        List<String> words = new ArrayList<>(call.words());
        words.add(call.method());
        for (String word : words) {
            if (word.length() > 1 && !word.equals("$,")
                    && (word.startsWith(CallScript.SEPARATOR) || word.endsWith(CallScript.SEPARATOR))) {
                return " (a ',' between two calls is a word of its own: 'getPAStatus , setPAStatus 1')";
            }
        }
        return "";
    }

    private Planned checkOne(CallScript.Call call, int number, List<Planned> plan) {
        Method method = catalog.method(call.method());
        Class<?>[] types = method.getParameterTypes();
        if (call.words().size() != types.length) {
            throw new IllegalArgumentException(MenuCatalog.signature(method) + " takes " + types.length
                    + " argument(s), not " + call.words().size());
        }
        List<CallScript.Argument> arguments = new ArrayList<>();
        Object[] values = new Object[types.length];
        for (int i = 0; i < types.length; i++) {
            CallScript.Argument argument = CallScript.argument(call.words().get(i));
            if (argument instanceof CallScript.Text text) {
                values[i] = MenuCatalog.convert(types[i], text.text());
            } else if (argument instanceof CallScript.Result result) {
                checkReference(result.call(), number, types[i], plan);
            }
            arguments.add(argument);
        }
        return new Planned(number, method, arguments, values, call.line(), null);
    }

    private void checkReference(int call, int number, Class<?> type, List<Planned> plan) {
        if (call >= number) {
            throw new IllegalArgumentException("$" + call + " is not an earlier call (this is call " + number + ")");
        }
        Earlier earlier = call <= done.size() ? done.get(call - 1) : null;
        Method source = earlier != null ? earlier.method() : plan.get(call - done.size() - 1).method();
        Class<?> kind = source.getReturnType();
        if (kind == void.class) {
            throw new IllegalArgumentException("$" + call + " (" + source.getName() + ") returns nothing");
        }
        if (earlier != null && !earlier.hasValue()) {
            throw new IllegalArgumentException(noResult(call, earlier));
        }
        if (!fits(kind, type)) {
            throw new IllegalArgumentException("$" + call + " (" + source.getName() + ") is a "
                    + kind.getSimpleName() + ", not " + (type == int.class ? "an " : "a ") + type.getSimpleName());
        }
    }

    /**
     * Whether a result of kind {@code kind} may stand for a parameter of
     * {@code type}: any result but a void one, except a boolean for an int,
     * which the menu does not turn into a number. A text for an int is
     * converted when the call runs.
     */
    public static boolean fits(Class<?> kind, Class<?> type) {
        return kind != void.class && !(kind == boolean.class && type == int.class);
    }

    private static String noResult(int call, Earlier earlier) {
        return "$" + call + " (" + earlier.method().getName() + ") has no result: " + earlier.shown();
    }

    /** Puts the results the call uses into its values; the fault when one does not fit, else null. */
    private String fillResults(Planned planned) {
        Class<?>[] types = planned.method().getParameterTypes();
        for (int i = 0; i < types.length; i++) {
            if (planned.arguments().get(i) instanceof CallScript.Result result) {
                Earlier earlier = done.get(result.call() - 1);
                if (!earlier.hasValue()) {
                    return noResult(result.call(), earlier);
                }
                try {
                    planned.values()[i] = resultAs(types[i], earlier.value());
                } catch (IllegalArgumentException e) {
                    return "$" + result.call() + " (" + earlier.method().getName() + "): " + e.getMessage();
                }
            }
        }
        return null;
    }

    /** An earlier result as a value of a parameter: an int as it is, a text converted as an argument word is. */
    private static Object resultAs(Class<?> type, Object value) {
        if (type == int.class && value instanceof Integer) {
            return value;
        }
        if (value == null) {
            return type == int.class ? MenuCatalog.convert(type, "null") : null;
        }
        return MenuCatalog.convert(type, String.valueOf(value));
    }

    /** What {@link #invoke} found, with the value a later "$N" gets. */
    private record Invoked(Outcome outcome, Object value, boolean threw) {}

    /** Runs one method and collects its log lines; no printing. */
    public Outcome call(Method method, Object[] values) {
        return invoke(method, values).outcome();
    }

    /**
     * Whether an earlier call's result can stand for a parameter of
     * {@code type} now: it has a value of a fitting kind that converts (a
     * text for an int only when it is a number).
     */
    public static boolean usableAs(Earlier earlier, Class<?> type) {
        if (!earlier.hasValue() || !fits(earlier.method().getReturnType(), type)) {
            return false;
        }
        try {
            resultAs(type, earlier.value());
            return true;
        } catch (IllegalArgumentException e) {
            return false;
        }
    }

    /** What {@link #callKeepingValue} gives: the outcome, and the value the method returned (null for none). */
    public record Valued(Outcome outcome, Object value, boolean threw) {}

    /** Runs one method as {@link #call} does, keeping the value it returned. */
    public Valued callKeepingValue(Method method, Object[] values) {
        Invoked invoked = invoke(method, values);
        return new Valued(invoked.outcome(), invoked.value(), invoked.threw());
    }

    /** One planned call's invocation, for the runner. */
    private final class Invocation implements Callable<Invoked> {
        private final Planned planned;

        Invocation(Planned planned) {
            this.planned = planned;
        }

        @Override
        public Invoked call() {
            return invoke(planned.method(), planned.values());
        }
    }

    private Invoked invoke(Method method, Object[] values) {
        long mark = capture == null ? 0 : capture.nextMark();
        try {
            if (instance == null) {
                instance = target.get();
            }
            Object value = callOnInstance(method, values);
            String result = method.getReturnType() == void.class ? "(void)" : format(value);
            return new Invoked(new Outcome(result, logSince(mark)), value, false);
        } catch (InvocationTargetException e) {
            return new Invoked(new Outcome("threw " + e.getCause(), logSince(mark)), null, true);
        } catch (IllegalAccessException e) {
            throw new IllegalStateException(e);
        }
    }

    /**
     * A native of the menu class is called directly (MenuCalls): reflection
     * would cost a call more than many a method's own work, and make an
     * accessor class per method at its 16th call. Any other object's
     * methods (a stand-in of the tests) are called by reflection.
     */
    private Object callOnInstance(Method method, Object[] values)
            throws InvocationTargetException, IllegalAccessException {
        if (instance instanceof Orvalex menu && method.getDeclaringClass() == Orvalex.class) {
            try {
                return MenuCalls.call(menu, method.getName(), values);
            } catch (Throwable e) {
                // What the method threw, as reflection would hand it on.
                throw new InvocationTargetException(e);
            }
        }
        return method.invoke(instance, values);
    }

    private List<LogCapture.Line> logSince(long mark) {
        return capture == null ? List.of() : capture.since(mark);
    }

    private void print(Method method, Outcome outcome) {
        out.println(outcome.result());
        out.flush();
        for (LogCapture.Line line : outcome.log()) {
            err.println(line.shown());
        }
        err.flush();
        if ("readNv114".equals(method.getName())) {
            out.println("m_nv114 = " + quote(nv114()));
            out.flush();
        }
    }

    /** The menu class's m_nv114, which readNv114 publishes; looked up at the first such call. */
    private String nv114() {
        try {
            if (nv114Field == null) {
                nv114Field = instance.getClass().getField("m_nv114");
            }
            return (String) nv114Field.get(null);
        } catch (ReflectiveOperationException e) {
            throw new IllegalStateException("the menu class has no m_nv114", e);
        }
    }

    static String format(Object value) {
        return value instanceof String text ? quote(text) : String.valueOf(value);
    }

    /**
     * A text as every tool shows it to a person: in double quotes, with a
     * quote as \", a backslash as \\, LF, CR and TAB as \n \r \t and every
     * other control character as \xHH, as the escaped-text form writes
     * them. A result is characters, not bytes: a printable character beyond
     * ASCII stands as it is.
     */
    public static String quote(String text) {
        if (text == null) {
            return "null";
        }
        return escape(new StringBuilder(text.length() + 2).append('"'), text, true).append('"').toString();
    }

    /**
     * A user's word in a message: in single quotes, escaped as {@link
     * #quote} escapes a text (a quote of its own kept), so that no control
     * character reaches the terminal as it stands.
     */
    static String word(String text) {
        return escape(new StringBuilder(text.length() + 2).append('\''), text, false).append('\'').toString();
    }

    /** A name the user typed, escaped as {@link #word} escapes it, without quotes. */
    public static String named(String text) {
        return escape(new StringBuilder(text.length()), text, false).toString();
    }

    /** Whether {@link #escape} shows {@code c} as it is. */
    private static boolean shownAsItStands(char c, boolean inDoubleQuotes) {
        return c >= 0x20 && c != '\\' && (c != '"' || !inDoubleQuotes) && (c < 0x7f || c > 0x9f);
    }

    private static StringBuilder escape(StringBuilder shown, String text, boolean inDoubleQuotes) {
        int first = 0;
        while (first < text.length() && shownAsItStands(text.charAt(first), inDoubleQuotes)) {
            first++;
        }
        shown.append(text, 0, first);  // most texts have no escape: copied whole
        for (int i = first; i < text.length(); i++) {
            char c = text.charAt(i);
            switch (c) {
                case '"' -> shown.append(inDoubleQuotes ? "\\\"" : "\"");
                case '\\' -> shown.append("\\\\");
                case '\n' -> shown.append("\\n");
                case '\r' -> shown.append("\\r");
                case '\t' -> shown.append("\\t");
                default -> {
                    if (c < 0x20 || (c >= 0x7f && c <= 0x9f)) {
                        shown.append(String.format("\\x%02x", (int) c));
                    } else {
                        shown.append(c);
                    }
                }
            }
        }
        return shown;
    }
}
