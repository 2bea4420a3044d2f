// SPDX-License-Identifier: Apache-2.0
package com.android.velmor.orvalex.menu;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import org.jline.terminal.Size;
import org.jline.terminal.Terminal;
import org.jline.terminal.impl.DumbTerminal;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/**
 * The interactive shell on a terminal made of streams: keys go in, the
 * line editor completes and recalls lines, and each line runs in the one
 * session.
 */
class MenuShellTest {
    @TempDir
    Path work;

    /** Types {@code keys} into a shell over a bench; returns what the terminal showed. */
    private String type(MenuBench.Run run, Path history, String keys) throws Exception {
        ByteArrayOutputStream screen = new ByteArrayOutputStream();
        // A dumb terminal reads the keys as the reader asks for them; one with a line
        // discipline would take them all at once, before the reader is ready.
        try (Terminal terminal = new DumbTerminal("test", "xterm",
                new ByteArrayInputStream(keys.getBytes(StandardCharsets.UTF_8)), screen, "UTF-8")) {
            new MenuShell(run.session, terminal, history).run();
        }
        return screen.toString(StandardCharsets.UTF_8);
    }

    @Test
    void completesRecallsAndRunsEachLineInOneSession() throws Exception {
        MenuBench.Run run = new MenuBench.Run(work);
        Path history = work.resolve("history");
        String screen = type(run, history, String.join("",
                "ope\t\r",              // completes to "open "
                "use \t x\r",           // the only earlier result that fits an int: $1
                "\u0010\r",             // Ctrl-P recalls "use $1 x"
                "twice 'x\r",           // a fault of the line: reported, the shell goes on
                "twice $9\r",           // a fault of the script: nothing runs, no number is taken
                "help twice\r",
                "tw\u0015",             // Ctrl-U drops what is typed
                "twice $1 , twice $4\r",
                "exit\r",
                "open\r"));             // never read: the shell ended
        assertEquals(List.of("open", "use 7 x", "use 7 x", "twice 7", "twice 14"), run.bench.calls, screen);
        assertEquals("7\n(void)\n(void)\n14\n28\n", run.out());
        assertTrue(screen.contains("orvalex: a ' that is not closed"), screen);
        assertTrue(screen.contains("orvalex: call 4 (twice): $9 is not an earlier call (this is call 4)"), screen);
        assertTrue(screen.contains("int twice(int"), screen);
        assertTrue(screen.contains("orvalex [4]> "), "the prompt numbers the next call: " + screen);
        assertEquals(6, run.session.nextNumber());

        List<String> kept = Files.readAllLines(history).stream().map(l -> l.substring(l.indexOf(':') + 1)).toList();
        assertEquals(List.of("open", "use $1  x", "twice 'x", "twice $9", "help twice", "twice $1 , twice $4", "exit"),
                kept);
    }

    @Test
    void tabOnAnEmptyLineListsTheCommandsAndMethods() throws Exception {
        MenuBench.Run run = new MenuBench.Run(work);
        ByteArrayOutputStream shown = new ByteArrayOutputStream();
        try (Terminal terminal = new DumbTerminal("test", "xterm",
                new ByteArrayInputStream("\texit\r".getBytes(StandardCharsets.UTF_8)), shown, "UTF-8")) {
            terminal.setSize(new Size(120, 40));
            new MenuShell(run.session, terminal, null).run();
        }
        String screen = shown.toString(StandardCharsets.UTF_8);
        for (String offered : new String[] {"help", "exit", "open", "twice", "(() int)"}) {
            assertTrue(screen.contains(offered), offered + " not listed: " + screen);
        }
    }

    /** Ctrl-C while a call runs leaves it: the prompt comes back, the calls before it keep their results. */
    @Test
    void ctrlCLeavesTheRunningCallAndTheNextCallWaitsForIt() throws Exception {
        MenuBench.Run run = new MenuBench.Run(work);
        ByteArrayOutputStream screen = new ByteArrayOutputStream();
        try (Terminal terminal = new DumbTerminal("test", "xterm", new ByteArrayInputStream(
                "open\rwaiting\rtwice $1\rexit\r".getBytes(StandardCharsets.UTF_8)), screen, "UTF-8")) {
            Thread shell = new Thread(() -> new MenuShell(run.session, terminal, null).run());
            shell.start();
            while (!run.bench.calls.contains("waiting")) {
                Thread.sleep(10);
            }
            terminal.raise(Terminal.Signal.INT);
            // The shell is back at its prompt: it reads the next line while the left call still runs.
            while (!run.err().contains("interrupted")) {
                Thread.sleep(10);
            }
            assertEquals(List.of("open", "waiting"), run.bench.calls, "the next call waits for the left one");
            run.bench.released.countDown();
            shell.join(10_000);
            assertFalse(shell.isAlive(), screen.toString(StandardCharsets.UTF_8));
        }
        assertEquals(List.of("open", "waiting", "twice 7"), run.bench.calls);
        assertEquals("7\n14\n", run.out(), "the left call's result is dropped");
        assertEquals("orvalex: call 2 (waiting) interrupted: it ends on its own, its result is dropped\n", run.err());
        assertEquals(4, run.session.nextNumber());
    }

    @Test
    void theEndOfInputEndsTheShellAndAnEarlierHistoryIsOffered() throws Exception {
        Path history = work.resolve("history");
        type(new MenuBench.Run(work), history, "open\r");
        MenuBench.Run next = new MenuBench.Run(work);
        type(next, history, "\u0010\r");
        assertEquals(List.of("open"), next.bench.calls);
        assertEquals("7\n", next.out());
    }
}
