// SPDX-License-Identifier: Apache-2.0
package com.android.velmor.orvalex.testing;

import java.io.IOException;
import java.io.UncheckedIOException;
import java.net.ServerSocket;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.attribute.PosixFilePermissions;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.concurrent.TimeUnit;
import java.util.function.IntSupplier;

/**
 * Simulated handsets on Debian's adb, as a user puts them there: an adb
 * server of this fixture's own on a private port (ANDROID_ADB_SERVER_PORT),
 * so that no user's server is met, and an orvalex-adbd per handset serving
 * its root on loopback, connected. The runs' PATH puts Debian's adb behind a
 * two-line wrapper that writes each command line to {@link #calls()}, so that
 * a test can tell how a run used adb. {@link #close()} stops the daemons,
 * the modem simulators and the server, however the test ended.
 *
 * <p>No port is picked and then hoped for: each daemon binds port 0 and
 * names the port on its ready line, and the server, which must be told its
 * port, runs in the foreground, where a port taken meanwhile ends it at
 * once; then it starts again on another.
 */
public final class RealAdb implements AutoCloseable {
    private static final int WAIT_STEPS = 400;
    private static final long STEP_MILLIS = 50;
    private static final int SERVER_TRIES = 5;
    private static final long STOP_SECONDS = 10;
    // Debian's adb logs setting up its keys right after its listener is bound,
    // and nothing before a port it cannot bind ends it.
    private static final String SERVER_LISTENING = "adb_auth_init";

    /** A served handset: its folder, its serial on adb and its daemon. */
    public record Daemon(Path handset, String serial, Process process) {}

    private final Path work;
    private final String debianAdb = debianAdb();
    // Started order: close() stops the last started first, daemons before the modems they use.
    private final List<Process> processes = new ArrayList<>();
    private final List<Daemon> daemons = new ArrayList<>();
    private Process server;
    private int serverPort;
    private int started;

    private RealAdb(Path work) {
        this.work = work;
        try {
            Path wrapper = Files.createDirectories(work.resolve("bin")).resolve("adb");
            Files.writeString(wrapper, "#!/bin/sh\nprintf '%s\\n' \"$*\" >>'" + calls() + "'\nexec '" + debianAdb
                    + "' \"$@\"\n");
            Files.setPosixFilePermissions(wrapper, PosixFilePermissions.fromString("rwxr-xr-x"));
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
    }

    /** An adb server of its own in {@code work}, with no handset connected yet. */
    public static RealAdb start(Path work) {
        return start(work, RealAdb::pickPort);
    }

    /** {@link #start(Path)} with the server's ports, one a try, from {@code ports}. */
    static RealAdb start(Path work, IntSupplier ports) {
        RealAdb adb = new RealAdb(work);
        try {
            adb.startServer(ports);
        } catch (RuntimeException | Error e) {
            adb.close();
            throw e;
        }
        return adb;
    }

    /** The one handset {@code root} served by orvalex-adbd with {@code options} (--legacy-shell), connected. */
    public static RealAdb serving(Path work, Path root, String... options) {
        RealAdb adb = start(work);
        try {
            adb.serve(root, options);
        } catch (RuntimeException | Error e) {
            adb.close();
            throw e;
        }
        return adb;
    }

    /**
     * orvalex-adbd on {@code handset} with {@code options}, connected and
     * listed as ready; {@link #calls()} starts afresh.
     */
    public Daemon serve(Path handset, String... options) {
        String name = "adbd-" + started;
        List<String> command = new ArrayList<>(List.of(Runs.build().resolve("bin/orvalex-adbd").toString(), "--root",
                handset.toString(), "--port", "0"));
        command.addAll(List.of(options));
        ProcessBuilder builder = new ProcessBuilder(command);
        builder.environment().put("TMPDIR", work.toString());
        Process process = startLogged(builder, name);
        // 'orvalex-adbd: serving DIR on 127.0.0.1:PORT'
        String line = untilFileSays(work.resolve(name + ".out"), "serving", process);
        String serial = "127.0.0.1:" + line.substring(line.lastIndexOf(':') + 1);
        adb("connect", serial);
        for (int step = 0; step < WAIT_STEPS; step++) {
            if (adb("devices").out().contains("\n" + serial + "\tdevice\n")) {
                Daemon daemon = new Daemon(handset, serial, process);
                daemons.add(daemon);
                try {
                    Files.deleteIfExists(calls());
                } catch (IOException e) {
                    throw new UncheckedIOException(e);
                }
                return daemon;
            }
            sleep();
        }
        throw new AssertionError("adb does not list " + serial + ": " + adb("devices").out());
    }

    /**
     * The modem simulator of {@code handset}, started before its daemon so
     * that the daemon's commands use it; it writes each command line it
     * hears to {@code record}.
     */
    public void recordModem(Path handset, Path record) {
        String name = "modem-" + started;
        Process modem = startLogged(new ProcessBuilder(Runs.build().resolve("bin/orvalex-modem-sim").toString(),
                "--root", handset.toString(), "--record", record.toString()), name);
        untilFileSays(work.resolve(name + ".out"), "serving", modem);
    }

    /** The port this server listens on. */
    int serverPort() {
        return serverPort;
    }

    /** The serial of the one handset served. */
    public String serial() {
        if (daemons.size() != 1) {
            throw new IllegalStateException(daemons.size() + " handsets are served, not one");
        }
        return daemons.get(0).serial();
    }

    /** The environment a run needs to reach this server through the wrapper. */
    public Map<String, String> environment() {
        return Map.of("ANDROID_ADB_SERVER_PORT", String.valueOf(serverPort),
                "PATH", work.resolve("bin") + ":" + System.getenv("PATH"));
    }

    /** {@code builder} with {@link #environment()}. */
    public ProcessBuilder onThisServer(ProcessBuilder builder) {
        builder.environment().putAll(environment());
        return builder;
    }

    /** scripts/orvalex ARGS... with this server's handsets on adb. */
    public Runs.Ran orvalex(String... args) {
        return Runs.run(onThisServer(Runs.orvalex(args)));
    }

    /** Debian's adb ARGS... on this server, past the wrapper. */
    public Runs.Ran adb(String... args) {
        return Runs.run(direct(args));
    }

    /** The adb command lines run through the wrapper since the last handset was connected, one a line. */
    public Path calls() {
        return work.resolve("adb-calls");
    }

    public List<String> callLines() {
        return Runs.readOrEmpty(calls()).lines().toList();
    }

    @Override
    public void close() {
        for (int i = processes.size() - 1; i >= 0; i--) {
            stop(processes.get(i));
        }
        processes.clear();
        if (server != null) {
            if (server.isAlive()) {
                adb("kill-server");
            }
            stop(server);
            server = null;
        }
    }

    private void startServer(IntSupplier ports) {
        StringBuilder tried = new StringBuilder();
        for (int attempt = 1; attempt <= SERVER_TRIES; attempt++) {
            serverPort = ports.getAsInt();
            Path log = work.resolve("adb-server-" + attempt + ".log");
            ProcessBuilder builder = direct("nodaemon", "server")
                    .redirectInput(ProcessBuilder.Redirect.from(Path.of("/dev/null").toFile()))
                    .redirectOutput(log.toFile()).redirectErrorStream(true);
            try {
                // Held at once, so that close() stops it however the wait ends.
                server = builder.start();
            } catch (IOException e) {
                throw new UncheckedIOException(e);
            }
            for (int step = 0; step < WAIT_STEPS && server.isAlive(); step++) {
                if (Runs.readOrEmpty(log).contains(SERVER_LISTENING)) {
                    return;
                }
                sleep();
            }
            // Ended, most likely by a port taken since it was picked; or hung: try another.
            stop(server);
            server = null;
            tried.append("\nport ").append(serverPort).append(": ").append(Runs.readOrEmpty(log).strip());
        }
        throw new AssertionError("adb's server does not start:" + tried);
    }

    /** A port free now; the server's start tells whether it stayed so. */
    private static int pickPort() {
        try (ServerSocket probe = new ServerSocket(0)) {
            return probe.getLocalPort();
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
    }

    private ProcessBuilder direct(String... args) {
        List<String> command = new ArrayList<>(List.of(debianAdb));
        command.addAll(List.of(args));
        ProcessBuilder builder = new ProcessBuilder(command);
        builder.environment().put("ANDROID_ADB_SERVER_PORT", String.valueOf(serverPort));
        return builder;
    }

    private Process startLogged(ProcessBuilder builder, String name) {
        started++;
        try {
            Process process = builder.redirectInput(ProcessBuilder.Redirect.from(Path.of("/dev/null").toFile()))
                    .redirectOutput(work.resolve(name + ".out").toFile())
                    .redirectError(work.resolve(name + ".err").toFile()).start();
            processes.add(process);
            return process;
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
    }

    /** The first line of {@code file} once it holds {@code word}: a started program's ready line. */
    private String untilFileSays(Path file, String word, Process process) {
        for (int step = 0; step < WAIT_STEPS && process.isAlive(); step++) {
            String said = Runs.readOrEmpty(file);
            if (said.contains(word) && said.contains("\n")) {
                return said.substring(0, said.indexOf('\n'));
            }
            sleep();
        }
        throw new AssertionError(file.getFileName() + " did not start: "
                + Runs.readOrEmpty(Path.of(file.toString().replace(".out", ".err"))));
    }

    private static void stop(Process process) {
        process.destroy();
        try {
            if (!process.waitFor(STOP_SECONDS, TimeUnit.SECONDS)) {
                process.destroyForcibly().waitFor();
            }
        } catch (InterruptedException e) {
            process.destroyForcibly();
            Thread.currentThread().interrupt();
        }
    }

    private static void sleep() {
        try {
            Thread.sleep(STEP_MILLIS);
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            throw new AssertionError(e);
        }
    }

    private static String debianAdb() {
        for (String folder : System.getenv("PATH").split(":")) {
            Path adb = Path.of(folder, "adb");
            if (Files.isExecutable(adb)) {
                return adb.toString();
            }
        }
        throw new IllegalStateException("no adb on the PATH (Debian's adb package: apt-get install adb)");
    }
}
