package com.android.velmor.orvalex.testing;

import com.android.velmor.orvalex.menu.LogCapture;

import java.io.IOException;
import java.io.UncheckedIOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import java.util.function.Supplier;
import java.util.stream.Stream;

/**
 * One call into the library as a test sees it: its result, the log lines
 * it wrote and how many descriptors it left open.
 */
public record Observed<T>(T result, List<LogCapture.Line> log, long descriptorsLeftOpen) {
    private static final LogCapture CAPTURE = LogCapture.fromEnvironment();

    public static <T> Observed<T> call(Supplier<T> call) {
        if (CAPTURE == null) {
            throw new IllegalStateException("the JVM tests need ORVALEX_LOG_FILE");
        }
        long mark = CAPTURE.mark();
        long before = openDescriptors();
        T result = call.get();
        long after = openDescriptors();
        return new Observed<>(result, CAPTURE.since(mark), after - before);
    }

    public static Observed<Void> run(Runnable call) {
        return call(() -> {
            call.run();
            return null;
        });
    }

    /** Log lines as "PRIO TAG MESSAGE" texts, messages escaped, for compact assertions. */
    public List<String> logText() {
        return log.stream().map(LogCapture.Line::toString).toList();
    }

    public static long openDescriptors() {
        try (Stream<Path> entries = Files.list(Path.of("/proc/self/fd"))) {
            return entries.count();
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
    }
}
