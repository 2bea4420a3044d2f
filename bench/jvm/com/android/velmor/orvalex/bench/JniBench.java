// SPDX-License-Identifier: Apache-2.0
package com.android.velmor.orvalex.bench;

import com.android.velmor.orvalex.Orvalex;
import com.android.velmor.orvalex.menu.CallScript;
import com.android.velmor.orvalex.menu.LogCapture;
import com.android.velmor.orvalex.menu.MenuCatalog;
import com.android.velmor.orvalex.menu.OrvalexMenu;
import com.android.velmor.orvalex.menu.Session;

import java.io.BufferedReader;
import java.io.FileOutputStream;
import java.io.IOException;
import java.io.InputStreamReader;
import java.io.OutputStream;
import java.io.PrintStream;
import java.io.RandomAccessFile;
import java.io.UncheckedIOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.List;

/**
 * The JNI side of the benchmarks: the menu's methods through the VM, each
 * measured side by side with its floor in paired rounds (after warm-up
 * rounds, the order of the two alternating), and printed as the median
 * ratio of the rounds and the middle half of them; never a bare time.
 *
 * <p>Runs on the simulated handset ORVALEX_DEVICE_ROOT names (one with a
 * modem state, an NV image and OEM record 2) and starts its modem
 * simulator. scripts/bench.sh runs it after the native side.
 */
public final class JniBench {
    /** One batch of a side of a comparison: the work done {@code calls} times. */
    @FunctionalInterface
    interface Batch {
        void run(int calls);
    }

    private static final long BATCH_NANOS = 2_000_000;
    private static final int WARM_UP_ROUNDS = 3;
    private static final long COMMAND_SPACING_NANOS = 10_000_000;
    private static final int REPORTS_PER_ROUND = 3;
    /** The calls directReport makes, one per query of the menu's report. */
    private static final int REPORT_QUERIES = 41;
    /** The calls of the shell's script. */
    private static final int SHELL_SCRIPT_CALLS = 1000;

    private static int rounds = 15;
    private static java.util.regex.Pattern only;
    private static final Orvalex menu = new Orvalex();
    private static final EmptyNatives empty = new EmptyNatives();
    private static LogCapture log;
    private static Path logFile;
    private static volatile Object sink;

    private JniBench() {}

    public static void main(String[] args) throws Exception {
        rounds = Integer.getInteger("orvalex.bench.rounds", rounds);
        String wanted = System.getProperty("orvalex.bench.only");
        only = wanted == null || wanted.isEmpty() ? null : java.util.regex.Pattern.compile(wanted);
        Path root = Path.of(required(System.getenv("ORVALEX_DEVICE_ROOT"), "ORVALEX_DEVICE_ROOT"));
        logFile = Path.of(required(System.getenv("ORVALEX_LOG_FILE"), "ORVALEX_LOG_FILE"));
        log = new LogCapture(logFile.toString());
        Path scratch = Files.createTempDirectory("orvalex-jni-bench");
        System.load(required(System.getProperty("orvalex.bench.lib"), "-Dorvalex.bench.lib"));
        Path image = root.resolve("dev/nve0");
        Path oemArea = root.resolve("dev/oeminfo");
        Floors.setFiles(image.toString(), oemArea.toString(), 2, scratch.toString(), logFile.toString());

        System.out.printf("JNI side: %d rounds per comparison after %d warm-up rounds, each ratio measured side by"
                + " side in one run%n%n", rounds, WARM_UP_ROUNDS);
        header();
        statePairs(root);
        Process modem = startModem(root);
        try {
            modemPairs();
            reportPairs();
        } finally {
            modem.destroy();
            modem.waitFor();
        }
        nvPairs(image);
        shellPairs();
        oemPairs(root, oemArea.resolve("2"));
        probePairs(root);
        fixedAnswerPairs();
    }

    private static String required(String value, String name) {
        if (value == null || value.isEmpty()) {
            throw new IllegalStateException("the JNI benchmark needs " + name);
        }
        return value;
    }

    // ---- the comparisons ------------------------------------------------

    /**
     * A state of the handset: what its .sim holds besides the modem's state
     * and faults, files (empty) and folders, under the handset's root.
     */
    private record HandsetState(String name, List<String> files, List<String> folders) {}

    /** The states a handset meets: as made, after a run of the menu, with controls for other paths. */
    private static final List<HandsetState> STATES = List.of(
            new HandsetState("fresh", List.of(), List.of()),
            new HandsetState("after a menu run",
                    List.of(".sim/modem/serving", ".sim/modem/starting", ".sim/modem/users"), List.of()),
            new HandsetState("controls for other paths",
                    List.of(".sim/open-fail/dev/input/event9", ".sim/open-fail/proc/app_info",
                            ".sim/atlock/calls", ".sim/oeminfo/calls.old"),
                    List.of(".sim/nve0", ".sim/seam", ".sim/oeminfo/staged", ".sim/lights/staged")));

    /** The files of a fresh handset's .sim: all else goes when a state is made. */
    private static final List<String> FRESH_SIM_FILES = List.of("modem.state", "modem.faults");

    private static void makeState(Path root, HandsetState state) throws IOException {
        Path sim = root.resolve(".sim");
        try (var entries = Files.list(sim)) {
            for (Path entry : (Iterable<Path>) entries::iterator) {
                if (!FRESH_SIM_FILES.contains(entry.getFileName().toString())) deleteAll(entry);
            }
        }
        for (String folder : state.folders()) Files.createDirectories(root.resolve(folder));
        for (String file : state.files()) {
            Path path = root.resolve(file);
            Files.createDirectories(path.getParent());
            Files.write(path, new byte[0]);
        }
    }

    private static void deleteAll(Path path) throws IOException {
        if (Files.isDirectory(path, java.nio.file.LinkOption.NOFOLLOW_LINKS)) {
            try (var entries = Files.list(path)) {
                for (Path entry : (Iterable<Path>) entries::iterator) deleteAll(entry);
            }
        }
        Files.delete(path);
    }

    /**
     * The rows whose cost depends on what the handset's .sim holds, on each
     * state: an NV read, a light set and an OEM write.
     */
    private static void statePairs(Path root) throws IOException {
        int handles = menu.init_native_test();
        Floors.setLightFile(root.resolve("sys/class/leds/lcd-backlight/state").toString());
        int[] colour = {0};
        for (HandsetState state : STATES) {
            makeState(root, state);
            String on = ", " + state.name();
            pair("get_sninfo()" + on + " / C open, read, scan, close", 1.5, "", n -> {
                for (int i = 0; i < n; i++) sink = menu.get_sninfo();
            }, n -> {
                for (int i = 0; i < n; i++) sink = Floors.nvScan(2);
            });
            pair("light set (setLight_native_test)" + on + " / C crash-safe replace", 1.2,
                    "both sync the state and its folder", n -> {
                        for (int i = 0; i < n; i++) menu.setLight_native_test(handles, 0, colour[0] ^= 1, 0, 0, 0, 0);
                    }, n -> {
                        for (int i = 0; i < n; i++) sink = Floors.lightReplace(colour[0] ^= 1);
                    });
            pair("set_oeminfo(2, 8, ...)" + on + " / C crash-safe replace and read back", 1.5,
                    "both sync the record and its folder", n -> {
                        for (int i = 0; i < n; i++) sink = menu.set_oeminfo(2, 8, "bench");
                    }, n -> {
                        for (int i = 0; i < n; i++) sink = Floors.oemReplace();
                    });
        }
        makeState(root, STATES.get(0));
    }

    private static void modemPairs() {
        modemPair("setPAStatus(2), 4 commands", 4, n -> repeat(n, () -> menu.setPAStatus(2)));
        modemPair("getPAStatus(), 2 queries", 2, n -> repeat(n, () -> menu.getPAStatus()));
        modemPair("setModemlogcatMode(0), 2 commands", 2, n -> repeat(n, () -> menu.setModemlogcatMode(0)));
        modemPair("getNetworkStatus(), 1 query", 1, n -> repeat(n, () -> menu.getNetworkStatus()));
        modemPair("getSimLockStatus(), 1 query", 1, n -> repeat(n, () -> menu.getSimLockStatus()));
        modemPair("getCardMode(), 1 query", 1, n -> repeat(n, () -> menu.getCardMode()));
        modemPair("setCardMode(0), 1 command", 1, n -> repeat(n, () -> menu.setCardMode(0)));
        modemPair("serviceDomainGetting(), 1 query", 1, n -> repeat(n, () -> menu.serviceDomainGetting()));
        modemPair("serviceDomainSetting(1), 1 command", 1, n -> repeat(n, () -> menu.serviceDomainSetting(1)));
    }

    private static void nvPairs(Path image) {
        nvReadPair("logSwitchQuery()", image, 1, n -> {
            for (int i = 0; i < n; i++) sink = menu.logSwitchQuery();
        }, 208);
        nvReadPair("get_sninfo()", image, 1, n -> {
            for (int i = 0; i < n; i++) sink = menu.get_sninfo();
        }, 2);
        nvReadPair("getBoardInfo()", image, 1, n -> {
            for (int i = 0; i < n; i++) sink = menu.getBoardInfo();
        }, 209);
        nvReadPair("getUSBMode()", image, 1, n -> {
            for (int i = 0; i < n; i++) sink = menu.getUSBMode();
        }, 101);
        nvReadPair("readNv114(), 2 items", image, 2, n -> {
            for (int i = 0; i < n; i++) sink = menu.readNv114();
        }, 175, 176);
        int[] value = {0};
        pair("logOnOff() / C crash-safe replace of the image", 0, "both sync the image and its folder",
                n -> {
                    for (int i = 0; i < n; i++) sink = menu.logOnOff(value[0] ^= 1);
                },
                n -> {
                    for (int i = 0; i < n; i++) sink = Floors.nvReplace(208, value[0] ^= 1);
                });
    }

    private static void nvReadPair(String method, Path image, int reads, Batch subject, int... numbers) {
        Batch scan = n -> {
            for (int i = 0; i < n; i++) {
                for (int number : numbers) sink = Floors.nvScan(number);
            }
        };
        Batch javaRead = n -> {
            for (int i = 0; i < n; i++) {
                for (int r = 0; r < reads; r++) sink = readAllBytes(image);
            }
        };
        int lines = logLinesOf(subject);
        pair(method + " / C open, read, scan, close", 1.5, "", subject, scan);
        pair(method + " / C floor + its " + lines + " log line(s) as bare writes", 0,
                "the floor with the lines the method must log", subject, n -> {
                    scan.run(n);
                    for (int i = 0; i < n; i++) sink = Floors.logWrites(lines);
                });
        pair(method + " / Java Files.readAllBytes of the image", 1.0, "faster than Java's read", subject, javaRead);
    }

    private static void oemPairs(Path root, Path record) throws IOException {
        Batch read = n -> {
            for (int i = 0; i < n; i++) sink = menu.get_oeminfo(2);
        };
        Path control = root.resolve(".sim/oeminfo/control");
        pair("get_oeminfo(2) / C open, read, close of the record", 1.5, "", read, n -> {
            for (int i = 0; i < n; i++) sink = Floors.oemRead();
        });
        pair("get_oeminfo(2) / C: area, record size, read (its three calls)", 0,
                "the steps the method must take", read, n -> {
                    for (int i = 0; i < n; i++) sink = Floors.oemSteps();
                });
        pair("get_oeminfo(2) / Java Files.readAllBytes of the record", 1.0, "faster than Java's read", read, n -> {
            for (int i = 0; i < n; i++) sink = readAllBytes(record);
        });
        Path staging = root.resolve(".sim/oeminfo/staged");
        Files.createDirectories(staging);
        pair("get_oeminfo(2), handset keeping .sim/oeminfo/staged / C open, read, close", 0,
                "its control and journal looked for at every call", read, n -> {
                    for (int i = 0; i < n; i++) sink = Floors.oemRead();
                });
        Files.delete(staging);
        Files.writeString(control, "# no faults\n");
        pair("get_oeminfo(2), handset with an OEM control file / C open, read, close", 0,
                "its control read and journal looked for at every call", read, n -> {
                    for (int i = 0; i < n; i++) sink = Floors.oemRead();
                });
        Files.delete(control);
        pair("set_oeminfo(2, 8, ...) / C crash-safe replace and read back", 0,
                "both sync the record and its folder", n -> {
                    for (int i = 0; i < n; i++) sink = menu.set_oeminfo(2, 8, "bench");
                }, n -> {
                    for (int i = 0; i < n; i++) sink = Floors.oemReplace();
                });
    }

    /**
     * The menu's report (every read-only method, through the session's
     * catalog, with the log lines of each call collected and the table
     * formatted) against the same calls made directly, in CPU time of the
     * whole process: the modem's waits are slept through, not spent.
     */
    private static void reportPairs() {
        PrintStream discard = new PrintStream(OutputStream.nullOutputStream());
        MenuCatalog catalog = MenuCatalog.ofNatives(Orvalex.class);
        Batch report = n -> {
            for (int i = 0; i < n; i++) {
                OrvalexMenu.report(new Session(catalog, () -> menu, log, discard, discard), discard,
                        java.nio.charset.Charset.defaultCharset());
            }
        };
        Batch direct = n -> {
            for (int i = 0; i < n; i++) directReport();
        };
        // The direct calls with what the report must add to each: the log
        // capture's mark before it and its lines read after it, as a run of
        // calls takes them (the first read takes the lines of all 41).
        Batch directLogged = n -> {
            for (int i = 0; i < n; i++) {
                directReport();
                for (int q = 0; q < REPORT_QUERIES; q++) sink = log.since(log.nextMark());
            }
        };
        cpuPair("menu report, CPU of one handset / the same calls made directly", 1.15,
                "CPU of the calling thread", report, direct);
        cpuPair("menu report, CPU / the direct calls + a log mark and read per call", 0,
                "the calls with what the report must read", report, directLogged);
    }

    /**
     * The shell as it runs a script from its standard input: one session
     * runs the script's calls, printing each result and its log lines to
     * /dev/null as it prints them to a file, against the same calls made
     * directly in a loop. Both sides make the script's calls, so the ratio
     * is the one of a call's cost.
     */
    private static void shellPairs() throws IOException {
        MenuCatalog catalog = MenuCatalog.ofNatives(Orvalex.class);
        List<ShellRow> rows = List.of(
                new ShellRow("get_sninfo", () -> sink = menu.get_sninfo(), 2.0, "per call"),
                new ShellRow("getWakeFlag", () -> sink = menu.getWakeFlag(), 0,
                        "a method that logs nothing: the shell's own part"));
        try (PrintStream out = new PrintStream(new FileOutputStream("/dev/null"), false, StandardCharsets.UTF_8);
                PrintStream err = new PrintStream(new FileOutputStream("/dev/null"), false, StandardCharsets.UTF_8)) {
            for (ShellRow row : rows) {
                List<CallScript.Call> script = CallScript.lines(Collections.nCopies(SHELL_SCRIPT_CALLS, row.method()));
                pair("shell, a script of " + SHELL_SCRIPT_CALLS + " " + row.method() + "() calls / the same calls in a loop",
                        row.target(), row.note(), n -> {
                            for (int i = 0; i < n; i++) {
                                new Session(catalog, () -> menu, log, out, err).run(script);
                            }
                        }, n -> repeat(n * SHELL_SCRIPT_CALLS, row.call()));
            }
        }
    }

    /** A method the shell's script calls, the same call made directly, and its row's target and note. */
    private record ShellRow(String method, Runnable call, double target, String note) {}

    private static void cpuPair(String name, double target, String note, Batch subject, Batch floor) {
        if (!chosen(name)) {
            return;
        }
        truncateLog();
        double[] ratios = new double[rounds];
        for (int round = -WARM_UP_ROUNDS; round < rounds; round++) {
            boolean subjectFirst = (round & 1) == 0;
            long first = cpuOf(subjectFirst ? subject : floor);
            long second = cpuOf(subjectFirst ? floor : subject);
            if (round >= 0) {
                ratios[round] = subjectFirst ? (double) first / second : (double) second / first;
            }
            truncateLog();
        }
        row(name, ratios, target, note);
    }

    private static long cpuOf(Batch batch) {
        long start = Floors.threadCpuNanos();
        batch.run(REPORTS_PER_ROUND);
        return Floors.threadCpuNanos() - start;
    }

    /** The report's queries, in its order, called as a menu's own code calls them. */
    private static void directReport() {
        for (int kind = 0; kind < 8; kind++) sink = menu.getSHVersion(kind);
        sink = menu.readBoardID();
        sink = menu.readHWBoardID();
        sink = menu.readFlashID();
        sink = menu.readNv114();
        sink = Orvalex.m_nv114;
        sink = menu.get_sninfo();
        sink = menu.getBoardInfo();
        sink = menu.getUSBMode();
        sink = menu.logSwitchQuery();
        for (int type = 1; type <= 3; type++) sink = menu.get_oeminfo(type);
        sink = menu.getPAStatus();
        sink = menu.getSimLockStatus();
        sink = menu.getNetworkStatus();
        sink = menu.getCardMode();
        sink = menu.serviceDomainGetting();
        sink = menu.getATLockStatus();
        sink = menu.getTouchScreenTypeInfo();
        sink = menu.getTouchScreenID();
        sink = menu.getTouchScreenVersion();
        sink = menu.getGsensorInfo();
        sink = menu.getCompassInfo();
        sink = menu.readLCDID();
        sink = menu.getCamSensorInfo(0);
        sink = menu.getCamSensorInfo(1);
        sink = menu.get_simoffline();
        sink = menu.innerSdCardOnly("/mnt/sdcard2");
        sink = menu.readMemType();
        sink = menu.getQfuseStatus();
        sink = menu.InitNVBkInfo();
        sink = menu.diagLockStateQuery();
        sink = menu.getWakeFlag();
        sink = menu.getChargingFlag();
    }

    /** A probe: its call, and the files of the handset it reads, relative to the root. */
    private record Probe(String method, Batch call, String... files) {}

    private static void probePairs(Path root) {
        String buildProp = "system/build.prop";
        String boardId = "sys/kernel/debug/boardid/id";
        String card = "sys/devices/platform/omap/omap_hsmmc.1/mmc_host/mmc0/mmc0:0001/";
        List<Probe> probes = List.of(
                new Probe("getSHVersion(0), a property", n -> {
                    for (int i = 0; i < n; i++) sink = menu.getSHVersion(0);
                }, buildProp),
                new Probe("getSHVersion(5), a property", n -> {
                    for (int i = 0; i < n; i++) sink = menu.getSHVersion(5);
                }, buildProp),
                new Probe("getSHVersion(3), the board's name", n -> {
                    for (int i = 0; i < n; i++) sink = menu.getSHVersion(3);
                }, boardId),
                new Probe("getSHVersion(7), the kernel's version", n -> {
                    for (int i = 0; i < n; i++) sink = menu.getSHVersion(7);
                }, "proc/sys/kernel/version"),
                new Probe("readBoardID()", n -> {
                    for (int i = 0; i < n; i++) sink = menu.readBoardID();
                }, boardId),
                new Probe("readFlashID(), eMMC", n -> {
                    for (int i = 0; i < n; i++) sink = menu.readFlashID();
                }, buildProp, card + "manfid", card + "block/mmcblk0/size"),
                new Probe("getGsensorInfo()", n -> {
                    for (int i = 0; i < n; i++) sink = menu.getGsensorInfo();
                }, "sys/bus/i2c/drivers/lis3dh_acc/4-0018/accl_info"),
                new Probe("getCompassInfo()", n -> {
                    for (int i = 0; i < n; i++) sink = menu.getCompassInfo();
                }, "sys/bus/i2c/drivers/akm8975/4-000c/compass_info"),
                new Probe("readLCDID()", n -> {
                    for (int i = 0; i < n; i++) sink = menu.readLCDID();
                }, "sys/devices/omapdss/display0/lcd_info"),
                new Probe("get_simoffline()", n -> {
                    for (int i = 0; i < n; i++) sink = menu.get_simoffline();
                }, "data/offlinelogs/simoffline.txt"),
                new Probe("getTouchScreenTypeInfo()", n -> {
                    for (int i = 0; i < n; i++) sink = menu.getTouchScreenTypeInfo();
                }, "proc/tp_hw_type"),
                new Probe("getCamSensorInfo(0), an ioctl", n -> {
                    for (int i = 0; i < n; i++) sink = menu.getCamSensorInfo(0);
                }, "dev/msm_camera/msm_camera0"));
        for (Probe probe : probes) {
            probePair(root, probe);
        }
    }

    private static void probePair(Path root, Probe probe) {
        Path[] paths = new Path[probe.files().length];
        for (int slot = 0; slot < paths.length; slot++) {
            paths[slot] = root.resolve(probe.files()[slot]);
            Floors.setProbe(slot, paths[slot].toString());
        }
        String files = paths.length == 1 ? "its file" : "its " + paths.length + " files";
        Batch cRead = n -> {
            for (int i = 0; i < n; i++) {
                for (int slot = 0; slot < paths.length; slot++) sink = Floors.probeRead(slot);
            }
        };
        Batch javaRead = n -> {
            for (int i = 0; i < n; i++) {
                for (Path path : paths) sink = readAllBytes(path);
            }
        };
        int lines = logLinesOf(probe.call());
        pair(probe.method() + " / C open, read, close of " + files, 0, "", probe.call(), cRead);
        if (lines > 0) {
            pair(probe.method() + " / C floor + its " + lines + " log line(s) as bare writes", 0,
                    "the floor with the lines the method must log", probe.call(), n -> {
                        cRead.run(n);
                        for (int i = 0; i < n; i++) sink = Floors.logWrites(lines);
                    });
        }
        pair(probe.method() + " / Java Files.readAllBytes of " + files, 0, "", probe.call(), javaRead);
    }

    private static void fixedAnswerPairs() {
        fixedPair("lockFreq(1)", n -> {
            for (int i = 0; i < n; i++) sink = menu.lockFreq(1);
        }, n -> {
            for (int i = 0; i < n; i++) sink = empty.booleanOfInt(1);
        });
        fixedPair("diagLock()", n -> {
            for (int i = 0; i < n; i++) sink = menu.diagLock();
        }, n -> {
            for (int i = 0; i < n; i++) sink = empty.booleanOfNone();
        });
        fixedPair("getWakeFlag()", n -> {
            for (int i = 0; i < n; i++) sink = menu.getWakeFlag();
        }, n -> {
            for (int i = 0; i < n; i++) sink = empty.intOfNone();
        });
        fixedPair("export_OTP_QCN()", n -> {
            for (int i = 0; i < n; i++) sink = menu.export_OTP_QCN();
        }, n -> {
            for (int i = 0; i < n; i++) sink = empty.intOfNone();
        });
        fixedPair("initPLMN()", n -> {
            for (int i = 0; i < n; i++) sink = menu.initPLMN();
        }, n -> {
            for (int i = 0; i < n; i++) sink = empty.booleanOfNone();
        });
        fixedPair("getQfuseStatus()", n -> {
            for (int i = 0; i < n; i++) sink = menu.getQfuseStatus();
        }, n -> {
            for (int i = 0; i < n; i++) sink = empty.intOfNone();
        });
    }

    private static void fixedPair(String method, Batch subject, Batch emptyNative) {
        int lines = logLinesOf(subject);
        pair(method + " / an empty native registered the same way", 0,
                lines == 0 ? "" : "logs " + lines + " line(s)", subject, emptyNative);
    }

    // ---- measuring --------------------------------------------------------

    /** Whether the row is one of those -Dorvalex.bench.only (a pattern found in its name) asks for. */
    private static boolean chosen(String name) {
        return only == null || only.matcher(name).find();
    }

    private static void repeat(int calls, Runnable call) {
        for (int i = 0; i < calls; i++) call.run();
    }

    /** Paired rounds: both sides run the same number of calls, in alternating order. */
    private static void pair(String name, double target, String note, Batch subject, Batch floor) {
        if (!chosen(name)) {
            return;
        }
        truncateLog();
        int calls = callsPerBatch(subject);
        double[] ratios = new double[rounds];
        for (int round = -WARM_UP_ROUNDS; round < rounds; round++) {
            boolean subjectFirst = (round & 1) == 0;
            long first = timed(subjectFirst ? subject : floor, calls);
            long second = timed(subjectFirst ? floor : subject, calls);
            if (round >= 0) {
                ratios[round] = subjectFirst ? (double) first / second : (double) second / first;
            }
        }
        row(name, ratios, target, note);
    }

    /**
     * A modem method against its floor: per command the 10 ms every command
     * waits and the simulator's round trip, measured in the same round.
     */
    private static void modemPair(String method, int commands, Batch subject) {
        if (!chosen(method)) {
            return;
        }
        truncateLog();
        int calls = 2;
        double[] ratios = new double[rounds];
        for (int round = -1; round < rounds; round++) {
            long took = timed(subject, calls);
            long[] trips = new long[5];
            for (int i = 0; i < trips.length; i++) {
                // As a command meets the simulator: after the 10 ms it waits.
                pause(COMMAND_SPACING_NANOS);
                long start = System.nanoTime();
                if (!Floors.atRoundTrip()) {
                    throw new IllegalStateException("the modem simulator did not answer AT");
                }
                trips[i] = System.nanoTime() - start;
            }
            Arrays.sort(trips);
            double floor = (double) commands * (COMMAND_SPACING_NANOS + trips[trips.length / 2]) * calls;
            if (round >= 0) {
                ratios[round] = took / floor;
            }
        }
        row(method + " / commands x (10 ms + simulator round trip)", ratios, 1.03, "");
    }

    private static void pause(long nanos) {
        try {
            Thread.sleep(nanos / 1_000_000, (int) (nanos % 1_000_000));
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            throw new IllegalStateException(e);
        }
    }

    private static long timed(Batch batch, int calls) {
        long start = System.nanoTime();
        batch.run(calls);
        return System.nanoTime() - start;
    }

    /** Calls that fill about BATCH_NANOS, after a first warm-up of the side. */
    private static int callsPerBatch(Batch batch) {
        int calls = 1;
        for (;;) {
            long took = timed(batch, calls);
            if (took >= BATCH_NANOS || calls >= 1 << 20) {
                return calls;
            }
            calls = took <= 0 ? calls * 16 : (int) Math.min(1 << 20, Math.max(calls * 2L, calls * BATCH_NANOS / took));
        }
    }

    private static int logLinesOf(Batch batch) {
        long mark = log.mark();
        batch.run(1);
        return log.since(mark).size();
    }

    private static byte[] readAllBytes(Path path) {
        try {
            return Files.readAllBytes(path);
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
    }

    private static void truncateLog() {
        try (RandomAccessFile file = new RandomAccessFile(logFile.toFile(), "rw")) {
            file.setLength(0);
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
    }

    /** Starts the handset's modem simulator and waits for its word that it serves. */
    private static Process startModem(Path root) throws IOException {
        String simulator = required(System.getProperty("orvalex.modem.sim"), "-Dorvalex.modem.sim");
        Process process = new ProcessBuilder(simulator, "--root", root.toString(), "--exit-with-parent")
                .redirectErrorStream(true).start();
        BufferedReader output = new BufferedReader(
                new InputStreamReader(process.getInputStream(), StandardCharsets.UTF_8));
        StringBuilder printed = new StringBuilder();
        for (String line = output.readLine(); ; line = output.readLine()) {
            if (line == null) {
                throw new IllegalStateException("the modem simulator did not start:\n" + printed);
            }
            printed.append(line).append('\n');
            if (line.contains(": serving ")) {
                break;
            }
        }
        Thread drain = new Thread(() -> {
            try {
                while (output.readLine() != null) {
                    // what it prints from here on is of no interest
                }
            } catch (IOException e) {
                // it ended
            }
        });
        drain.setDaemon(true);
        drain.start();
        return process;
    }

    // ---- printing ----------------------------------------------------------

    private static void header() {
        System.out.printf("%-72s %7s  %-13s  %s%n", "subject / floor", "median", "middle half", "target");
    }

    private static void row(String name, double[] ratios, double target, String note) {
        double[] sorted = ratios.clone();
        Arrays.sort(sorted);
        double median = quantile(sorted, 0.5);
        String spread = String.format("%.2f-%.2f", quantile(sorted, 0.25), quantile(sorted, 0.75));
        List<String> verdict = new ArrayList<>();
        if (target > 0) {
            verdict.add(String.format("<= %.2f %s", target, median <= target ? "met" : "MISSED"));
        }
        if (!note.isEmpty()) {
            verdict.add(target > 0 ? "(" + note + ")" : note);
        }
        System.out.printf("%-72s %7.2f  %-13s  %s%n", name, median, spread, String.join(" ", verdict));
        System.out.flush();
    }

    private static double quantile(double[] sorted, double at) {
        double position = at * (sorted.length - 1);
        int below = (int) position;
        int above = Math.min(below + 1, sorted.length - 1);
        double weight = position - below;
        return sorted[below] * (1 - weight) + sorted[above] * weight;
    }
}
