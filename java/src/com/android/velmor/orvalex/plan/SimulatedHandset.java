// SPDX-License-Identifier: Apache-2.0
package com.android.velmor.orvalex.plan;

import com.android.velmor.orvalex.capture.Adb;
import com.android.velmor.orvalex.menu.HandsetModem;
import com.android.velmor.orvalex.menu.LogCapture;
import com.android.velmor.orvalex.menu.MenuCatalog;
import com.android.velmor.orvalex.menu.Session;

import java.io.IOException;
import java.io.InputStream;
import java.io.UncheckedIOException;
import java.lang.reflect.Method;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.concurrent.CompletableFuture;
import java.util.concurrent.ExecutionException;
import java.util.concurrent.TimeUnit;

/**
 * The simulated handset of this process's device root: menu methods run
 * here through the menu's session, console items through the host build's
 * orvalex-console on the same root (its log lines reach the same capture),
 * properties from system/build.prop as the host property service reads
 * them, and files from the root, never through a link out of it.
 */
public final class SimulatedHandset implements PlanHandset {
    /** As the host property service: a value longer than this is not set. */
    private static final int PROPERTY_VALUE_MAX = 91;
    private static final long CONSOLE_LIMIT_SECONDS = 60;

    private final Path root;
    private final Session session;
    private final HandsetModem modem;
    private final LogCapture capture;
    private final Path console;

    /**
     * @param root the device root the library works on (ORVALEX_DEVICE_ROOT)
     * @param console the host build's orvalex-console
     */
    public SimulatedHandset(Path root, Session session, HandsetModem modem, LogCapture capture, Path console) {
        this.root = root;
        this.session = session;
        this.modem = modem;
        this.capture = capture;
        this.console = console;
    }

    @Override
    public String serial() {
        String serial = properties().get("ro.serialno");
        return serial != null && !serial.isEmpty() ? serial : root.getFileName().toString();
    }

    @Override
    public String model() {
        return properties().getOrDefault("ro.product.model", "");
    }

    @Override
    public Measured measure(Plan.Item item, Map<String, Object> results) throws Unreachable {
        Plan.Run run = item.run();
        if (run instanceof Plan.MethodRun method) {
            return method(method, results);
        }
        if (run instanceof Plan.ConsoleRun command) {
            if (command.words().get(0).equals("at")) {
                serveModem();
            }
            long mark = mark();
            ConsoleRan ran = console(command.words());
            return PlanHandset.console(command, ran, logSince(mark));
        }
        if (run instanceof Plan.ModemRun at) {
            serveModem();
            long mark = mark();
            ConsoleRan ran = console(PlanHandset.consoleWords(at));
            return PlanHandset.modem(ran, logSince(mark));
        }
        if (run instanceof Plan.NvRun nv) {
            long mark = mark();
            ConsoleRan ran = console(PlanHandset.consoleWords(nv));
            return PlanHandset.nv(nv, ran, logSince(mark));
        }
        if (run instanceof Plan.PropertyRun property) {
            return Measured.text(properties().getOrDefault(property.name(), ""), List.of());
        }
        return file(((Plan.FileRun) run).path());
    }

    private Measured method(Plan.MethodRun run, Map<String, Object> results) throws Unreachable {
        Method method = run.method();
        if (MenuCatalog.talksToModem(method)) {
            serveModem();
        }
        Class<?>[] types = method.getParameterTypes();
        Object[] values = new Object[types.length];
        for (int i = 0; i < types.length; i++) {
            Plan.Argument argument = run.arguments().get(i);
            if (argument.resultOf() == null) {
                values[i] = MenuCatalog.convert(types[i], argument.word());
                continue;
            }
            if (!results.containsKey(argument.resultOf())) {
                throw new Unreachable("item " + argument.resultOf() + " gave no result for this one to use");
            }
            Object value = results.get(argument.resultOf());
            try {
                values[i] = types[i] == int.class && value instanceof Integer ? value
                        : MenuCatalog.convert(types[i], String.valueOf(value));
            } catch (IllegalArgumentException e) {
                return Measured.nothing("$" + argument.resultOf() + ": " + e.getMessage(), List.of());
            }
        }
        Session.Valued called = session.callKeepingValue(method, values);
        List<String> log = called.outcome().log().stream().map(LogCapture.Line::shown).toList();
        if (called.threw()) {
            return Measured.nothing("the method " + called.outcome().result(), log);
        }
        Object value = called.value();
        String text = method.getReturnType() == void.class ? "(void)" : String.valueOf(value);
        return new Measured(text, null, log, value);
    }

    private void serveModem() throws Unreachable {
        String fault = modem.serve();
        if (fault != null) {
            throw new Unreachable("the modem simulator did not start: " + fault.strip());
        }
    }

    private long mark() {
        return capture == null ? 0 : capture.mark();
    }

    private List<String> logSince(long mark) {
        return capture == null ? List.of() : capture.since(mark).stream().map(LogCapture.Line::shown).toList();
    }

    /**
     * Runs orvalex-console on the root, with no input and a time limit, deaf
     * to SIGINT, so that the item under way ends as it would have.
     */
    private ConsoleRan console(List<String> words) throws Unreachable {
        List<String> command = new ArrayList<>(List.of(console.toString()));
        command.addAll(words);
        Process process;
        try {
            ProcessBuilder builder = new ProcessBuilder(Adb.deafToInterrupt(command))
                    .redirectInput(new java.io.File("/dev/null"));
            builder.environment().put("ORVALEX_DEVICE_ROOT", root.toString());
            process = builder.start();
        } catch (IOException e) {
            throw new Unreachable("cannot run " + console + ": " + e.getMessage());
        }
        CompletableFuture<String> out = drain(process.getInputStream());
        CompletableFuture<String> err = drain(process.getErrorStream());
        try {
            if (!process.waitFor(CONSOLE_LIMIT_SECONDS, TimeUnit.SECONDS)) {
                process.destroyForcibly();
                throw new Unreachable("the console gave no answer within " + CONSOLE_LIMIT_SECONDS + " s");
            }
            List<String> lines = new ArrayList<>(Arrays.asList(out.get().split("\n", -1)));
            if (!lines.isEmpty() && lines.get(lines.size() - 1).isEmpty()) {
                lines.remove(lines.size() - 1);
            }
            return new ConsoleRan(process.exitValue(), lines, err.get());
        } catch (InterruptedException e) {
            process.destroyForcibly();
            Thread.currentThread().interrupt();
            throw new Unreachable("interrupted");
        } catch (ExecutionException e) {
            throw new Unreachable("cannot read what the console printed: " + e.getCause().getMessage());
        }
    }

    private static CompletableFuture<String> drain(InputStream stream) {
        return CompletableFuture.supplyAsync(() -> {
            try (stream) {
                return new String(stream.readAllBytes(), StandardCharsets.UTF_8);
            } catch (IOException e) {
                throw new UncheckedIOException(e);
            }
        });
    }

    /**
     * system/build.prop as the host property service reads it: comment
     * lines skipped, blanks around name and value dropped, a later line
     * wins, a value longer than the property limit not set.
     */
    private Map<String, String> properties() {
        Map<String, String> properties = new HashMap<>();
        Measured file = readStart("/system/build.prop", Integer.MAX_VALUE);
        if (file.text() == null) {
            return properties;
        }
        String text = new String(file.text().getBytes(StandardCharsets.ISO_8859_1), StandardCharsets.UTF_8);
        for (String line : text.split("\n")) {
            String stripped = line.strip();
            int equals = stripped.indexOf('=');
            if (stripped.isEmpty() || stripped.startsWith("#") || equals <= 0) {
                continue;
            }
            String name = stripped.substring(0, equals).strip();
            String value = stripped.substring(equals + 1).strip();
            if (!name.isEmpty() && value.getBytes(StandardCharsets.UTF_8).length <= PROPERTY_VALUE_MAX) {
                properties.put(name, value);
            }
        }
        return properties;
    }

    private Measured file(String path) {
        Measured start = readStart(path, FIRST_LINE_LIMIT);
        return start.text() == null ? start
                : Measured.text(PlanHandset.firstLine(start.text().getBytes(StandardCharsets.ISO_8859_1)), List.of());
    }

    /**
     * At most {@code limit} bytes of the file at a device path, as chars
     * 0..255; nothing, with the reason, for a file that is not there, is no
     * regular file or lies (through a link) outside the root.
     */
    private Measured readStart(String path, int limit) {
        String cannot = "cannot read " + path;
        try {
            Path realRoot = root.toRealPath();
            Path file = root.resolve(path.substring(1)).toRealPath();
            if (!file.startsWith(realRoot) || !Files.isRegularFile(file)) {
                return Measured.nothing(cannot, List.of());
            }
            try (InputStream in = Files.newInputStream(file)) {
                return Measured.text(new String(in.readNBytes(limit), StandardCharsets.ISO_8859_1), List.of());
            }
        } catch (IOException e) {
            return Measured.nothing(cannot, List.of());
        }
    }
}
