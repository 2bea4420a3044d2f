// SPDX-License-Identifier: Apache-2.0
package com.android.velmor.orvalex.capture;

import java.io.File;
import java.io.IOException;
import java.io.InputStream;
import java.io.UncheckedIOException;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.CompletableFuture;
import java.util.concurrent.ExecutionException;
import java.util.concurrent.Executor;
import java.util.concurrent.TimeUnit;

/**
 * The capture's transport: the {@code adb} on the PATH (Debian's adb
 * package), talking to one handset by its serial number. Every command
 * the handset runs ends with a mark that carries its exit status, so that
 * output cut short by a lost connection is never taken for a whole answer,
 * with or without the shell protocol's exit status.
 */
public final class Adb {
    /** The connection to the handset broke, or adb could not be run. */
    public static final class LostConnection extends Exception {
        private static final long serialVersionUID = 1L;

        LostConnection(String message) {
            super(message);
        }
    }

    /** A shell command's end: its exit status, its output's lines (CR LF or LF), what it said on stderr. */
    public record Shell(int status, List<String> lines, String err) {}

    private record Ran(int status, byte[] out, String err) {}

    static final String MARK = "@orvalex-capture-exit:";
    private static final long COMMAND_LIMIT_SECONDS = 120;

    private final String serial;
    private final boolean keepOnInterrupt;

    private Adb(String serial, boolean keepOnInterrupt) {
        this.serial = serial;
        this.keepOnInterrupt = keepOnInterrupt;
    }

    /** The handset to talk to: {@code serial}, or the one handset adb lists; explains why not. */
    public static Adb connect(String serial) throws LostConnection {
        if (serial == null) {
            List<String> others = new ArrayList<>();
            List<String> ready = listed(others);
            if (ready.size() != 1) {
                List<String> all = new ArrayList<>(ready);
                all.addAll(others);
                throw new LostConnection(ready.isEmpty()
                        ? "no handset is connected" + (others.isEmpty() ? "" : ": " + String.join(", ", others))
                        : "several handsets are connected, name one with --serial: " + String.join(", ", all));
            }
            serial = ready.get(0);
        }
        Ran state = run(List.of("adb", "-s", serial, "get-state"), false);
        String answer = text(state.out()).strip();
        if (state.status() != 0 || !answer.equals("device")) {
            throw new LostConnection("the handset " + serial + " does not answer: "
                    + firstLine(state.err().isBlank() ? answer : state.err()));
        }
        return new Adb(serial, false);
    }

    /** The serials of the handsets that adb lists as ready, in its order. */
    public static List<String> ready() throws LostConnection {
        return listed(new ArrayList<>());
    }

    /** The ready handsets' serials; the others, with their state, go to {@code others}. */
    private static List<String> listed(List<String> others) throws LostConnection {
        Ran listed = run(List.of("adb", "devices"), false);
        if (listed.status() != 0) {
            throw new LostConnection("adb devices failed: " + firstLine(listed.err()));
        }
        List<String> ready = new ArrayList<>();
        for (String line : text(listed.out()).split("\n")) {
            String[] fields = line.strip().split("\\s+");
            if (fields.length == 2 && !line.startsWith("List of devices")) {
                if (fields[1].equals("device")) {
                    ready.add(fields[0]);
                } else {
                    others.add(fields[0] + " (" + fields[1] + ")");
                }
            }
        }
        return ready;
    }

    /**
     * The same handset, its adb commands deaf to SIGINT: a Ctrl-C on the
     * terminal reaches every process of the foreground group, and a plan
     * run lets the command under way end before it stops.
     */
    public Adb keepingOnInterrupt() {
        return new Adb(serial, true);
    }

    public String serial() {
        return serial;
    }

    /** Runs {@code script} in the handset's shell ({@code adb shell}). */
    public Shell shell(String script) throws LostConnection {
        Ran ran = run(List.of("adb", "-s", serial, "shell", script + "; echo \"" + MARK + "$?\""), keepOnInterrupt);
        List<String> lines = new ArrayList<>(Arrays.asList(text(ran.out()).split("\n", -1)));
        lines.replaceAll(line -> line.endsWith("\r") ? line.substring(0, line.length() - 1) : line);
        while (!lines.isEmpty() && lines.get(lines.size() - 1).isEmpty()) {
            lines.remove(lines.size() - 1);
        }
        String last = lines.isEmpty() ? "" : lines.remove(lines.size() - 1);
        if (!last.startsWith(MARK)) {
            throw lost(ran, "adb shell");
        }
        return new Shell(Integer.parseInt(last.substring(MARK.length()).strip()), lines, ran.err());
    }

    /** What a read gave: cat's exit status on the handset, and the bytes it wrote. */
    public record Read(int status, byte[] bytes) {}

    /**
     * The bytes a file holds, read with {@code adb exec-out cat}, which no
     * terminal comes between, so that every byte survives.
     */
    Read read(String path) throws LostConnection {
        return exec("cat " + quote(path) + " 2>/dev/null");
    }

    /**
     * At most {@code limit} bytes from the start of a file, read as {@link
     * #read} reads; status 1 when the handset's shell cannot read it.
     */
    public Read readStart(String path, int limit) throws LostConnection {
        return exec("test -r " + quote(path) + " && cat " + quote(path) + " 2>/dev/null | head -c " + limit);
    }

    private Read exec(String command) throws LostConnection {
        Ran ran = run(List.of("adb", "-s", serial, "exec-out",
                command + "; printf '\\n" + MARK + "%d\\n' $?"), keepOnInterrupt);
        byte[] out = ran.out();
        String tail = text(out);
        int mark = tail.lastIndexOf("\n" + MARK);
        if (mark < 0 || !tail.substring(mark + 1 + MARK.length()).matches("\\d+\n")) {
            throw lost(ran, "adb exec-out");
        }
        int status = Integer.parseInt(tail.substring(mark + 1 + MARK.length()).strip());
        return new Read(status, Arrays.copyOf(out, mark));
    }

    /**
     * The command run with SIGINT ignored (a disposition exec keeps): a
     * Ctrl-C on the terminal reaches every process of the foreground group,
     * and a command that is to end as it would have must not take it.
     */
    public static List<String> deafToInterrupt(List<String> command) {
        List<String> deaf = new ArrayList<>(List.of("/bin/sh", "-c", "trap '' INT; exec \"$0\" \"$@\""));
        deaf.addAll(command);
        return deaf;
    }

    /** A word as the handset's shell reads it back unchanged. */
    public static String quote(String word) {
        return "'" + word.replace("'", "'\\''") + "'";
    }

    public static String command(String... words) {
        List<String> quoted = new ArrayList<>();
        for (String word : words) {
            quoted.add(quote(word));
        }
        return String.join(" ", quoted);
    }

    private static LostConnection lost(Ran ran, String what) {
        String why = firstLine(ran.err());
        return new LostConnection(what + " ended before its command did"
                + (why.isEmpty() ? "" : " (" + why + ")"));
    }

    private static String firstLine(String text) {
        String stripped = text.strip();
        int end = stripped.indexOf('\n');
        return end < 0 ? stripped : stripped.substring(0, end);
    }

    /** Bytes as chars 0..255, one for one. */
    static String text(byte[] bytes) {
        return new String(bytes, StandardCharsets.ISO_8859_1);
    }

    private static Ran run(List<String> adbCommand, boolean keepOnInterrupt) throws LostConnection {
        List<String> command = keepOnInterrupt ? deafToInterrupt(adbCommand) : adbCommand;
        Process process;
        try {
            process = new ProcessBuilder(command).redirectInput(new File("/dev/null")).start();
        } catch (IOException e) {
            throw new LostConnection("cannot run adb (Debian's adb package: apt-get install adb): " + e.getMessage());
        }
        CompletableFuture<byte[]> out = drain(process.getInputStream());
        CompletableFuture<byte[]> err = drain(process.getErrorStream());
        try {
            if (!process.waitFor(COMMAND_LIMIT_SECONDS, TimeUnit.SECONDS)) {
                process.destroyForcibly();
                throw new LostConnection("adb gave no answer within " + COMMAND_LIMIT_SECONDS + " s");
            }
            return new Ran(process.exitValue(), out.get(), text(err.get()));
        } catch (InterruptedException e) {
            process.destroyForcibly();
            Thread.currentThread().interrupt();
            throw new LostConnection("interrupted");
        } catch (ExecutionException e) {
            throw new LostConnection("cannot read what adb printed: " + e.getCause().getMessage());
        }
    }

    /** Reads a stream to its end on a thread of its own, so that neither of adb's two streams can stall it. */
    private static CompletableFuture<byte[]> drain(InputStream stream) {
        Executor ownThread = task -> {
            Thread thread = new Thread(task, "adb output");
            thread.setDaemon(true);
            thread.start();
        };
        return CompletableFuture.supplyAsync(() -> {
            try (stream) {
                return stream.readAllBytes();
            } catch (IOException e) {
                throw new UncheckedIOException(e);
            }
        }, ownThread);
    }
}
