// SPDX-License-Identifier: Apache-2.0
package com.android.velmor.orvalex.capture;

import com.android.velmor.orvalex.testing.Handset;
import com.android.velmor.orvalex.testing.RealAdb;
import com.android.velmor.orvalex.testing.Runs;

import java.io.IOException;
import java.io.UncheckedIOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.TreeMap;
import java.util.stream.Stream;

/**
 * What the capture's tests run, each in a process of its own as a user runs
 * it: scripts/orvalex (capture, report, diff) with Debian's adb reaching
 * handset A through orvalex-adbd ({@link RealAdb}), or with the adb
 * stand-in of tests/support/adb first on the PATH, serving A; the host build's
 * orvalex-console on a handset; and the files of a handset.
 */
final class Twins {
    private Twins() {}

    /** scripts/orvalex ARGS..., with the stand-in serving {@code handset} (null: no handset connected). */
    static Runs.Ran orvalex(Path handset, Map<String, String> environment, String... args) {
        ProcessBuilder builder = Runs.orvalex(args);
        builder.environment().put("PATH", Handset.sourceDir().resolve("tests/support/adb") + ":"
                + System.getenv("PATH"));
        builder.environment().put("ADB_STANDIN_BUILD", Runs.build().toString());
        if (handset != null) {
            builder.environment().put("ADB_STANDIN_ROOT", handset.toString());
        }
        builder.environment().putAll(environment);
        return Runs.run(builder);
    }

    /** scripts/orvalex ARGS... with Debian's adb reaching the server of {@code adb}. */
    static Runs.Ran through(RealAdb adb, Map<String, String> environment, String... args) {
        ProcessBuilder builder = Runs.orvalex(args);
        builder.environment().putAll(adb.environment());
        builder.environment().putAll(environment);
        return Runs.run(builder);
    }

    static Runs.Ran orvalex(Path handset, String... args) {
        return orvalex(handset, Map.of(), args);
    }

    /** orvalex-console ARGS... on {@code root}, with the library's log out of the way. */
    static Runs.Ran console(Path root, String... args) {
        List<String> command = new ArrayList<>(List.of(Runs.build().resolve("bin/orvalex-console").toString()));
        command.addAll(List.of(args));
        ProcessBuilder builder = new ProcessBuilder(command);
        builder.environment().put("ORVALEX_DEVICE_ROOT", root.toString());
        builder.environment().put("ORVALEX_LOG_FILE", "/dev/null");
        return Runs.run(builder);
    }

    /** Every file under {@code root} but those of .sim/, by path, with its bytes (a folder with none). */
    static Map<String, String> tree(Path root) {
        Map<String, String> files = new TreeMap<>();
        try (Stream<Path> walk = Files.walk(root)) {
            for (Path path : walk.toList()) {
                String name = root.relativize(path).toString();
                if (name.isEmpty() || name.equals(".sim") || name.startsWith(".sim/")) {
                    continue;
                }
                files.put(name, Files.isRegularFile(path)
                        ? Files.readString(path, StandardCharsets.ISO_8859_1) : "(folder)");
            }
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
        return files;
    }

    /** Every file under {@code root}, .sim/ included, as bytes in chars 0..255. */
    static Map<String, String> everything(Path root) {
        Map<String, String> files = new TreeMap<>();
        try (Stream<Path> walk = Files.walk(root)) {
            for (Path path : walk.filter(Files::isRegularFile).toList()) {
                files.put(root.relativize(path).toString(), Files.readString(path, StandardCharsets.ISO_8859_1));
            }
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
        return files;
    }

    static String read(Path file) {
        return Runs.readOrEmpty(file);
    }

    static void write(Path file, String text) {
        try {
            Files.createDirectories(file.getParent());
            Files.writeString(file, text, StandardCharsets.ISO_8859_1);
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
    }
}
