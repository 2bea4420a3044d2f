// SPDX-License-Identifier: Apache-2.0
package com.android.velmor.orvalex.menu;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.PrintStream;
import java.io.UncheckedIOException;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardOpenOption;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.List;
import java.util.concurrent.CountDownLatch;

/**
 * A stand-in menu class for the session's own tests, in plain Java: each
 * method notes its call, a handle lives only in this object (as a light
 * handle lives only in the process that made it), one method throws and one
 * logs through the capture.
 */
public final class MenuBench {
    /** The calls so far; the shell runs them on a thread of its own. */
    public final List<String> calls = Collections.synchronizedList(new ArrayList<>());
    /** Lets a waiting call return. */
    public final CountDownLatch released = new CountDownLatch(1);
    private final Path log;

    MenuBench(Path log) {
        this.log = log;
    }

    public int open() {
        calls.add("open");
        return 7;
    }

    public void use(int handle, String label) {
        calls.add("use " + handle + " " + label);
    }

    public String hex() {
        calls.add("hex");
        return "0x10";
    }

    public String text() {
        calls.add("text");
        return "abc";
    }

    public String nothing() {
        calls.add("nothing");
        return null;
    }

    public String quote() {
        calls.add("quote");
        return "say \"hi\"\n";
    }

    public boolean ready() {
        calls.add("ready");
        return true;
    }

    /** A call that runs until the test releases it, as a silent modem's does. */
    public int waiting() throws InterruptedException {
        calls.add("waiting");
        released.await();
        return 1;
    }

    public int twice(int value) {
        calls.add("twice " + value);
        return 2 * value;
    }

    public String failing() {
        calls.add("failing");
        throw new IllegalStateException("broken");
    }

    public boolean logged() {
        calls.add("logged");
        try {
            Files.writeString(log, "6\tBENCH\tlogged\\n once\n3\t\tits end\\n\n", StandardCharsets.ISO_8859_1,
                    StandardOpenOption.CREATE, StandardOpenOption.APPEND);
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
        return false;
    }

    /** The bench's public methods as a menu catalog. */
    static MenuCatalog catalog() {
        List<Method> methods = Arrays.stream(MenuBench.class.getDeclaredMethods())
                .filter(m -> Modifier.isPublic(m.getModifiers()) && !Modifier.isStatic(m.getModifiers()))
                .toList();
        return new MenuCatalog(methods);
    }

    /** A session over a bench, with what it printed. */
    static final class Run {
        final MenuBench bench;
        final Session session;
        private final ByteArrayOutputStream out = new ByteArrayOutputStream();
        private final ByteArrayOutputStream err = new ByteArrayOutputStream();

        Run(Path work) {
            Path log = work.resolve("log");
            bench = new MenuBench(log);
            session = new Session(catalog(), () -> bench, new LogCapture(log.toString()),
                    new PrintStream(out, true, StandardCharsets.UTF_8), new PrintStream(err, true, StandardCharsets.UTF_8));
        }

        /** Runs the lines as one script; its faults do not name their lines. */
        int run(String... lines) {
            return session.run(CallScript.lines(List.of(lines)).stream()
                    .map(call -> new CallScript.Call(call.method(), call.words())).toList());
        }

        /** Runs the lines as the script of a shell's standard input. */
        int script(String... lines) {
            return session.run(CallScript.lines(List.of(lines)));
        }

        String out() {
            return out.toString(StandardCharsets.UTF_8);
        }

        String err() {
            return err.toString(StandardCharsets.UTF_8);
        }
    }
}
