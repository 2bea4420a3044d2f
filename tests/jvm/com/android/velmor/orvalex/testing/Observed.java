// SPDX-License-Identifier: Apache-2.0
package com.android.velmor.orvalex.testing;

import com.android.velmor.orvalex.menu.LogCapture;

import java.io.IOException;
import java.io.UncheckedIOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.function.Supplier;
import java.util.stream.Stream;

/**
 * One call into the library as a test sees it: its result, the log lines
 * it wrote and the descriptors it left open.
 *
 * <p>Only descriptors that the library could have opened count: those on a
 * file of the simulated handsets (under the JVM tests' work folder) or on a
 * device under /dev. What the JVM itself opens meanwhile (jars, pipes of
 * finished child processes) does not, nor the host log's descriptor on its
 * capture file, which the log holds open from its first entry on.
 */
public record Observed<T>(T result, List<LogCapture.Line> log, List<String> leakedDescriptors) {
    private static final LogCapture CAPTURE = LogCapture.fromEnvironment();

    public static <T> Observed<T> call(Supplier<T> call) {
        if (CAPTURE == null) {
            throw new IllegalStateException("the JVM tests need ORVALEX_LOG_FILE");
        }
        long mark = CAPTURE.mark();
        Map<Integer, String> before = openDescriptors();
        T result = call.get();
        Map<Integer, String> after = openDescriptors();
        List<String> leaked = after.entrySet().stream()
                .filter(entry -> !entry.getValue().equals(before.get(entry.getKey())))
                .map(Map.Entry::getValue)
                .filter(Observed::couldBeTheLibrarys)
                .sorted()
                .toList();
        return new Observed<>(result, CAPTURE.since(mark), leaked);
    }

    public static Observed<Void> run(Runnable call) {
        return call(() -> {
            call.run();
            return null;
        });
    }

    /** How many descriptors the call left open. */
    public long descriptorsLeftOpen() {
        return leakedDescriptors.size();
    }

    /** Log lines as "PRIO TAG MESSAGE" texts, messages escaped, for compact assertions. */
    public List<String> logText() {
        return log.stream().map(LogCapture.Line::toString).toList();
    }

    /** This process's open descriptors and what each refers to. */
    public static Map<Integer, String> openDescriptors() {
        Map<Integer, String> descriptors = new HashMap<>();
        try (Stream<Path> entries = Files.list(Path.of("/proc/self/fd"))) {
            entries.forEach(entry -> {
                try {
                    descriptors.put(Integer.valueOf(entry.getFileName().toString()),
                            Files.readSymbolicLink(entry).toString());
                } catch (IOException e) {
                    // closed while listing: the listing's own descriptor, or another thread's
                }
            });
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
        return descriptors;
    }

    /**
     * Whether a descriptor's target is one the library could have opened: a
     * device or a file of the work folder, but not the log capture.
     */
    public static boolean couldBeTheLibrarys(String target) {
        return (target.startsWith("/dev/") || target.startsWith(workFolder())) && !isTheLogCapture(target);
    }

    private static boolean isTheLogCapture(String target) {
        String capture = Path.of(System.getenv("ORVALEX_LOG_FILE")).toAbsolutePath().normalize().toString();
        return target.equals(capture) || target.equals(capture + " (deleted)");
    }

    private static String workFolder() {
        try {
            return Path.of(System.getenv("ORVALEX_DEVICE_ROOT")).getParent().toRealPath().toString();
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
    }
}
