package com.android.velmor.orvalex;

import static org.junit.jupiter.api.Assertions.assertEquals;

import com.android.velmor.orvalex.menu.LogCapture;
import com.android.velmor.orvalex.testing.Handset;
import com.android.velmor.orvalex.testing.MenuMethods;
import com.android.velmor.orvalex.testing.ModemChannel;
import com.android.velmor.orvalex.testing.ModemHandset;
import com.android.velmor.orvalex.testing.Observed;

import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.function.Supplier;
import java.util.stream.Stream;
import org.junit.jupiter.api.DynamicTest;
import org.junit.jupiter.api.TestFactory;

/**
 * Every bound method of the menu called as a hostile caller would: null,
 * empty, 1 MiB and binary texts, unpaired surrogates, line ends, extreme and
 * negative numbers, null and oversize arrays, on the default handset with
 * its modem and on an empty device root. No call may throw, leave a
 * descriptor open or write a log entry longer than the platform's logger
 * keeps; the test run fails on any JNI warning. The methods come from
 * {@link MenuMethods#IMPLEMENTED}, so every method bound later is swept too.
 */
class HostileArgumentsTest {
    private static final Orvalex MENU = new Orvalex();
    private static final int MEBIBYTE = 1 << 20;
    /** The platform's logger keeps at most this many bytes of an entry (priority, tag and message with NULs). */
    private static final int LOG_ENTRY_MAX = 4068;

    private static final List<Object> INTS = List.of(0, 1, -1, 3, 28, 29, 255, 65536,
            Integer.MIN_VALUE, Integer.MIN_VALUE + 1, Integer.MAX_VALUE);

    private static final List<Object> STRINGS = Arrays.asList(null, "", "0",
            "A".repeat(MEBIBYTE), "9".repeat(MEBIBYTE), everyLatin1Character(), "\0", "a\0b",
            "\uD800", "a\uDC00b", "\uDBFF\uDFFF\uD83D", "%s%s%s%n%x", "1\r\nAT+CFUN=0\r\n");

    private static final List<Object> ARRAYS = Arrays.asList(null, new byte[0], new byte[MEBIBYTE],
            filled(16, (byte) 0xff), filled(3, (byte) 0));

    private static String everyLatin1Character() {
        StringBuilder text = new StringBuilder();
        for (char c = 0; c < 256; c++) {
            text.append(c);
        }
        return text.toString();
    }

    private static byte[] filled(int length, byte value) {
        byte[] bytes = new byte[length];
        Arrays.fill(bytes, value);
        return bytes;
    }

    private static List<Object> hostileValues(Class<?> type) {
        if (type == int.class) {
            return INTS;
        }
        if (type == String.class) {
            return STRINGS;
        }
        if (type == byte[].class) {
            return ARRAYS;
        }
        throw new IllegalArgumentException("no hostile values for " + type.getName());
    }

    /**
     * The argument lists for a method: each parameter through all its
     * hostile values with the others at their defaults, then every parameter
     * hostile at once, the k-th value of each list together.
     */
    static List<Object[]> argumentLists(Method method) {
        Class<?>[] types = method.getParameterTypes();
        Object[] defaults = MenuMethods.defaultArguments(method);
        List<Object[]> lists = new ArrayList<>();
        lists.add(defaults);
        for (int i = 0; i < types.length; i++) {
            for (Object value : hostileValues(types[i])) {
                Object[] arguments = defaults.clone();
                arguments[i] = value;
                lists.add(arguments);
            }
        }
        if (types.length > 1) {
            int longest = Arrays.stream(types).mapToInt(type -> hostileValues(type).size()).max().orElse(0);
            for (int k = 0; k < longest; k++) {
                Object[] arguments = new Object[types.length];
                for (int i = 0; i < types.length; i++) {
                    List<Object> values = hostileValues(types[i]);
                    arguments[i] = values.get(k % values.size());
                }
                lists.add(arguments);
            }
        }
        return lists;
    }

    private static String shown(Object[] arguments) {
        return Arrays.stream(arguments).map(argument -> {
            if (argument instanceof String text) {
                return text.length() > 40 ? "String of " + text.length() : LogCapture.escape(text);
            }
            if (argument instanceof byte[] bytes) {
                return "byte[" + bytes.length + "]";
            }
            return String.valueOf(argument);
        }).toList().toString();
    }

    private static List<Method> boundMethods() {
        return MenuMethods.natives().stream().filter(m -> MenuMethods.IMPLEMENTED.contains(m.getName())).toList();
    }

    /** Calls `method` with every argument list and lists what went wrong. */
    private static List<String> sweep(Method method) {
        List<String> faults = new ArrayList<>();
        for (Object[] arguments : argumentLists(method)) {
            String call = method.getName() + shown(arguments);
            Supplier<Throwable> invoke = () -> {
                try {
                    method.invoke(MENU, arguments);
                    return null;
                } catch (InvocationTargetException e) {
                    return e.getCause();
                } catch (IllegalAccessException e) {
                    return e;
                }
            };
            Observed<Throwable> observed = Observed.call(invoke);
            if (observed.result() != null) {
                faults.add(call + " threw " + observed.result());
            }
            if (!observed.leakedDescriptors().isEmpty()) {
                faults.add(call + " left open " + observed.leakedDescriptors());
            }
            for (LogCapture.Line line : observed.log()) {
                int entry = 1 + line.tag().length() + 1 + line.message().length() + 1;
                if (entry > LOG_ENTRY_MAX) {
                    faults.add(call + " logged an entry of " + entry + " bytes");
                }
            }
        }
        return faults;
    }

    /** Each method on a fresh default handset whose modem a simulator serves, the channel open. */
    @TestFactory
    Stream<DynamicTest> onTheDefaultHandsetWithItsModem() {
        return boundMethods().stream().map(method -> DynamicTest.dynamicTest(method.getName(), () -> {
            try (ModemHandset phone = ModemHandset.open()) {
                assertEquals(List.of(), sweep(method));
            }
        }));
    }

    /** Each method on an empty device root: no device, no modem, no channel. */
    @TestFactory
    Stream<DynamicTest> onAnEmptyDeviceRoot() {
        return boundMethods().stream().map(method -> DynamicTest.dynamicTest(method.getName(), () -> {
            ModemChannel.close();
            Handset.empty();
            assertEquals(List.of(), sweep(method));
        }));
    }
}
