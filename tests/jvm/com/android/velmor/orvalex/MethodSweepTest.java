// SPDX-License-Identifier: Apache-2.0
package com.android.velmor.orvalex;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assertions.fail;

import com.android.velmor.orvalex.menu.LogCapture;
import com.android.velmor.orvalex.menu.MenuCatalog;
import com.android.velmor.orvalex.testing.Handset;
import com.android.velmor.orvalex.testing.MenuMethods;
import com.android.velmor.orvalex.testing.ModemChannel;
import com.android.velmor.orvalex.testing.ModemHandset;
import com.android.velmor.orvalex.testing.ModemHandsets;
import com.android.velmor.orvalex.testing.ModemSimulator;
import com.android.velmor.orvalex.testing.Observed;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.UncheckedIOException;
import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.HashMap;
import java.util.HashSet;
import java.util.LinkedHashSet;
import java.util.List;
import java.util.Map;
import java.util.Objects;
import java.util.Set;
import java.util.TreeMap;
import java.util.TreeSet;
import java.util.function.Predicate;
import java.util.stream.Stream;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.RegisterExtension;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * Every native of the menu, called with good and hostile arguments (null,
 * empty and 1 MiB texts, unpaired surrogates, texts with NUL, negative and
 * extreme numbers, forged light handles, empty and oversize arrays), on the
 * default handset with its modem and on an empty device root. Each call must
 * return (a crash or a JNI warning ends the run), leave no descriptor open,
 * log only bounded lines that hold no password, write only the files and
 * send only the AT commands its method does for those arguments, and give
 * the result that its method has for them on that handset.
 */
class MethodSweepTest {
    private static final Orvalex MENU = new Orvalex();

    /** The two handsets each method is swept on. */
    enum Device { COMPLETE, EMPTY }

    // What the host log keeps of one message (docs/handset-formats.md, "Log capture").
    private static final int LOG_MESSAGE_MAX = 4058;
    /** The default handset's AT-lock password, which its default password setting holds. */
    private static final String PASSWORD = defaultPasswordSetting();
    private static final int MIB = 1 << 20;
    private static final String MIB_TEXT = "7".repeat(MIB);

    private static final List<Integer> HOSTILE_INTS = List.of(Integer.MIN_VALUE, -1, 0, 1, Integer.MAX_VALUE);
    private static final List<String> HOSTILE_TEXTS = Arrays.asList(
            null, "", MIB_TEXT, "\uD800", "a\uDC00\uD800b", "a\u0000b", "\u00E9\u20AC",
            "%s%s%n%x", "1\r\nAT+CFUN=0\r\n", everyLatin1Character());
    private static final List<byte[]> HOSTILE_ARRAYS = Arrays.asList(
            null, new byte[0], new byte[17], new byte[18], new byte[MIB], bytes(PASSWORD + "\0xyz"),
            bytes(PASSWORD + "x"), bytes(PASSWORD + "\0"), bytes(PASSWORD.substring(1)), bytes("\u00ff\u00fe"));

    /** The light folders of the menu's lights 0 to 5; the default handset has no keyboard light. */
    private static final List<String> LIGHTS = List.of("lcd-backlight", "keyboard-backlight", "button-backlight",
            "battery", "notifications", "attention");
    private static final Set<Integer> DEFAULT_HANDSET_LIGHTS = Set.of(0, 2, 3, 4, 5);

    /** The transmitter test's channel and DAC commands of modes 1 to 8. */
    private static final List<String> PA_CHANNELS = List.of("AT^FCHAN=0,0,9750", "AT^FCHAN=3,6,62",
            "AT^FCHAN=3,2,699", "AT^FCHAN=0,1,9400", "AT^FCHAN=0,3,1412", "AT^FCHAN=0,7,4182", "AT^FCHAN=0,6,2788",
            "AT^FCHAN=0,3,8837");
    private static final List<String> PA_LEVELS = List.of("AT^FDAC=24", "AT^FDAC=33", "AT^FDAC=30", "AT^FDAC=26",
            "AT^FDAC=26", "AT^FDAC=26", "AT^FDAC=26", "AT^FDAC=26");

    private static final List<String> DEFAULT_VERSIONS = List.of(
            "QX4-UBOOT-V1.02", "QX4-BOOT-V2.10", "QX4R7120M_V1.0.3_B017", "QX4R7120M_VB_36712",
            "+XGENDATA: \"VLXM-2 QX4R7120M_CP_V1.0.3 2026-12-15\"", "Tue Dec 15 10:42:17 CST 2026",
            "NO CP COMPILE TIME!", "#1 SMP PREEMPT Tue Dec 15 10:30:02 CST 2026\n");
    private static final List<String> EMPTY_VERSIONS = List.of(
            "(unknown)", "(unknown)", "(unknown)", "get boardid failed!", "NO CP VERSION!", "(unknown)",
            "NO CP COMPILE TIME!", "query open error");
    private static final Map<Integer, String> DEFAULT_OEM_RECORDS = Map.of(
            1, "VELMOR", 2, "EU", 3, "QX4ALDERM_VC 1.0.3");

    /** Light handles whose arrays hold devices, issued while a handset with lights was the root. */
    private static final Set<Integer> HANDLES_WITH_DEVICES = new HashSet<>();
    /** A handle issued on the default handset, and one issued on an empty root (six null devices). */
    private static int handleWithDevices;
    private static int handleWithoutDevices;

    @RegisterExtension
    final ModemHandsets phones = new ModemHandsets();

    /** The handset of one sweep, and the light handle issued on it. */
    private static final class Phase {
        final Device device;
        final Handset handset;
        final ModemSimulator modem;  // none on the empty root
        int handle;

        Phase(Device device, Handset handset, ModemSimulator modem) {
            this.device = device;
            this.handset = handset;
            this.modem = modem;
        }

        boolean complete() {
            return device == Device.COMPLETE;
        }
    }

    /** The argument lists a method is called with, in order, on one handset. */
    private interface Calls {
        List<List<Object>> of(Phase phase);
    }

    /** What a call must give (its result, or the commands it sends): a value to equal, or an {@link Allowed}. */
    private interface Expect {
        Object of(Phase phase, List<Object> args);
    }

    /** The device files a call may change, each with the content it must then hold (null: any). */
    private interface Writes {
        Map<String, String> of(Phase phase, List<Object> args);
    }

    private record Allowed(String description, Predicate<Object> test) {
        @Override
        public String toString() {
            return description;
        }
    }

    private record Row(Calls calls, Expect expect, Writes writes) {}

    private static final Map<String, Row> ROWS = new HashMap<>();
    /** The AT commands a call sends to a modem that answers, for the methods that send any. */
    private static final Map<String, Expect> SENDS = new HashMap<>();

    private static void row(String declared, Calls calls, Expect expect) {
        row(declared, calls, expect, (phase, args) -> Map.of());
    }

    private static void row(String declared, Calls calls, Expect expect, Writes writes) {
        if (ROWS.put(declared, new Row(calls, expect, writes)) != null) {
            throw new IllegalStateException("two rows for " + declared);
        }
    }

    private static int intArg(List<Object> args, int index) {
        return (Integer) args.get(index);
    }

    private static String textArg(List<Object> args, int index) {
        return (String) args.get(index);
    }

    static {
        // Fixed answers: the argument, whatever it is, changes nothing.
        row("updateModemAndApp()Z", none(), (p, a) -> true);
        row("InitNVBkInfo()Z", none(), (p, a) -> false);
        row("lockFreq(I)Z", ints(5), (p, a) -> true);
        // A null text has no characters to log: false, like the empty one.
        row("lockCdmaFreq(Ljava/lang/String;)Z", texts("800"),
                (p, a) -> textArg(a, 0) != null && !textArg(a, 0).isEmpty());
        row("initPLMN()Z", none(), (p, a) -> true);
        row("diagLock()Z", none(), (p, a) -> false);
        row("diagUnLock(Ljava/lang/String;)Z", texts(PASSWORD, "x".repeat(17)), (p, a) -> false);
        row("diagLockStateQuery()Z", none(), (p, a) -> false);
        row("getQfuseStatus()I", none(), (p, a) -> 0);
        row("export_OTP_QCN()I", none(), (p, a) -> 0);
        row("updateCompass()Z", none(), (p, a) -> true);
        row("readMemType()Ljava/lang/String;", none(), (p, a) -> "");
        row("setWakeFlag(I)Z", ints(), (p, a) -> false);
        row("getWakeFlag()I", none(), (p, a) -> 0);
        row("setChangingFlag(I)Z", ints(), (p, a) -> false);
        row("getChargingFlag()I", none(), (p, a) -> 0);

        // The modem: the default handset's simulator answers every command; an
        // empty root has no power state, so the channel never opens.
        row("serviceDomainSetting(I)Z", ints(2, 3),
                (p, a) -> p.complete() && intArg(a, 0) >= 0 && intArg(a, 0) <= 2);
        row("serviceDomainGetting()I", none(), (p, a) -> p.complete() ? 2 : -1);
        row("getSimLockStatus()I", none(), (p, a) -> 0);
        row("getCardMode()I", none(), (p, a) -> p.complete() ? 0 : -1);
        row("setCardMode(I)Z", ints(2), (p, a) -> p.complete() && (intArg(a, 0) == 0 || intArg(a, 0) == 1));
        // A mode without commands sends nothing and is true.
        row("setModemlogcatMode(I)Z", ints(2),
                (p, a) -> p.complete() || (intArg(a, 0) != 0 && intArg(a, 0) != 1));
        row("getNetworkStatus()Ljava/lang/String;", none(),
                (p, a) -> p.complete() ? "+XCELLINFO: 0,460,01,2A3F,0C51,62,-71" : "Unknown");
        row("setPAStatus(I)Z", ints(2, 3, 4, 5, 6, 7, 8, 9, 0),
                (p, a) -> p.complete() && intArg(a, 0) >= 0 && intArg(a, 0) <= 8);
        row("getPAStatus()I", none(), (p, a) -> 0);
        SENDS.put("serviceDomainSetting(I)Z", (p, a) -> switch (intArg(a, 0)) {
            case 0 -> List.of("AT+CGCLASS=CC");
            case 1 -> List.of("AT+CGCLASS=CG");
            case 2 -> List.of("AT+CGCLASS=B");
            default -> List.of();
        });
        SENDS.put("serviceDomainGetting()I", (p, a) -> List.of("AT+CGCLASS?"));
        SENDS.put("getSimLockStatus()I", (p, a) -> List.of("AT+XSIMSTATE?"));
        SENDS.put("getCardMode()I", (p, a) -> List.of("AT^SIMLESS?"));
        SENDS.put("setCardMode(I)Z", (p, a) -> intArg(a, 0) == 0 || intArg(a, 0) == 1
                ? List.of("AT^SIMLESS=" + intArg(a, 0)) : List.of());
        SENDS.put("setModemlogcatMode(I)Z", (p, a) -> switch (intArg(a, 0)) {
            case 0 -> List.of("AT+TRACE=0", "AT+XSIO=0");
            case 1 -> List.of("AT+TRACE=1", "AT+XSIO=11");
            default -> List.of();
        });
        SENDS.put("getNetworkStatus()Ljava/lang/String;", (p, a) -> List.of("AT+XCELLINFO?"));
        SENDS.put("setPAStatus(I)Z", (p, a) -> {
            int mode = intArg(a, 0);
            if (mode == 0) {
                return List.of("AT^FTXON=0", "AT^TMODE=0");
            }
            return mode >= 1 && mode <= 8
                    ? List.of("AT^TMODE=1", PA_CHANNELS.get(mode - 1), PA_LEVELS.get(mode - 1), "AT^FTXON=1")
                    : List.of();
        });
        SENDS.put("getPAStatus()I", (p, a) -> List.of("AT^FTXON?"));  // the transmitter is off
        SENDS.put("getSHVersion(I)Ljava/lang/String;",
                (p, a) -> intArg(a, 0) == 4 ? List.of("at+xgendata") : List.of());

        // The AT-port lock: the default handset's setting is its lock's password.
        row("setATLockClose([BI)Z",
                vary(List.of(bytes(PASSWORD), 0), HOSTILE_ARRAYS, List.of(Integer.MIN_VALUE, -1, 1, 2, 3,
                        Integer.MAX_VALUE)),
                (p, a) -> p.complete() && isDefaultPassword((byte[]) a.get(0)) && isLockOp(intArg(a, 1)),
                (p, a) -> p.complete() ? mayChange("/data/atlock/state") : Map.of());
        row("setATLockOpen(I)Z", ints(2, 3), (p, a) -> p.complete() && isLockOp(intArg(a, 0)),
                (p, a) -> p.complete() ? mayChange("/data/atlock/state") : Map.of());
        row("getATLockStatus()I", none(), (p, a) -> p.complete() ? 1 : -1);

        // NV items.
        row("readNv114()Z", none(),
            (p, a)
                -> new Allowed("true when an item was read, with m_nv114 the factory text",
                    result
                    -> Boolean.valueOf(p.complete()).equals(result)
                        && Objects.equals(factoryText(p), Orvalex.m_nv114)));
        row("logOnOff(I)Z", ints(255, 256), (p, a) -> p.complete(),
                (p, a) -> p.complete() ? mayChange("/dev/nve0") : Map.of());
        row("logSwitchQuery()I", none(), (p, a) -> p.complete() ? 1 : -1);
        row("setUSBMode(I)Z", ints(3, -12), (p, a) -> p.complete(),
                (p, a) -> p.complete() ? mayChange("/dev/nve0") : Map.of());
        row("getUSBMode()I", none(), (p, a) -> 0);
        row("get_sninfo()Ljava/lang/String;", none(), (p, a) -> p.complete() ? "QX4A2409000123" : "get sn failed");
        row("getBoardInfo()Ljava/lang/String;", none(),
                (p, a) -> p.complete() ? "QX4R7120M_VB_36712" : "get borad failed");

        // OEM information records.
        row("set_oeminfo(IILjava/lang/String;)Z",
            plus(vary(List.of(5, 8, "QX4-TEST"),
                     List.of(Integer.MIN_VALUE, -1, 0, 1, 28, 29, Integer.MAX_VALUE),
                     List.of(Integer.MIN_VALUE, -1, 0, 1, 3, MIB, MIB + 1, Integer.MAX_VALUE), HOSTILE_TEXTS),
                List.of(5, MIB, MIB_TEXT), List.of(5, MIB + 1, MIB_TEXT), List.of(5, 3, "\u20AC\u20AC")),
            (p, a)
                -> p.complete() && oemRecordIsWritten(a),
            (p, a)
                -> p.complete() && oemRecordIsWritten(a)
                ? Map.of("/dev/oeminfo/" + intArg(a, 0), oemRecord(intArg(a, 1), textArg(a, 2)))
                : Map.of());
        row("get_oeminfo(I)Ljava/lang/String;", ints(2, 3, 4, 28, 29),
                (p, a) -> p.complete() && DEFAULT_OEM_RECORDS.containsKey(intArg(a, 0))
                        ? DEFAULT_OEM_RECORDS.get(intArg(a, 0)) : "get oeminfo failed");

        // Identity.
        row("getSHVersion(I)Ljava/lang/String;", ints(2, 3, 4, 5, 6, 7, 8), (p, a) -> {
            int kind = intArg(a, 0);
            if (kind < 0 || kind > 7) {
                return "Error!";
            }
            return (p.complete() ? DEFAULT_VERSIONS : EMPTY_VERSIONS).get(kind);
        });
        row("getCamSensorInfo(I)Ljava/lang/String;", ints(2), (p, a) -> {
            int camera = intArg(a, 0);
            return p.complete() && camera == 0 ? "vlx8m_qx4_rear"
                    : p.complete() && camera == 1 ? "vlx2m_qx4_front" : "query error";
        });
        row("getTouchScreenID()Ljava/lang/String;", none(), (p, a) -> "query error");
        row("readFlashID()Ljava/lang/String;", none(), (p, a) -> p.complete() ? "unknown-15634268160" : "");
        row("getTouchScreenVersion()Ljava/lang/String;", none(),
                (p, a) -> p.complete() ? "Velmor QX4 touch" : "query error");
        row("touchScreenFirmwareUpgrade()I", none(), (p, a) -> p.complete() ? 1 : -1,
                (p, a) -> p.complete() ? Map.of("/sys/touch_screen/update_firmware", "2") : Map.of());
        row("readLCDID()Ljava/lang/String;", none(),
                (p, a) -> p.complete() ? "VLX-LCD-50HD ctrl=0x8009\n" : "query open error");
        row("readHWBoardID()Ljava/lang/String;", none(), (p, a) -> p.complete() ? "QX4R7120M_VB_HW2" : "");
        row("readBoardID()Ljava/lang/String;", none(), (p, a) -> p.complete() ? "board id: 0x213\n" : "");
        row("getCompassInfo()Ljava/lang/String;", none(),
                (p, a) -> p.complete() ? "VX-MAG9 id=0x48\n" : "query open error");
        row("getGsensorInfo()Ljava/lang/String;", none(),
                (p, a) -> p.complete() ? "VX-ACC3 range=2g odr=100\n" : "query open error");
        row("getTouchScreenTypeInfo()Ljava/lang/String;", none(),
                (p, a) -> p.complete() ? "VX3210-ts-.0x1a" : "fopen Error");
        row("get_simoffline()Ljava/lang/String;", none(),
                (p, a) -> p.complete() ? "2026-12-15 10:31:07 sim0 offline\n" : "0");

        // Device controls.
        row("logPrioritySetting(I)Z", ints(7, 8), (p, a) -> p.complete() && isLogLevel(intArg(a, 0)),
                (p, a) -> p.complete() && isLogLevel(intArg(a, 0))
                        ? Map.of("/proc/sys/kernel/printk", intArg(a, 0) + "\t4\t1\t7\n") : Map.of());
        row("ctrlUSBSwitch(I)Z", ints(2, 3, 4, 5, 6), (p, a) -> p.complete() && intArg(a, 0) <= 5,
                (p, a) -> p.complete() && intArg(a, 0) <= 5
                        ? mayChange("/sys/devices/virtual/usbswitch/usbsw/swstate") : Map.of());
        row("innerSdCardOnly(Ljava/lang/String;)Z", texts("/mnt/sd", "/mnt/sdcard2", "/storage/extSdCard"),
                (p, a) -> p.complete() && textArg(a, 0) != null && !textArg(a, 0).isEmpty()
                        && mountPoints(p).stream().noneMatch(point -> point.startsWith(textArg(a, 0))));

        // Lights.
        row("setLightTest(I)V", ints(0xff00ff00), (p, a) -> null,
                (p, a) -> p.complete() ? Map.of("/sys/class/leds/flashlight/state", lightState(a, 0, 0)) : Map.of());
        row("init_native_test()I", none(), (p, a) -> new Allowed("a handle above 0", result -> (Integer) result > 0));
        row("setLight_native_test(IIIIIII)V", phase -> {
            phase.handle = MENU.init_native_test();
            if (phase.complete()) {
                HANDLES_WITH_DEVICES.add(phase.handle);
            }
            return vary(List.of(phase.handle, 0, 0xff00ff00, 1, 500, 250, 1),
                    List.of(0, -1, Integer.MIN_VALUE, Integer.MAX_VALUE, phase.handle + 1, handleWithoutDevices,
                            handleWithDevices),
                    List.of(1, 2, 3, 4, 5, 6, -1, Integer.MIN_VALUE, Integer.MAX_VALUE),
                    HOSTILE_INTS, HOSTILE_INTS, HOSTILE_INTS, HOSTILE_INTS, HOSTILE_INTS).of(phase);
        }, (p, a) -> null, (p, a) -> {
            int light = intArg(a, 1);
            return p.complete() && HANDLES_WITH_DEVICES.contains(intArg(a, 0)) && DEFAULT_HANDSET_LIGHTS.contains(light)
                    ? Map.of("/sys/class/leds/" + LIGHTS.get(light) + "/state", lightState(a, 2, 1))
                    : Map.of();
        });
    }

    // ---- arguments

    private static Calls none() {
        return phase -> List.of(List.of());
    }

    /** One call per value: the good ones, then the hostile ones. */
    private static Calls ints(int... good) {
        Set<Object> values = new LinkedHashSet<>();
        Arrays.stream(good).forEach(values::add);
        values.addAll(HOSTILE_INTS);
        return phase -> values.stream().map(List::of).toList();
    }

    private static Calls texts(String... good) {
        List<List<Object>> calls = new ArrayList<>();
        Stream.concat(Arrays.stream(good), HOSTILE_TEXTS.stream()).forEach(text -> calls.add(Arrays.asList(text)));
        return phase -> calls;
    }

    /** The baseline call, then each argument in turn replaced by each of its values. */
    private static Calls vary(List<Object> baseline, List<?>... values) {
        List<List<Object>> calls = new ArrayList<>();
        calls.add(baseline);
        for (int position = 0; position < values.length; position++) {
            for (Object value : values[position]) {
                List<Object> call = new ArrayList<>(baseline);
                call.set(position, value);
                calls.add(call);
            }
        }
        return phase -> calls;
    }

    /** Some calls, then more. */
    @SafeVarargs
    private static Calls plus(Calls calls, List<Object>... more) {
        return phase -> Stream.concat(calls.of(phase).stream(), Arrays.stream(more)).toList();
    }

    // ---- what the default handset holds

    private static boolean isDefaultPassword(byte[] password) {
        if (password == null || password.length > 17) {
            return false;
        }
        int end = 0;
        while (end < password.length && password[end] != 0) {
            end++;
        }
        return new String(password, 0, end, StandardCharsets.ISO_8859_1).equals(PASSWORD);
    }

    private static boolean isLockOp(int op) {
        return op >= 0 && op <= 2;  // verify, open, close
    }

    private static boolean isLogLevel(int level) {
        return level >= 0 && level <= 7;
    }

    /** The factory text as m_nv114 shows it: every zero byte and every byte above 0x7F a space. */
    private static String factoryText(Phase phase) {
        if (!phase.complete()) {
            return " ".repeat(128);
        }
        String first = "PCBA:PASS RF:PASS MMI:PASS CAL:PASS ANT:PASS BT:PASS WIFI:PASS GPS:PASS";
        String second = "LINE:07 DATE:20240915";
        return first + " ".repeat(104 - first.length()) + second + " ".repeat(24 - second.length());
    }

    /** Types 1..28 only; the simulated area takes records of 1 byte to 1 MiB. */
    private static boolean oemRecordIsWritten(List<Object> args) {
      int type = intArg(args, 0);
      return textArg(args, 2) != null && type >= 1 && type <= 28 && intArg(args, 1) >= 1
          && intArg(args, 1) <= MIB;
    }

    /** A record of `length` bytes: the text's modified UTF-8 bytes, cut or padded with zeros. */
    private static String oemRecord(int length, String text) {
        byte[] record = Arrays.copyOf(modifiedUtf8(text), length);
        return new String(record, StandardCharsets.ISO_8859_1);
    }

    private static List<String> mountPoints(Phase phase) {
        return phase.handset.read("/proc/mounts").lines().map(line -> line.split(" ")[1]).toList();
    }

    private static String lightState(List<Object> args, int first, int rest) {
        List<Integer> fields = new ArrayList<>();
        for (int i = 0; i < 5; i++) {
            fields.add(rest == 0 && i > 0 ? 0 : intArg(args, first + i));
        }
        return String.format("color=0x%08x\nflashMode=%d\nflashOnMS=%d\nflashOffMS=%d\nbrightnessMode=%d\n",
                fields.toArray());
    }

    private static Map<String, String> mayChange(String devicePath) {
        Map<String, String> files = new HashMap<>();
        files.put(devicePath, null);
        return files;
    }

    /** The characters U+0000 to U+00FF in order. */
    static String everyLatin1Character() {
        StringBuilder text = new StringBuilder();
        for (char c = 0; c < 256; c++) {
            text.append(c);
        }
        return text.toString();
    }

    static byte[] bytes(String latin1) {
        return latin1.getBytes(StandardCharsets.ISO_8859_1);
    }

    /** The bytes a VM hands out for a Java string (JNI's modified UTF-8). */
    private static byte[] modifiedUtf8(String text) {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        for (char c : text.toCharArray()) {
            if (c != 0 && c < 0x80) {
                out.write(c);
            } else if (c < 0x800) {
                out.write(0xC0 | c >> 6);
                out.write(0x80 | c & 0x3F);
            } else {
                out.write(0xE0 | c >> 12);
                out.write(0x80 | c >> 6 & 0x3F);
                out.write(0x80 | c & 0x3F);
            }
        }
        return out.toByteArray();
    }

    // ---- the sweep

    private static String defaultPasswordSetting() {
        Path setting = Handset.sourceDir()
                .resolve("simulator/handsets/default/vendor/etc/orvalex/atlock_default_password");
        try {
            return Files.readString(setting, StandardCharsets.ISO_8859_1).strip();
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
    }

    @BeforeAll
    static void issueLightHandles() {
        Handset.fromProfile("default");
        handleWithDevices = MENU.init_native_test();
        HANDLES_WITH_DEVICES.add(handleWithDevices);
        Handset.empty();
        handleWithoutDevices = MENU.init_native_test();
    }

    static Stream<String> declared() {
      return MenuMethods.declared().stream();
    }

    @Test
    void everyRowIsADeclaredMethod() {
      assertEquals(new TreeSet<>(MenuMethods.declared()), new TreeSet<>(ROWS.keySet()));
      assertTrue(ROWS.keySet().containsAll(SENDS.keySet()), "commands of a method without a row");
      // The menu starts a handset's modem simulator for exactly the methods that send commands.
      assertEquals(new TreeSet<>(MenuCatalog.MODEM_METHODS),
              SENDS.keySet().stream().map(declared -> declared.substring(0, declared.indexOf('(')))
                      .collect(java.util.stream.Collectors.toCollection(TreeSet::new)));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("declared")
    void onTheDefaultHandsetWithItsModem(String declared) {
        ModemHandset phone = phones.open();
        sweep(declared, new Phase(Device.COMPLETE, phone.handset, phone.modem));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("declared")
    void onAnEmptyDeviceRoot(String declared) {
        ModemChannel.close();
        Phase phase = new Phase(Device.EMPTY, Handset.empty(), null);
        sweep(declared, phase);
        assertEquals(Map.of(), files(phase.handset), "the empty root stays empty");
    }

    private static void sweep(String declared, Phase phase) {
        Row row = ROWS.get(declared);
        assertNotNull(row, "no sweep row for " + declared);
        Method method = nativeMethod(declared);
        for (List<Object> args : row.calls().of(phase)) {
            String label = declared.substring(0, declared.indexOf('(')) + describe(args);
            Map<String, String> before = files(phase.handset);
            if (phase.modem != null) {
                phase.modem.clearRecord();
            }
            Map<Integer, String> descriptorsBefore = devicesAndHandsetFiles();
            Observed<Object> observed = Observed.call(() -> invoke(method, args, label));
            Map<Integer, String> descriptorsAfter = devicesAndHandsetFiles();
            Map<String, String> after = files(phase.handset);

            Object expected = row.expect().of(phase, args);
            if (expected instanceof Allowed allowed) {
                assertTrue(allowed.test().test(observed.result()),
                        label + " gave " + describeValue(observed.result()) + ", not " + allowed);
            } else {
                assertEquals(expected, observed.result(), label);
            }
            assertEquals(descriptorsBefore, descriptorsAfter, label + ": descriptors on devices and handset files");
            for (LogCapture.Line line : observed.log()) {
                assertTrue(line.message().length() <= LOG_MESSAGE_MAX, label + ": a log line of "
                        + line.message().length() + " bytes");
                assertTrue(!line.message().contains(PASSWORD), label + ": the password in the log: " + line);
            }
            assertWrites(row.writes().of(phase, args), before, after, label);
            if (phase.modem != null) {
                Expect sends = SENDS.getOrDefault(declared, (p, a) -> List.of());
                assertEquals(sends.of(phase, args), phase.modem.commands(), label + ": commands sent to the modem");
            }
        }
    }

    private static void assertWrites(Map<String, String> allowed, Map<String, String> before,
            Map<String, String> after, String label) {
        Set<String> changed = new TreeSet<>();
        Stream.concat(before.keySet().stream(), after.keySet().stream())
                .filter(path -> !Objects.equals(before.get(path), after.get(path)))
                .forEach(changed::add);
        Set<String> unexpected = new TreeSet<>(changed);
        unexpected.removeAll(allowed.keySet());
        assertEquals(Set.of(), unexpected, label + ": files changed");
        allowed.forEach((path, content) -> {
            if (content != null) {
                assertEquals(content, after.get(path), label + ": " + path);
            }
        });
    }

    private static Method nativeMethod(String declared) {
        for (Method method : MenuMethods.natives()) {
            if ((method.getName() + MenuMethods.jniSignature(method)).equals(declared)) {
                return method;
            }
        }
        return fail("the menu class does not declare " + declared);
    }

    private static Object invoke(Method method, List<Object> args, String label) {
        try {
            return method.invoke(MENU, args.toArray());
        } catch (InvocationTargetException e) {
            throw new AssertionError(label + " threw", e.getCause());
        } catch (IllegalAccessException e) {
            throw new AssertionError(e);
        }
    }

    /**
     * The open descriptors on devices and on files of the work folder (the
     * handsets), as Observed counts them: those the library opens, and the
     * modem tty that the AT channel holds, which no call may close. What the
     * JVM opens and closes meanwhile (jars, pipes, sockets) and the log's own
     * capture descriptor are left out.
     */
    private static Map<Integer, String> devicesAndHandsetFiles() {
        Map<Integer, String> descriptors = new TreeMap<>(Observed.openDescriptors());
        descriptors.values().removeIf(target -> !Observed.couldBeTheLibrarys(target));
        return descriptors;
    }

    /** The regular files under the root but the simulator's own, by device path, with their bytes. */
    private static Map<String, String> files(Handset handset) {
        Map<String, String> files = new TreeMap<>();
        Path root = handset.root();
        try (Stream<Path> paths = Files.walk(root)) {
            for (Path path : (Iterable<Path>) paths::iterator) {
                String devicePath = "/" + root.relativize(path);
                if (devicePath.startsWith("/.sim/") || !Files.isRegularFile(path)) {
                    continue;
                }
                files.put(devicePath, new String(Files.readAllBytes(path), StandardCharsets.ISO_8859_1));
            }
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
        return files;
    }

    private static String describe(List<Object> args) {
        return args.stream().map(MethodSweepTest::describeValue).reduce((a, b) -> a + ", " + b)
                .map(text -> "(" + text + ")").orElse("()");
    }

    private static String describeValue(Object value) {
        if (value instanceof Integer number) {
            return number == Integer.MIN_VALUE ? "MIN_VALUE" : number == Integer.MAX_VALUE ? "MAX_VALUE"
                    : number.toString();
        }
        if (value instanceof byte[] array) {
            return array.length > 32 ? "byte[" + array.length + "]" : "bytes " + Arrays.toString(array);
        }
        if (value instanceof String text) {
            if (text.length() > 40) {
                return "text of " + text.length() + " chars";
            }
            StringBuilder out = new StringBuilder("\"");
            text.chars().forEach(c -> out.append(c >= 0x20 && c < 0x7F ? String.valueOf((char) c)
                    : String.format("\\u%04x", c)));
            return out.append('"').toString();
        }
        return String.valueOf(value);
    }
}
