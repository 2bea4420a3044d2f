// SPDX-License-Identifier: Apache-2.0
package com.android.velmor.orvalex.testing;

import java.io.IOException;
import java.io.UncheckedIOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.TimeUnit;

/**
 * The modem simulator serving one handset. Its record of the commands it
 * received and its fault file live in a folder of their own, outside the
 * device root. {@link #close()} stops it with SIGTERM; started with
 * --exit-with-parent, it also stops when this JVM ends.
 */
public final class ModemSimulator implements AutoCloseable {
    /** One command line as the simulator received it, with its CLOCK_MONOTONIC time. */
    public record Received(double seconds, String command) {}

    private static final long START_LIMIT_MS = 10_000;

    private final Process process;
    private final Path dir;

    private ModemSimulator(Process process, Path dir) {
        this.process = process;
        this.dir = dir;
    }

    /** Starts a simulator for {@code handset} with extra options, such as "--set", "ftxon=1". */
    public static ModemSimulator start(Handset handset, String... options) {
        try {
            Path dir = Files.createTempDirectory("orvalex-modem-");
            List<String> command = new ArrayList<>(List.of(ModemChannel.requiredProperty("orvalex.modem.sim"),
                    "--root", handset.root().toString(),
                    "--record", dir.resolve("record").toString(),
                    "--faults", dir.resolve("faults").toString(),
                    "--exit-with-parent"));
            command.addAll(List.of(options));
            Process process = new ProcessBuilder(command).redirectErrorStream(true)
                    .redirectOutput(dir.resolve("output").toFile()).start();
            ModemSimulator simulator = new ModemSimulator(process, dir);
            simulator.awaitServing();
            return simulator;
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
    }

    private void awaitServing() {
        long until = System.currentTimeMillis() + START_LIMIT_MS;
        while (!output().contains(": serving ")) {
            if (!process.isAlive() || System.currentTimeMillis() > until) {
                String output = output();
                process.destroyForcibly();
                deleteFolder();
                throw new IllegalStateException("the modem simulator did not start: " + output);
            }
            try {
                Thread.sleep(5);
            } catch (InterruptedException e) {
                Thread.currentThread().interrupt();
                throw new IllegalStateException(e);
            }
        }
    }

    public String output() {
        return Runs.readOrEmpty(dir.resolve("output"));
    }

    public List<Received> received() {
        List<Received> commands = new ArrayList<>();
        for (String entry : Runs.readOrEmpty(dir.resolve("record")).split("\n")) {
            int tab = entry.indexOf('\t');
            if (tab > 0) {
                commands.add(new Received(Double.parseDouble(entry.substring(0, tab)), entry.substring(tab + 1)));
            }
        }
        return commands;
    }

    /** The command lines received since the start or the last {@link #clearRecord()}, in order. */
    public List<String> commands() {
        return received().stream().map(Received::command).toList();
    }

    public void clearRecord() {
        try {
            Files.deleteIfExists(dir.resolve("record"));
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
    }

    /** Replaces the fault rules, one "PATTERN ACTION [ARGUMENT]" per element; read before every command. */
    public void faults(String... rules) {
        try {
            Path next = dir.resolve("faults.next");
            Files.writeString(next, String.join("\n", rules) + "\n");
            Files.move(next, dir.resolve("faults"), StandardCopyOption.ATOMIC_MOVE, StandardCopyOption.REPLACE_EXISTING);
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
    }

    /** Ends it at once with SIGKILL, as a modem that disappears: its link stays behind. */
    public void kill() {
        try {
            process.destroyForcibly().waitFor();
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            throw new IllegalStateException(e);
        } finally {
            deleteFolder();
        }
    }

    @Override
    public void close() {
        process.destroy();
        try {
            if (!process.waitFor(10, TimeUnit.SECONDS)) {
                process.destroyForcibly().waitFor();
                throw new IllegalStateException("the modem simulator did not stop on SIGTERM");
            }
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            throw new IllegalStateException(e);
        } finally {
            deleteFolder();
        }
    }

    private void deleteFolder() {
        try (var files = Files.list(dir)) {
            for (Path file : files.toList()) {
                Files.deleteIfExists(file);
            }
            Files.deleteIfExists(dir);
        } catch (IOException ignored) {
            // a leftover temporary folder harms no later test
        }
    }
}
