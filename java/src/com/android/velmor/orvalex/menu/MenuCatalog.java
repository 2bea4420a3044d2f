// SPDX-License-Identifier: Apache-2.0
package com.android.velmor.orvalex.menu;

import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.lang.reflect.Parameter;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.Collection;
import java.util.Comparator;
import java.util.HashMap;
import java.util.List;
import java.util.Locale;
import java.util.Map;
import java.util.Set;
import java.util.TreeMap;
import java.util.regex.Pattern;

/**
 * The methods the command-line menu can call, looked up once by name, with
 * their parameters as the menu shows them and the conversion of argument
 * words to parameter values. Reflection runs only here, when the catalog is
 * made; a call finds its method in the map.
 */
public final class MenuCatalog {
    /**
     * Names in the order a reader looks for them: alphabetical, case aside.
     * A class of its own, not a lambda: a call's start makes no call site.
     */
    private static final class NameOrder implements Comparator<String> {
        @Override
        public int compare(String a, String b) {
            int caseAside = a.toLowerCase(Locale.ROOT).compareTo(b.toLowerCase(Locale.ROOT));
            return caseAside != 0 ? caseAside : a.compareTo(b);
        }
    }

    /** The argument forms that need a pattern, compiled when the first such argument comes. */
    private static final class HexForms {
        /** One to eight hex digits: any 32-bit pattern, no sign. */
        static final Pattern INT = Pattern.compile("[0-9a-fA-F]{1,8}");

        static final Pattern BYTE = Pattern.compile("[0-9a-fA-F]{2}");
    }

    /**
     * The menu methods that send AT commands to the modem: a run starts the
     * handset's modem simulator only for a call of one of these. The method
     * sweep of the library's JVM tests checks this list against the
     * commands each method sends.
     */
    public static final Set<String> MODEM_METHODS = Set.of(
            "getSHVersion", "serviceDomainSetting", "serviceDomainGetting", "getSimLockStatus", "getCardMode",
            "setCardMode", "setModemlogcatMode", "getNetworkStatus", "setPAStatus", "getPAStatus");

    private final Map<String, Method> methods = new TreeMap<>(new NameOrder());
    /** The same methods by name, for a call's look-up: no name is compared case aside. */
    private final Map<String, Method> byName = new HashMap<>();

    /** A catalog of the given methods; a name given twice is an error. */
    public MenuCatalog(Collection<Method> methods) {
        for (Method method : methods) {
            if (this.methods.put(method.getName(), method) != null) {
                throw new IllegalArgumentException("two menu methods named " + method.getName());
            }
            byName.put(method.getName(), method);
        }
    }

    /** The native methods that {@code menuClass} declares. */
    public static MenuCatalog ofNatives(Class<?> menuClass) {
        List<Method> natives = new ArrayList<>();
        for (Method method : menuClass.getDeclaredMethods()) {
            if (Modifier.isNative(method.getModifiers())) {
                natives.add(method);
            }
        }
        return new MenuCatalog(natives);
    }

    /** The method of that name. */
    public Method method(String name) {
        Method method = byName.get(name);
        if (method == null) {
            throw new IllegalArgumentException("no menu method " + Session.word(name) + " (see: orvalex list)");
        }
        return method;
    }

    /** Whether a call of {@code method} talks to the modem. */
    public static boolean talksToModem(Method method) {
        return MODEM_METHODS.contains(method.getName());
    }

    public boolean has(String name) {
        return byName.containsKey(name);
    }

    /** Every method, in name order. */
    public Collection<Method> methods() {
        return methods.values();
    }

    /** The names that begin with {@code prefix}, in name order. */
    public List<String> namesStartingWith(String prefix) {
        return methods.keySet().stream().filter(name -> name.startsWith(prefix)).toList();
    }

    /** "boolean setPAStatus(int mode)". */
    public static String signature(Method method) {
        return method.getReturnType().getSimpleName() + " " + method.getName() + "(" + parameters(method) + ")";
    }

    /** "int handles, int light": the types, and the names when the class was compiled with them. */
    public static String parameters(Method method) {
        List<String> words = new ArrayList<>();
        for (int i = 0; i < method.getParameterCount(); i++) {
            words.add(parameter(method, i));
        }
        return String.join(", ", words);
    }

    /** "int light": one parameter's type, and its name when the class was compiled with names. */
    public static String parameter(Method method, int position) {
        Parameter parameter = method.getParameters()[position];
        String type = parameter.getType().getSimpleName();
        return parameter.isNamePresent() ? type + " " + parameter.getName() : type;
    }

    /**
     * The value of one argument word for a parameter of {@code type}: an int
     * in decimal or 0x hex (the hex form may set the sign bit, as 0xff0000ff);
     * a String as it stands, "null" for null; a byte[] as the UTF-8 bytes of
     * the text, "hex:00ff.." for any bytes, "null" for null.
     */
    public static Object convert(Class<?> type, String text) {
        if (type == int.class) {
            try {
                if (text.startsWith("0x") || text.startsWith("0X")) {
                    String digits = text.substring(2);
                    if (!HexForms.INT.matcher(digits).matches()) {
                        throw new NumberFormatException();
                    }
                    return (int) Long.parseLong(digits, 16);
                }
                if (!isDecimal(text)) {
                    throw new NumberFormatException();
                }
                return Integer.parseInt(text);
            } catch (NumberFormatException e) {
                throw new IllegalArgumentException(Session.word(text) + " is not an int");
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
                return hexBytes(text.substring(4));
            }
            return text.getBytes(StandardCharsets.UTF_8);
        }
        throw new IllegalArgumentException("unsupported parameter type " + type.getSimpleName());
    }

    /**
     * Whether {@code text} is a sign and ASCII digits: Integer.parseInt also
     * takes the digits of every other script ("\u0663" is 3), which no
     * argument of the menu means.
     */
    private static boolean isDecimal(String text) {
        int first = !text.isEmpty() && (text.charAt(0) == '-' || text.charAt(0) == '+') ? 1 : 0;
        if (first == text.length()) {
            return false;
        }
        for (int i = first; i < text.length(); i++) {
            if (text.charAt(i) < '0' || text.charAt(i) > '9') {
                return false;
            }
        }
        return true;
    }

    private static byte[] hexBytes(String hex) {
        if (hex.length() % 2 != 0) {
            throw new IllegalArgumentException("hex bytes come in pairs of digits");
        }
        byte[] bytes = new byte[hex.length() / 2];
        for (int i = 0; i < bytes.length; i++) {
            String pair = hex.substring(2 * i, 2 * i + 2);
            if (!HexForms.BYTE.matcher(pair).matches()) {
                throw new IllegalArgumentException(Session.word(pair) + " is not a hex byte");
            }
            bytes[i] = (byte) Integer.parseInt(pair, 16);
        }
        return bytes;
    }
}
