// SPDX-License-Identifier: Apache-2.0
package com.android.velmor.orvalex.testing;

import java.io.IOException;
import java.io.UncheckedIOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.TimeUnit;

/**
 * Programs of the project run as a user runs them, each in a process of
 * its own with no input: scripts/orvalex on the host build, and what it
 * printed. A run whose JVM reports a JNI problem fails the test.
 */
public final class Runs {
    private static final String JNI_CHECK_NOTE = "Picked up JAVA_TOOL_OPTIONS: -Xcheck:jni\n";
    private static final long RUN_LIMIT_SECONDS = 120;

    private Runs() {}

    /** What one run did; output as bytes in chars 0..255. */
    public record Ran(int exit, String out, String err) {}

    public static Path build() {
        String dir = System.getenv("ORVALEX_BUILD_DIR");
        if (dir == null || dir.isEmpty()) {
            throw new IllegalStateException("the JVM tests need ORVALEX_BUILD_DIR");
        }
        return Path.of(dir);
    }

    /**
     * scripts/orvalex --build BUILD ARGS..., its JVMs with -Xcheck:jni, its
     * own log capture and no device root but what ARGS name.
     */
    public static ProcessBuilder orvalex(String... args) {
        List<String> command = new ArrayList<>(List.of(Handset.sourceDir().resolve("scripts/orvalex").toString(),
                "--build", build().toString()));
        command.addAll(List.of(args));
        ProcessBuilder builder = new ProcessBuilder(command);
        builder.environment().remove("ORVALEX_LOG_FILE");
        builder.environment().remove("ORVALEX_DEVICE_ROOT");
        builder.environment().put("JAVA_TOOL_OPTIONS", "-Xcheck:jni");
        return builder;
    }

    /** Runs {@code builder} to its end. */
    public static Ran run(ProcessBuilder builder) {
        try {
            Path out = Files.createTempFile("orvalex-run-", ".out");
            Path err = Files.createTempFile("orvalex-run-", ".err");
            try {
                Process process = builder.redirectInput(ProcessBuilder.Redirect.from(Path.of("/dev/null").toFile()))
                        .redirectOutput(out.toFile()).redirectError(err.toFile()).start();
                if (!process.waitFor(RUN_LIMIT_SECONDS, TimeUnit.SECONDS)) {
                    process.destroyForcibly();
                    throw new AssertionError("did not finish: " + builder.command());
                }
                String errText = Files.readString(err, StandardCharsets.ISO_8859_1);
                if (errText.contains("WARNING in native method") || errText.contains("FATAL ERROR in native method")) {
                    throw new AssertionError("a JVM of the run reported a JNI problem:\n" + errText);
                }
                return new Ran(process.exitValue(), Files.readString(out, StandardCharsets.ISO_8859_1),
                        errText.replace(JNI_CHECK_NOTE, ""));
            } finally {
                Files.deleteIfExists(out);
                Files.deleteIfExists(err);
            }
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            throw new AssertionError(e);
        }
    }

    /** What {@code file} holds, bytes as chars 0..255; empty while it is not there (a program yet to write it). */
    public static String readOrEmpty(Path file) {
        try {
            return Files.exists(file) ? Files.readString(file, StandardCharsets.ISO_8859_1) : "";
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
    }
}
