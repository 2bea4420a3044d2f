// SPDX-License-Identifier: Apache-2.0
package com.android.velmor.orvalex.menu;

import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.nio.charset.StandardCharsets;
import java.time.Duration;
import java.util.List;
import java.util.Map;
import java.util.Optional;
import java.util.concurrent.TimeUnit;
import java.util.stream.Collectors;

/**
 * A program run on a real pseudo-terminal, as a person at a terminal runs
 * it: util-linux's script(1) makes the terminal and runs the program in a
 * session of its own there; the keys written here reach it as typed (Ctrl-C
 * included, which the terminal turns into SIGINT for the program's process
 * group), and what the program shows there is read back.
 */
final class PtyDriver implements AutoCloseable {
    private static final Duration WAIT = Duration.ofSeconds(30);

    private final Process script;
    private final OutputStream keys;
    private final StringBuilder screen = new StringBuilder();
    private int seen;  // how much of the screen the last expect() took

    PtyDriver(List<String> command, Map<String, String> environment) throws IOException {
        String line = "stty cols 200 rows 50; exec " + command.stream().map(PtyDriver::shellQuoted)
                .collect(Collectors.joining(" "));
        ProcessBuilder builder = new ProcessBuilder("script", "-qfec", line, "/dev/null").redirectErrorStream(true);
        builder.environment().putAll(environment);
        script = builder.start();
        keys = script.getOutputStream();
        Thread reader = new Thread(() -> copy(script.getInputStream()), "pty-screen");
        reader.setDaemon(true);
        reader.start();
    }

    private void copy(InputStream from) {
        byte[] chunk = new byte[4096];
        try {
            for (int got = from.read(chunk); got >= 0; got = from.read(chunk)) {
                synchronized (screen) {
                    screen.append(new String(chunk, 0, got, StandardCharsets.UTF_8));
                    screen.notifyAll();
                }
            }
        } catch (IOException e) {
            // the terminal is gone
        }
    }

    static String shellQuoted(String word) {
        return "'" + word.replace("'", "'\\''") + "'";
    }

    void type(String text) throws IOException {
        keys.write(text.getBytes(StandardCharsets.UTF_8));
        keys.flush();
    }

    /** Waits until {@code text} shows after what the last call took; what showed up to its end. */
    String expect(String text) throws InterruptedException {
        long until = System.nanoTime() + WAIT.toNanos();
        synchronized (screen) {
            while (true) {
                int at = screen.indexOf(text, seen);
                if (at >= 0) {
                    String shown = screen.substring(seen, at + text.length());
                    seen = at + text.length();
                    return shown;
                }
                long left = until - System.nanoTime();
                if (left <= 0) {
                    throw new AssertionError("the terminal never showed " + text + "; it showed:\n" + screen);
                }
                TimeUnit.NANOSECONDS.timedWait(screen, left);
            }
        }
    }

    String screen() {
        synchronized (screen) {
            return screen.toString();
        }
    }

    /** The terminal's program's process whose command line holds {@code part}, among script's descendants. */
    Optional<ProcessHandle> process(String part) {
        return script.descendants()
                .filter(p -> p.info().commandLine().map(line -> line.contains(part)).orElse(false))
                .findFirst();
    }

    /** Ends the terminal itself, as a closed terminal window does: its programs get SIGHUP. */
    void hangUp() {
        script.destroyForcibly();
    }

    /** The program's exit status, once it has ended. */
    int waitFor() throws InterruptedException {
        if (!script.waitFor(WAIT.toSeconds(), TimeUnit.SECONDS)) {
            throw new AssertionError("the terminal's program did not end; it showed:\n" + screen());
        }
        return script.exitValue();
    }

    @Override
    public void close() {
        script.descendants().forEach(ProcessHandle::destroyForcibly);
        script.destroyForcibly();
    }
}
