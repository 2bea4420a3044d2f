// SPDX-License-Identifier: Apache-2.0
package com.android.velmor.orvalex.capture;

import com.android.velmor.orvalex.testing.Runs;

import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStreamReader;
import java.net.ServerSocket;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.attribute.PosixFilePermissions;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.concurrent.TimeUnit;

/**
 * A simulated handset on Debian's adb, as a user puts one there:
 * orvalex-adbd serving its root on loopback, connected to an adb server of
 * this test's own on a private port (ANDROID_ADB_SERVER_PORT), which
 * {@link #close()} stops with the daemon. The adb on the runs' PATH is
 * Debian's behind a two-line wrapper that writes each command line to
 * {@link #calls()}, so that a test can tell how the capture used it.
 */
final class RealAdb implements AutoCloseable {
    private static final long START_LIMIT_MS = 20_000;

    private final Path work;
    private final int serverPort;
    private Process daemon;
    private String serial;

    private RealAdb(Path work) throws IOException {
        this.work = work;
        try (ServerSocket probe = new ServerSocket(0)) {
            serverPort = probe.getLocalPort();
        }
        Path bin = Files.createDirectories(work.resolve("bin"));
        Path wrapper = bin.resolve("adb");
        Files.writeString(wrapper, "#!/bin/sh\nprintf '%s\\n' \"$*\" >>'" + calls() + "'\nexec '"
                + debianAdb() + "' \"$@\"\n");
        Files.setPosixFilePermissions(wrapper, PosixFilePermissions.fromString("rwxr-xr-x"));
        Runs.Ran started = Runs.run(adb("start-server"));
        if (started.exit() != 0) {
            throw new IllegalStateException("adb's server does not start: " + started.err());
        }
    }

    /** An adb server with no handset connected. */
    static RealAdb withoutHandset(Path work) throws IOException {
        return new RealAdb(work);
    }

    /** The handset {@code root} served by orvalex-adbd with {@code options} (--legacy-shell), connected. */
    static RealAdb serving(Path work, Path root, String... options) throws IOException, InterruptedException {
        RealAdb adb = new RealAdb(work);
        try {
            adb.startDaemon(root, options);
        } catch (IOException | InterruptedException | RuntimeException e) {
            adb.close();
            throw e;
        }
        return adb;
    }

    private void startDaemon(Path root, String... options) throws IOException, InterruptedException {
        List<String> command = new ArrayList<>(List.of(Runs.build().resolve("bin/orvalex-adbd").toString(),
                "--root", root.toString(), "--port", "0"));
        command.addAll(List.of(options));
        daemon = new ProcessBuilder(command).redirectError(work.resolve("daemon.err").toFile()).start();
        // Its first line names the port it listens on.
        String line = new BufferedReader(new InputStreamReader(daemon.getInputStream(), StandardCharsets.UTF_8))
                .readLine();
        if (line == null) {
            throw new IllegalStateException("orvalex-adbd did not start: " + Twins.read(work.resolve("daemon.err")));
        }
        serial = "127.0.0.1:" + line.substring(line.lastIndexOf(':') + 1);
        Runs.run(adb("connect", serial));
        long deadline = System.currentTimeMillis() + START_LIMIT_MS;
        while (!Runs.run(adb("devices")).out().lines().anyMatch(listed -> listed.equals(serial + "\tdevice"))) {
            if (System.currentTimeMillis() > deadline) {
                throw new IllegalStateException("adb does not list " + serial);
            }
            Thread.sleep(50);
        }
        Files.deleteIfExists(calls());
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

    /** The handset's serial as adb lists it. */
    String serial() {
        return serial;
    }

    /** The environment a run needs to reach this server through the wrapper. */
    Map<String, String> environment() {
        return Map.of("ANDROID_ADB_SERVER_PORT", String.valueOf(serverPort),
                "PATH", work.resolve("bin") + ":" + System.getenv("PATH"));
    }

    /** The adb command lines run since the handset was connected, one a line. */
    Path calls() {
        return work.resolve("adb-calls");
    }

    List<String> callLines() {
        return Twins.read(calls()).lines().toList();
    }

    private ProcessBuilder adb(String... args) {
        List<String> command = new ArrayList<>(List.of(debianAdb()));
        command.addAll(List.of(args));
        ProcessBuilder builder = new ProcessBuilder(command);
        builder.environment().put("ANDROID_ADB_SERVER_PORT", String.valueOf(serverPort));
        return builder;
    }

    @Override
    public void close() {
        Runs.run(adb("kill-server"));
        if (daemon != null) {
            daemon.destroy();
            try {
                if (!daemon.waitFor(10, TimeUnit.SECONDS)) {
                    daemon.destroyForcibly().waitFor();
                }
            } catch (InterruptedException e) {
                daemon.destroyForcibly();
                Thread.currentThread().interrupt();
            }
            daemon = null;
        }
    }
}
