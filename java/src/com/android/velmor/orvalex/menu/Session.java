package com.android.velmor.orvalex.menu;

import java.io.PrintStream;
import java.lang.reflect.Field;
import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.util.ArrayList;
import java.util.List;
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

    /** One call ready to run: its method, its number and its arguments. */
    private record Planned(int number, Method method, List<CallScript.Argument> arguments, Object[] values) {}

    /** What running one call gave, for the menu's own printing. */
    public record Outcome(String result, List<LogCapture.Line> log) {}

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
    private final List<Earlier> done = new ArrayList<>();
    private Object instance;
    private Field nv114Field;

    /**
     * @param target makes the object the methods are called on, at the
     *               first call (for the menu class, that loads the library)
     * @param capture the log capture whose lines each call prints, or null
     */
    public Session(MenuCatalog catalog, Supplier<Object> target, LogCapture capture, PrintStream out, PrintStream err) {
        this.catalog = catalog;
        this.target = target;
        this.capture = capture;
        this.out = out;
        this.err = err;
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
        for (Planned planned : plan) {
            String fault = fillResults(planned);
            if (fault != null) {
                out.flush();
                err.println("orvalex: call " + planned.number() + " (" + planned.method().getName() + "): " + fault);
                err.flush();
                return 1;
            }
            Invoked invoked = invoke(planned.method(), planned.values());
            done.add(new Earlier(planned.number(), planned.method(), !invoked.threw(), invoked.value(), invoked.outcome().result()));
            print(planned.method(), invoked.outcome());
        }
        return 0;
    }

    private List<Planned> check(List<CallScript.Call> calls) {
        List<Planned> plan = new ArrayList<>();
        for (CallScript.Call call : calls) {
            int number = nextNumber() + plan.size();
            try {
                plan.add(checkOne(call, number, plan));
            } catch (IllegalArgumentException e) {
                throw new ScriptError("call " + number + " (" + call.method() + "): " + e.getMessage());
            }
        }
        return plan;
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
        return new Planned(number, method, arguments, values);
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

    /** What {@link #callKeepingValue} gives: the outcome, and the value the method returned (null for none). */
    public record Valued(Outcome outcome, Object value, boolean threw) {}

    /** Runs one method as {@link #call} does, keeping the value it returned. */
    public Valued callKeepingValue(Method method, Object[] values) {
        Invoked invoked = invoke(method, values);
        return new Valued(invoked.outcome(), invoked.value(), invoked.threw());
    }

    private Invoked invoke(Method method, Object[] values) {
        long mark = capture == null ? 0 : capture.mark();
        try {
            if (instance == null) {
                instance = target.get();
            }
            Object value = method.invoke(instance, values);
            String result = method.getReturnType() == void.class ? "(void)" : format(value);
            return new Invoked(new Outcome(result, logSince(mark)), value, false);
        } catch (InvocationTargetException e) {
            return new Invoked(new Outcome("threw " + e.getCause(), logSince(mark)), null, true);
        } catch (IllegalAccessException e) {
            throw new IllegalStateException(e);
        }
    }

    private List<LogCapture.Line> logSince(long mark) {
        return capture == null ? List.of() : capture.since(mark);
    }

    private void print(Method method, Outcome outcome) {
        out.println(outcome.result());
        out.flush();
        for (LogCapture.Line line : outcome.log()) {
            err.println("log: " + line);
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

    static String quote(String text) {
        return text == null ? "null" : "\"" + LogCapture.escape(text) + "\"";
    }
}
