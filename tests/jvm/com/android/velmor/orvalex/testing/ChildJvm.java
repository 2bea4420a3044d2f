// SPDX-License-Identifier: Apache-2.0
package com.android.velmor.orvalex.testing;

import com.android.velmor.orvalex.menu.LogCapture;

import java.io.IOException;
import java.io.UncheckedIOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.concurrent.TimeUnit;
import javax.tools.JavaCompiler;
import javax.tools.ToolProvider;

/**
 * A second JVM, with -Xcheck:jni and the library path of this one, for
 * what one JVM can see only once: loading the library with a given menu
 * class. A JNI warning or error in its output fails the test.
 */
public final class ChildJvm {
    /** What the child did: exit code, everything it printed, and its log lines. */
    public record Outcome(int exitCode, String output, List<LogCapture.Line> log) {
        public List<String> logText() {
            return log.stream().map(LogCapture.Line::toString).toList();
        }
    }

    private ChildJvm() {}

    /** Compiles Java sources (file name to text) into a fresh class folder. */
    public static Path compile(Path workDir, Map<String, String> sources) {
        try {
            Path sourceDir = Files.createDirectories(workDir.resolve("src"));
            Path classDir = Files.createDirectories(workDir.resolve("classes"));
            List<String> args = new ArrayList<>(List.of("-d", classDir.toString(), "--release", "17"));
            for (Map.Entry<String, String> source : sources.entrySet()) {
                Path file = sourceDir.resolve(source.getKey());
                Files.createDirectories(file.getParent());
                Files.writeString(file, source.getValue());
                args.add(file.toString());
            }
            JavaCompiler compiler = ToolProvider.getSystemJavaCompiler();
            if (compiler.run(null, null, null, args.toArray(String[]::new)) != 0) {
                throw new IllegalStateException("test sources did not compile");
            }
            return classDir;
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
    }

    /** Runs {@code mainClass} on {@code classPath} and waits at most a minute. */
    public static Outcome run(Path workDir, String classPath, String mainClass, String... args) {
        try {
            Path logFile = workDir.resolve("child.log");
            Files.deleteIfExists(logFile);
            List<String> command = new ArrayList<>(List.of(
                    Path.of(System.getProperty("java.home"), "bin", "java").toString(),
                    "-Xcheck:jni",
                    "-Djava.library.path=" + System.getProperty("java.library.path"),
                    "-cp", classPath, mainClass));
            command.addAll(List.of(args));
            ProcessBuilder builder = new ProcessBuilder(command).redirectErrorStream(true);
            builder.environment().put("ORVALEX_LOG_FILE", logFile.toString());
            // An empty handset: the child must never reach the host's own devices.
            builder.environment().put("ORVALEX_DEVICE_ROOT",
                    Files.createDirectories(workDir.resolve("root")).toString());
            Process process = builder.start();
            byte[] output = process.getInputStream().readAllBytes();
            if (!process.waitFor(60, TimeUnit.SECONDS)) {
                process.destroyForcibly();
                throw new IllegalStateException("child JVM did not finish");
            }
            String printed = new String(output, StandardCharsets.UTF_8);
            if (printed.contains("WARNING in native method") || printed.contains("FATAL ERROR in native method")) {
                throw new AssertionError("the child JVM reported a JNI problem:\n" + printed);
            }
            try (LogCapture capture = new LogCapture(logFile.toString())) {
                return new Outcome(process.exitValue(), printed, capture.since(0));
            }
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            throw new IllegalStateException(e);
        }
    }
}
