// SPDX-License-Identifier: Apache-2.0
package com.android.velmor.orvalex.plan;

import com.android.velmor.orvalex.testing.Runs;

import java.io.IOException;
import java.io.UncheckedIOException;
import java.net.ServerSocket;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.TimeUnit;

/**
 * Debian's adb with simulated handsets on it: an adb server of its own on a
 * private port (ANDROID_ADB_SERVER_PORT), so that no user's server is met,
 * and an orvalex-adbd per handset, connected. Closing stops the daemons and
 * kills the server, however the test ended.
 */
final class RealAdb implements AutoCloseable {
    private static final int WAIT_STEPS = 200;
    private static final long STEP_MILLIS = 50;

    /** A served handset: its folder, its serial on adb and its daemon. */
    record Daemon(Path handset, String serial, Process process) {}

    private final Path work;
    private final int serverPort;
    private final List<Process> processes = new ArrayList<>();
    private int started;

    RealAdb(Path work) {
        this.work = work;
        try (ServerSocket probe = new ServerSocket(0)) {
            serverPort = probe.getLocalPort();
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
        Runs.Ran ran = adb("start-server");
        if (ran.exit() != 0) {
            throw new AssertionError("adb's server does not start: " + ran.out() + ran.err());
        }
    }

    /** {@code builder} with this server's port. */
    ProcessBuilder onThisServer(ProcessBuilder builder) {
        builder.environment().put("ANDROID_ADB_SERVER_PORT", String.valueOf(serverPort));
        return builder;
    }

    /** adb ARGS... on this server. */
    Runs.Ran adb(String... args) {
        List<String> command = new ArrayList<>(List.of("adb"));
        command.addAll(List.of(args));
        return Runs.run(onThisServer(new ProcessBuilder(command)));
    }

    /** scripts/orvalex ARGS... with this server's handsets on adb. */
    Runs.Ran orvalex(String... args) {
        return Runs.run(onThisServer(Runs.orvalex(args)));
    }

    /**
     * The modem simulator of {@code handset}, started before its daemon so
     * that the daemon's commands use it; it writes each command line it
     * hears to {@code record}.
     */
    void recordModem(Path handset, Path record) {
        String name = "modem-" + started;
        Process modem = start(new ProcessBuilder(Runs.build().resolve("bin/orvalex-modem-sim").toString(), "--root",
                handset.toString(), "--record", record.toString()), name);
        untilFileSays(work.resolve(name + ".out"), "serving", modem);
    }

    /** orvalex-adbd on {@code handset} with {@code options}, on a free port, connected and listed as ready. */
    Daemon serve(Path handset, String... options) {
        String name = "adbd-" + started;
        List<String> command = new ArrayList<>(List.of(Runs.build().resolve("bin/orvalex-adbd").toString(), "--root",
                handset.toString(), "--port", "0"));
        command.addAll(List.of(options));
        ProcessBuilder builder = new ProcessBuilder(command);
        builder.environment().put("TMPDIR", work.toString());
        Process daemon = start(builder, name);
        String line = untilFileSays(work.resolve(name + ".out"), "serving", daemon);
        String serial = "127.0.0.1:" + line.substring(line.lastIndexOf(':') + 1);
        adb("connect", serial);
        for (int step = 0; step < WAIT_STEPS; step++) {
            if (adb("devices").out().contains("\n" + serial + "\tdevice\n")) {
                return new Daemon(handset, serial, daemon);
            }
            sleep();
        }
        throw new AssertionError("adb does not list " + serial + ": " + adb("devices").out());
    }

    @Override
    public void close() {
        // The daemons before the modems they use: the last started first.
        for (int i = processes.size() - 1; i >= 0; i--) {
            Process process = processes.get(i);
            process.destroy();
            try {
                if (!process.waitFor(10, TimeUnit.SECONDS)) {
                    process.destroyForcibly().waitFor();
                }
            } catch (InterruptedException e) {
                Thread.currentThread().interrupt();
            }
        }
        adb("kill-server");
    }

    private Process start(ProcessBuilder builder, String name) {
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
            try {
                String said = Files.readString(file, StandardCharsets.UTF_8);
                if (said.contains(word) && said.contains("\n")) {
                    return said.substring(0, said.indexOf('\n'));
                }
            } catch (IOException e) {
                throw new UncheckedIOException(e);
            }
            sleep();
        }
        throw new AssertionError(file.getFileName() + " did not start: "
                + Plans.read(Path.of(file.toString().replace(".out", ".err"))));
    }

    private static void sleep() {
        try {
            Thread.sleep(STEP_MILLIS);
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            throw new AssertionError(e);
        }
    }
}
