// SPDX-License-Identifier: Apache-2.0
package com.android.velmor.orvalex.testing;

import java.io.IOException;
import java.io.UncheckedIOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.FileVisitResult;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.nio.file.SimpleFileVisitor;
import java.nio.file.StandardCopyOption;
import java.nio.file.attribute.BasicFileAttributes;
import java.util.concurrent.atomic.AtomicInteger;

/**
 * A fresh simulated handset for one test. The JVM under test is started with
 * ORVALEX_DEVICE_ROOT naming a symbolic link; each new handset is a new
 * folder and the link is moved onto it atomically, so the library, which
 * resolves its paths on every open, sees the new handset from the next call
 * on.
 */
public final class Handset {
    private static final AtomicInteger COUNTER = new AtomicInteger();

    private final Path root;

    private Handset(Path root) {
        this.root = root;
    }

    /** An empty device root. */
    public static Handset empty() {
        Path link = rootLink();
        try {
            Path folder = link.resolveSibling("handset-" + ProcessHandle.current().pid() + "-"
                    + COUNTER.incrementAndGet());
            Files.createDirectories(folder);
            Path temporary = link.resolveSibling(link.getFileName() + ".next");
            Files.deleteIfExists(temporary);
            Files.createSymbolicLink(temporary, folder.getFileName());
            Files.move(temporary, link, StandardCopyOption.ATOMIC_MOVE, StandardCopyOption.REPLACE_EXISTING);
            return new Handset(folder);
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
    }

    /** A device root seeded with a copy of a profile of simulator/handsets. */
    public static Handset fromProfile(String profile) {
        Handset handset = empty();
        Path source = sourceDir().resolve("simulator/handsets").resolve(profile);
        copyTree(source, handset.root);
        return handset;
    }

    /** Copies a profile of simulator/handsets into {@code folder}, for a root this JVM does not use. */
    public static void copyProfile(String profile, Path folder) {
        copyTree(sourceDir().resolve("simulator/handsets").resolve(profile), folder);
    }

    private static Path rootLink() {
        String root = System.getenv("ORVALEX_DEVICE_ROOT");
        if (root == null || root.isEmpty()) {
            throw new IllegalStateException("the JVM tests need ORVALEX_DEVICE_ROOT naming a link to move");
        }
        Path link = Path.of(root);
        if (Files.exists(link, LinkOption.NOFOLLOW_LINKS) && !Files.isSymbolicLink(link)) {
            throw new IllegalStateException(root + " must be a symbolic link the tests can move");
        }
        return link;
    }

    public static Path sourceDir() {
        String dir = System.getProperty("orvalex.source.dir");
        if (dir == null) {
            throw new IllegalStateException("the JVM tests need -Dorvalex.source.dir");
        }
        return Path.of(dir);
    }

    /** Host path of a device path such as "/dev/nve0". */
    public Path path(String devicePath) {
        return root.resolve(devicePath.startsWith("/") ? devicePath.substring(1) : devicePath);
    }

    public Path root() {
        return root;
    }

    /** Makes a folder (and its parents) at a device path. */
    public Handset folder(String devicePath) {
        try {
            Files.createDirectories(path(devicePath));
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
        return this;
    }

    public Handset write(String devicePath, String text) {
        return write(devicePath, text.getBytes(StandardCharsets.ISO_8859_1));
    }

    public Handset write(String devicePath, byte[] bytes) {
        Path file = path(devicePath);
        try {
            Files.createDirectories(file.getParent());
            Files.write(file, bytes);
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
        return this;
    }

    public String read(String devicePath) {
        try {
            return Files.readString(path(devicePath), StandardCharsets.ISO_8859_1);
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
    }

    public Handset remove(String devicePath) {
        try {
            Files.deleteIfExists(path(devicePath));
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
        return this;
    }

    private static void copyTree(Path from, Path to) {
        try {
            Files.walkFileTree(from, new SimpleFileVisitor<>() {
                @Override
                public FileVisitResult preVisitDirectory(Path dir, BasicFileAttributes attrs) throws IOException {
                    Files.createDirectories(to.resolve(from.relativize(dir).toString()));
                    return FileVisitResult.CONTINUE;
                }

                @Override
                public FileVisitResult visitFile(Path file, BasicFileAttributes attrs) throws IOException {
                    Files.copy(file, to.resolve(from.relativize(file).toString()), StandardCopyOption.COPY_ATTRIBUTES);
                    return FileVisitResult.CONTINUE;
                }
            });
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
    }
}
