package com.android.velmor.orvalex.menu;

import com.android.velmor.orvalex.Orvalex;

import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.List;

/**
 * Command-line menu: runs the library's methods in this JVM against the
 * device root the launcher set (ORVALEX_DEVICE_ROOT).
 *
 * <pre>
 *   call METHOD ARGS...   run one method and print its result
 *   report                run every read-only method the library implements
 *   list                  list the menu's methods with their parameters
 * </pre>
 */
public final class OrvalexMenu {
    /** A read-only query of the report, with its arguments. */
    private record Query(String method, Object... args) {}

    private static final List<Query> REPORT = List.of(
            new Query("getSHVersion", 0), new Query("getSHVersion", 1),
            new Query("getSHVersion", 2), new Query("getSHVersion", 3),
            new Query("getSHVersion", 4), new Query("getSHVersion", 5),
            new Query("getSHVersion", 6), new Query("getSHVersion", 7),
            new Query("readBoardID"), new Query("readHWBoardID"), new Query("readFlashID"),
            new Query("readNv114"), new Query("get_sninfo"), new Query("getBoardInfo"),
            new Query("getUSBMode"), new Query("logSwitchQuery"),
            new Query("get_oeminfo", 1), new Query("get_oeminfo", 2), new Query("get_oeminfo", 3),
            new Query("getPAStatus"), new Query("getSimLockStatus"), new Query("getNetworkStatus"),
            new Query("getCardMode"), new Query("serviceDomainGetting"), new Query("getATLockStatus"),
            new Query("getTouchScreenTypeInfo"), new Query("getTouchScreenID"),
            new Query("getTouchScreenVersion"), new Query("getGsensorInfo"), new Query("getCompassInfo"),
            new Query("readLCDID"), new Query("getCamSensorInfo", 0), new Query("getCamSensorInfo", 1),
            new Query("get_simoffline"), new Query("innerSdCardOnly", "/mnt/sdcard2"),
            new Query("readMemType"), new Query("getQfuseStatus"), new Query("InitNVBkInfo"),
            new Query("diagLockStateQuery"), new Query("getWakeFlag"), new Query("getChargingFlag"));

    private OrvalexMenu() {}

    public static void main(String[] args) {
        if (args.length == 0) {
            usage();
            System.exit(2);
        }
        try {
            switch (args[0]) {
                case "call" -> System.exit(call(args));
                case "report" -> System.exit(report());
                case "list" -> list();
                case "help", "--help", "-h" -> usage();
                default -> {
                    System.err.println("orvalex: unknown command '" + args[0] + "'");
                    usage();
                    System.exit(2);
                }
            }
        } catch (IllegalArgumentException e) {
            System.err.println("orvalex: " + e.getMessage());
            System.exit(2);
        }
    }

    private static void usage() {
        System.err.println("""
                usage: orvalex [--root DIR] call METHOD ARGS...
                       orvalex [--root DIR] report
                       orvalex list
                  int arguments are decimal or 0x-hex; a String argument is taken as it
                  stands, 'null' passes null; a byte[] argument is text, or hex:0011ff.""");
    }

    private static int call(String[] args) {
        if (args.length < 2) {
            throw new IllegalArgumentException("call needs a method name");
        }
        Method method = find(args[1]);
        Class<?>[] types = method.getParameterTypes();
        if (args.length - 2 != types.length) {
            throw new IllegalArgumentException(signature(method) + " takes " + types.length + " argument(s)");
        }
        Object[] values = new Object[types.length];
        for (int i = 0; i < types.length; i++) {
            values[i] = convert(types[i], args[i + 2]);
        }
        Outcome outcome = run(method, values);
        System.out.println(outcome.result);
        for (LogCapture.Line line : outcome.log) {
            System.err.println("log: " + line);
        }
        if ("readNv114".equals(method.getName()) && outcome.bound) {
            System.out.println("m_nv114 = " + quote(Orvalex.m_nv114));
        }
        return outcome.bound ? 0 : 1;
    }

    private static int report() {
        List<String[]> rows = new ArrayList<>();
        for (Query query : REPORT) {
            Method method = find(query.method());
            Outcome outcome = run(method, query.args());
            if (!outcome.bound) {
                continue;
            }
            String result = outcome.result;
            if ("readNv114".equals(query.method())) {
                result += "  m_nv114=" + quote(Orvalex.m_nv114);
            }
            String name = query.method() + "(" + joinArgs(query.args()) + ")";
            List<String> log = outcome.log.stream().map(LogCapture.Line::toString).toList();
            rows.add(new String[] {name, result, log.isEmpty() ? "" : log.get(0)});
            for (int i = 1; i < log.size(); i++) {
                rows.add(new String[] {"", "", log.get(i)});
            }
        }
        int nameWidth = "METHOD".length();
        int resultWidth = "RESULT".length();
        for (String[] row : rows) {
            nameWidth = Math.max(nameWidth, row[0].length());
            resultWidth = Math.max(resultWidth, Math.min(row[1].length(), 48));
        }
        String format = "%-" + nameWidth + "s  %-" + resultWidth + "s  %s%n";
        System.out.printf(format, "METHOD", "RESULT", "LOG (priority tag message)");
        for (String[] row : rows) {
            System.out.printf(format, (Object[]) row);
        }
        return 0;
    }

    private static void list() {
        for (Method method : Orvalex.class.getDeclaredMethods()) {
            if (Modifier.isNative(method.getModifiers())) {
                System.out.println(signature(method));
            }
        }
    }

    private record Outcome(boolean bound, String result, List<LogCapture.Line> log) {}

    private static Orvalex menu;

    private static Outcome run(Method method, Object[] args) {
        LogCapture capture = LogCapture.fromEnvironment();
        long mark = capture == null ? 0 : capture.mark();
        try {
            if (menu == null) {
                menu = new Orvalex();
            }
            Object value = method.invoke(menu, args);
            String result = method.getReturnType() == void.class ? "(void)" : format(value);
            return new Outcome(true, result, capture == null ? List.of() : capture.since(mark));
        } catch (InvocationTargetException e) {
            if (e.getCause() instanceof UnsatisfiedLinkError) {
                return new Outcome(false, "not implemented by this library", List.of());
            }
            return new Outcome(true, "threw " + e.getCause(), capture == null ? List.of() : capture.since(mark));
        } catch (IllegalAccessException e) {
            throw new IllegalStateException(e);
        }
    }

    private static Method find(String name) {
        for (Method method : Orvalex.class.getDeclaredMethods()) {
            if (method.getName().equals(name) && Modifier.isNative(method.getModifiers())) {
                return method;
            }
        }
        throw new IllegalArgumentException("no menu method '" + name + "' (see: orvalex list)");
    }

    private static Object convert(Class<?> type, String text) {
        if (type == int.class) {
            try {
                return text.startsWith("0x") || text.startsWith("0X")
                        ? (int) Long.parseLong(text.substring(2), 16) : Integer.parseInt(text);
            } catch (NumberFormatException e) {
                throw new IllegalArgumentException("'" + text + "' is not an int");
            }
        }
        if (type == String.class) {
            return "null".equals(text) ? null : text;
        }
        if (type == byte[].class) {
            if ("null".equals(text)) {
                return null;
            }
            if (text.startsWith("hex:")) {
                String hex = text.substring(4);
                if (hex.length() % 2 != 0) {
                    throw new IllegalArgumentException("hex bytes come in pairs of digits");
                }
                byte[] bytes = new byte[hex.length() / 2];
                for (int i = 0; i < bytes.length; i++) {
                    bytes[i] = (byte) Integer.parseInt(hex.substring(2 * i, 2 * i + 2), 16);
                }
                return bytes;
            }
            return text.getBytes(StandardCharsets.UTF_8);
        }
        throw new IllegalArgumentException("unsupported parameter type " + type.getSimpleName());
    }

    private static String format(Object value) {
        return value instanceof String text ? quote(text) : String.valueOf(value);
    }

    private static String quote(String text) {
        return text == null ? "null" : "\"" + LogCapture.escape(text) + "\"";
    }

    private static String joinArgs(Object[] args) {
        List<String> parts = new ArrayList<>();
        for (Object arg : args) {
            parts.add(arg instanceof String text ? quote(text) : String.valueOf(arg));
        }
        return String.join(", ", parts);
    }

    private static String signature(Method method) {
        List<String> types = new ArrayList<>();
        for (Class<?> type : method.getParameterTypes()) {
            types.add(type.getSimpleName());
        }
        return method.getReturnType().getSimpleName() + " " + method.getName() + "(" + String.join(", ", types) + ")";
    }
}
