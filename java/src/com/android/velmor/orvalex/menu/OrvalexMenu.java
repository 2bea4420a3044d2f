// SPDX-License-Identifier: Apache-2.0
package com.android.velmor.orvalex.menu;

import com.android.velmor.orvalex.Orvalex;

import java.io.BufferedReader;
import java.io.File;
import java.io.FileDescriptor;
import java.io.FileOutputStream;
import java.io.IOException;
import java.io.InputStreamReader;
import java.io.OutputStream;
import java.io.PrintStream;
import java.io.UncheckedIOException;
import java.lang.reflect.Method;
import java.nio.charset.Charset;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.function.Supplier;
import org.jline.terminal.Terminal;
import org.jline.terminal.TerminalBuilder;
import org.jline.terminal.impl.ExecPty;
import org.jline.terminal.impl.PosixSysTerminal;

/**
 * Command-line menu: runs the library's methods in this JVM against the
 * device root the launcher set (ORVALEX_DEVICE_ROOT). scripts/orvalex is its
 * launcher: the command line's grammar, its usage text and its messages are
 * the launcher's, and here arrive the words after the launcher's options as
 * it judged them, one of {@code call METHOD ARGS...}, {@code shell}, {@code
 * report [--json]} and {@code list}. What needs the menu's methods to judge
 * (a method, an argument's value, a script) is judged here.
 *
 * <p>The launcher tells whether standard input and standard output are
 * terminals with -Dorvalex.stdin.terminal and -Dorvalex.stdout.terminal
 * (true|false; without them, the JVM's console decides), names the
 * handset's modem simulator with -Dorvalex.modem.sim (see {@link
 * HandsetModem}) and its temporary folder with -Dorvalex.scratch, which the
 * menu removes when it ends, however it ends but by SIGKILL.
 */
public final class OrvalexMenu {
    /** A read-only query of the report, with its arguments. */
    private record Query(String method, Object... args) {
        /** "getSHVersion(0)", as the report's METHOD column shows the call. */
        String shown() {
            StringBuilder shown = new StringBuilder(method).append('(');
            for (int i = 0; i < args.length; i++) {
                if (i > 0) {
                    shown.append(", ");
                }
                shown.append(args[i] instanceof String text ? Session.quote(text) : String.valueOf(args[i]));
            }
            return shown.append(')').toString();
        }
    }

    /** The report's queries, made when a report runs. */
    private static final class Report {
        static final List<Query> QUERIES = List.of(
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

        /** Each query as its row shows it, made once: the text is the same at every report. */
        static final String[] SHOWN = new String[QUERIES.size()];
        /** The METHOD column's width: its widest text. */
        static final int NAME_WIDTH;

        static {
            int widest = "METHOD".length();
            for (int i = 0; i < SHOWN.length; i++) {
                SHOWN[i] = QUERIES.get(i).shown();
                widest = Math.max(widest, SHOWN[i].length());
            }
            NAME_WIDTH = widest;
        }
    }

    /**
     * Makes the menu object (and so loads the library) at the first call. A
     * class, not a method reference: a lambda's first use costs a run more
     * than its call.
     */
    private static final class MenuObject implements Supplier<Object> {
        @Override
        public Object get() {
            return new Orvalex();
        }
    }

    /** The report's RESULT column is at most this wide; a longer result runs past it on a row of its own. */
    private static final int RESULT_COLUMN_MAX = 48;

    /** The menu class's natives, looked up once for the whole run. */
    private static final MenuCatalog CATALOG = MenuCatalog.ofNatives(Orvalex.class);

    private OrvalexMenu() {}

    public static void main(String[] args) {
        removeScratchAtExit();
        String command = args.length > 0 ? args[0] : "";
        List<String> rest = args.length > 0 ? Arrays.asList(args).subList(1, args.length) : List.of();
        try {
            switch (command) {
                case "call" -> {
                    if (!rest.isEmpty()) {
                        System.exit(session().run(CallScript.calls(rest)));
                    }
                }
                case "shell" -> {
                    if (rest.isEmpty()) {
                        System.exit(shell());
                    }
                }
                case "report" -> {
                    if (rest.isEmpty() || rest.equals(List.of("--json"))) {
                        System.exit(rest.isEmpty() ? report(session(), System.out, standardOutputCharset())
                                : reportJson());
                    }
                }
                case "plan" -> System.exit(com.android.velmor.orvalex.plan.PlanCommand.main(rest, CATALOG, session()));
                case "list" -> {
                    if (rest.isEmpty()) {
                        list();
                        return;
                    }
                }
                default -> {}
            }
        } catch (IllegalArgumentException e) {
            System.err.println("orvalex: " + e.getMessage());
            System.exit(2);
        }
        // Words the launcher would not have passed: the jar was run some other way.
        System.err.println("orvalex: run the menu through scripts/orvalex (orvalex --help tells how)");
        System.exit(2);
    }

    /** The methods the report calls: those of the menu that change nothing of the handset. */
    public static java.util.Set<String> readOnlyMethods() {
        java.util.Set<String> names = new java.util.TreeSet<>();
        for (Query query : Report.QUERIES) {
            names.add(query.method());
        }
        return names;
    }

    /** The launcher's temporary folder (its log capture) goes when the menu ends. */
    private static void removeScratchAtExit() {
        String scratch = System.getProperty("orvalex.scratch");
        if (scratch == null || scratch.isEmpty()) {
            return;
        }
        Runtime.getRuntime().addShutdownHook(new ScratchRemoval(Path.of(scratch)));
    }

    /** Removes the launcher's folder as the JVM ends. A class, not a lambda: every run makes one. */
    private static final class ScratchRemoval extends Thread {
        private final Path folder;

        ScratchRemoval(Path folder) {
            this.folder = folder;
        }

        @Override
        public void run() {
            removeTree(folder);
        }
    }

    /** Removes {@code folder} and all in it, children first, with no stream: it runs at every run's end. */
    private static void removeTree(Path folder) {
        removeTree(folder.toFile());
    }

    private static void removeTree(File file) {
        File[] children = file.isDirectory() && !Files.isSymbolicLink(file.toPath()) ? file.listFiles() : null;
        if (children != null) {
            for (File child : children) {
                removeTree(child);
            }
        }
        file.delete();  // what cannot be removed, the launcher removes
    }

    private static Session session() {
        return new Session(CATALOG, new MenuObject(), LogCapture.fromEnvironment(), System.out, System.err,
                HandsetModem.fromLauncher());
    }

    private static int shell() {
        boolean inputTerminal = launcherSays("orvalex.stdin.terminal", System.console() != null);
        boolean outputTerminal = launcherSays("orvalex.stdout.terminal", System.console() != null);
        boolean errorTerminal = launcherSays("orvalex.stderr.terminal", false);
        // The line editor draws on a terminal only: with the output taken
        // (orvalex shell | tee log), it draws on standard error, and the
        // output holds what the calls print alone.
        if (!inputTerminal || (!outputTerminal && !errorTerminal)) {
            return session().run(CallScript.lines(standardInput()));
        }
        try (Terminal system = outputTerminal ? TerminalBuilder.builder().system(true).build()
                : new PosixSysTerminal("orvalex", System.getenv("TERM"), new StandardErrorPty(((ExecPty) ExecPty.current()).getName()),
                        StandardCharsets.UTF_8.name(), true, Terminal.SignalHandler.SIG_DFL)) {
            new MenuShell(session(), system, historyFile()).run();
            return 0;
        } catch (IOException e) {
            throw new UncheckedIOException("cannot open the terminal", e);
        }
    }

    /**
     * The history file in the user's home, or null (history in memory only) when that home is no
     * existing folder: the shell never makes one.
     */
    private static Path historyFile() {
        String home = System.getenv("HOME");
        if (home == null || home.isEmpty()) {
            home = System.getProperty("user.home");
        }
        if (home == null || home.isEmpty()) {
            return null;
        }
        Path folder = Path.of(home);
        return Files.isDirectory(folder) ? folder.resolve(".orvalex_history") : null;
    }

    private static boolean launcherSays(String property, boolean otherwise) {
        String told = System.getProperty(property);
        return told != null ? Boolean.parseBoolean(told) : otherwise;
    }

    /** The terminal of standard input, its output written to standard error: the line editor's side. */
    private static final class StandardErrorPty extends ExecPty {
        StandardErrorPty(String name) {
            super(name, true);
        }

        @Override
        public OutputStream getSlaveOutput() {
            return new FileOutputStream(FileDescriptor.err);
        }
    }

    private static List<String> standardInput() {
        List<String> lines = new ArrayList<>();
        try (BufferedReader in = new BufferedReader(new InputStreamReader(System.in, StandardCharsets.UTF_8))) {
            for (String line = in.readLine(); line != null; line = in.readLine()) {
                lines.add(line);
            }
        } catch (IOException e) {
            throw new UncheckedIOException("cannot read standard input", e);
        }
        return lines;
    }

    private static int reportJson() {
        Session session = session();
        if (!session.prepare(reportMethods(session))) {
            return 1;
        }
        System.out.print(ReportJson.write(reportEntries(session)));
        System.out.flush();
        return 0;
    }

    /** The methods the report calls, for the session to make sure of the modem first. */
    private static List<Method> reportMethods(Session session) {
        List<Method> methods = new ArrayList<>(Report.QUERIES.size());
        for (Query query : Report.QUERIES) {
            methods.add(session.catalog().method(query.method()));
        }
        return methods;
    }

    /** Runs every query of the report through {@code session}: what {@code report --json} prints. */
    public static List<ReportJson.Entry> reportEntries(Session session) {
        List<ReportJson.Entry> entries = new ArrayList<>();
        for (Query query : Report.QUERIES) {
            Method method = session.catalog().method(query.method());
            Session.Valued called = session.callKeepingValue(method, query.args());
            Session.Outcome outcome = called.outcome();
            String nv114 = "readNv114".equals(query.method()) ? Orvalex.m_nv114 : null;
            entries.add(new ReportJson.Entry(query.method(), List.of(query.args()), called.value(), nv114,
                    called.threw() ? outcome.result() : null, outcome.log()));
        }
        return entries;
    }

    /**
     * Runs every query of the report through {@code session} and prints the
     * table to {@code out}, which encodes text with {@code charset}; the
     * benchmarks time it as the menu runs it.
     */
    public static int report(Session session, PrintStream out, Charset charset) {
        if (!session.prepare(reportMethods(session))) {
            return 1;
        }
        int queries = Report.QUERIES.size();
        String[] results = new String[queries];
        List<List<LogCapture.Line>> logs = new ArrayList<>(queries);
        int resultWidth = "RESULT".length();
        int logLines = 0;
        for (int q = 0; q < queries; q++) {
            Query query = Report.QUERIES.get(q);
            Session.Outcome outcome = session.call(session.catalog().method(query.method()), query.args());
            String result = outcome.result();
            if ("readNv114".equals(query.method())) {
                result += "  m_nv114=" + Session.quote(Orvalex.m_nv114);
            }
            results[q] = result;
            logs.add(outcome.log());
            resultWidth = Math.max(resultWidth, Math.min(result.length(), RESULT_COLUMN_MAX));
            logLines += outcome.log().size();
        }
        int nameWidth = Report.NAME_WIDTH;
        // One text for the whole table, padded by hand, no row of its own
        // made: a format or a text per row would cost the report more than
        // most of its calls.
        StringBuilder table = new StringBuilder((queries + logLines + 2) * (nameWidth + resultWidth + 64));
        appendRow(table, nameWidth, resultWidth, "METHOD", "RESULT").append("LOG").append(LINE_END);
        for (int q = 0; q < queries; q++) {
            String result = results[q];
            List<LogCapture.Line> log = logs.get(q);
            appendRow(table, nameWidth, resultWidth, Report.SHOWN[q], result);
            for (int i = 0; i < log.size(); i++) {
                if (i > 0 || result.length() > resultWidth) {
                    // A later line, or the first after a result wider than its column: a row of its own.
                    appendRow(table.append(LINE_END), nameWidth, resultWidth, "", "");
                }
                table.append(log.get(i).shown());
            }
            table.append(LINE_END);
        }
        print(table.toString(), out, charset);
        return 0;
    }

    /**
     * The charset of System.out, as the JVM chose it: sun.stdout.encoding
     * when it names one, else the default.
     */
    static Charset standardOutputCharset() {
        String named = System.getProperty("sun.stdout.encoding");
        try {
            return named != null ? Charset.forName(named) : Charset.defaultCharset();
        } catch (IllegalArgumentException e) {
            return Charset.defaultCharset();
        }
    }

    /** Every ASCII char a report shows, for a look at whether a charset writes each as its one byte. */
    private static final String ASCII_SHOWN;

    static {
        StringBuilder shown = new StringBuilder("\n\r");
        for (char c = ' '; c <= '~'; c++) {
            shown.append(c);
        }
        ASCII_SHOWN = shown.toString();
    }

    /**
     * Prints {@code text} to {@code out} as out.print would: an ASCII text
     * for a charset that writes ASCII as it stands goes as its bytes in one
     * write, not through the stream's encoder, which costs a report's
     * table more than its building.
     */
    static void print(String text, PrintStream out, Charset charset) {
        byte[] bytes = text.getBytes(StandardCharsets.UTF_8);
        if (bytes.length == text.length()
                && Arrays.equals(ASCII_SHOWN.getBytes(charset), ASCII_SHOWN.getBytes(StandardCharsets.US_ASCII))) {
            out.write(bytes, 0, bytes.length);  // UTF-8 of an ASCII text: its ASCII bytes
        } else {
            out.print(text);
        }
        out.flush();
    }

    private static final String LINE_END = System.lineSeparator();

    /**
     * One row's name and result columns as "%-Ns  %-Ms  " would print them,
     * its log line to come.
     */
    private static StringBuilder appendRow(StringBuilder table, int nameWidth, int resultWidth, String name,
            String result) {
        pad(table.append(name), nameWidth - name.length()).append("  ");
        return pad(table.append(result), resultWidth - result.length()).append("  ");
    }

    /** Appends {@code spaces} blanks (none for a text as wide as its column or wider). */
    private static StringBuilder pad(StringBuilder text, int spaces) {
        for (int i = 0; i < spaces; i++) {
            text.append(' ');
        }
        return text;
    }

    private static void list() {
        for (Method method : CATALOG.methods()) {
            System.out.println(MenuCatalog.signature(method));
        }
    }
}
