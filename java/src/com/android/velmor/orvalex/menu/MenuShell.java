// SPDX-License-Identifier: Apache-2.0
package com.android.velmor.orvalex.menu;

import java.io.PrintWriter;
import java.lang.reflect.Method;
import java.nio.file.Path;
import java.util.List;
import java.util.concurrent.Callable;
import java.util.concurrent.ExecutionException;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import org.jline.reader.Candidate;
import org.jline.reader.EndOfFileException;
import org.jline.reader.LineReader;
import org.jline.reader.LineReaderBuilder;
import org.jline.reader.UserInterruptException;
import org.jline.reader.impl.DefaultParser;
import org.jline.terminal.Terminal;

/**
 * The interactive menu: reads calls line by line on a terminal, with line
 * editing, history and completion, and runs each line in one session, so
 * that what a call leaves in the process (a light handle, the modem's test
 * state) is there for the next and "$N" names the N-th call's result. The
 * prompt shows the number the next call gets.
 *
 * <p>Each call runs on a thread of its own, so that Ctrl-C while it runs
 * leaves it and returns to the prompt: a native call cannot be stopped, so
 * it ends on its own, its result dropped, and the next call waits for it,
 * so that each call's log lines stay its own. The earlier calls keep their
 * results.
 */
public final class MenuShell implements Session.Runner {
    private final Session session;
    private final Terminal terminal;
    private final LineReader reader;
    private final ExecutorService calls = Executors.newSingleThreadExecutor(work -> {
        Thread thread = new Thread(work, "orvalex-call");
        thread.setDaemon(true);
        return thread;
    });
    private final Object waitingLock = new Object();
    private Thread waiting;  // the shell's thread while a call runs; guarded by waitingLock

    /** @param historyFile where the history is kept between shells, or null to keep it in memory only */
    public MenuShell(Session session, Terminal terminal, Path historyFile) {
        this.session = session;
        this.terminal = terminal;
        LineReaderBuilder builder = LineReaderBuilder.builder()
                .terminal(terminal)
                .appName("orvalex")
                .parser(new DefaultParser())
                .completer((lineReader, line, candidates) -> {
                    List<String> before = line.words().subList(0, line.wordIndex());
                    String typed = line.word().substring(0, line.wordCursor());
                    for (ShellCompletion.Suggestion suggestion
                            : ShellCompletion.suggest(session.catalog(), before, typed, session.earlier())) {
                        candidates.add(new Candidate(suggestion.value(), suggestion.value(), suggestion.heading(),
                                suggestion.description(), null, null, true));
                    }
                });
        if (historyFile != null) {
            builder.variable(LineReader.HISTORY_FILE, historyFile);
        }
        reader = builder.build();
        // The line reaches the menu as typed: "!" and "^" are no history events here.
        reader.setOpt(LineReader.Option.DISABLE_EVENT_EXPANSION);
        reader.setOpt(LineReader.Option.AUTO_GROUP);
        reader.setOpt(LineReader.Option.HISTORY_IGNORE_DUPS);
        // TAB on an empty line lists the commands and methods; it inserts no blank.
        reader.unsetOpt(LineReader.Option.INSERT_TAB);
        session.runCallsWith(this);
        terminal.handle(Terminal.Signal.INT, signal -> interruptCall());
    }

    /** Ctrl-C while a call runs: the shell's thread stops waiting for it. */
    private void interruptCall() {
        synchronized (waitingLock) {
            if (waiting != null) {
                waiting.interrupt();
            }
        }
    }

    @Override
    public <T> T run(Callable<T> invocation) throws Session.Abandoned {
        Future<T> call = calls.submit(invocation);
        synchronized (waitingLock) {
            waiting = Thread.currentThread();
        }
        try {
            return call.get();
        } catch (InterruptedException e) {
            call.cancel(false);  // one still waiting for its turn never starts
            throw new Session.Abandoned();
        } catch (ExecutionException e) {
            if (e.getCause() instanceof RuntimeException failure) {
                throw failure;
            }
            throw new IllegalStateException(e.getCause());
        } finally {
            synchronized (waitingLock) {
                waiting = null;
                Thread.interrupted();  // a Ctrl-C that came as the call ended is spent
            }
        }
    }

    /**
     * Reads and runs lines until "exit" or the end of input; Ctrl-C drops the
     * line being typed, or leaves the call that runs.
     */
    public void run() {
        PrintWriter writer = terminal.writer();
        writer.println("orvalex shell: METHOD ARGS... runs a method; $N is the N-th call's result;"
                + " help lists the methods; TAB completes.");
        writer.flush();
        while (true) {
            String line;
            try {
                line = reader.readLine("orvalex [" + session.nextNumber() + "]> ");
            } catch (UserInterruptException e) {
                continue;
            } catch (EndOfFileException e) {
                break;
            }
            if (line == null) {
                break; // the input ended
            }
            // The reader's own line end is still in the terminal's buffer; the results must come after it.
            terminal.flush();
            if (!runLine(line, writer)) {
                break;
            }
        }
        try {
            reader.getHistory().save();
        } catch (java.io.IOException e) {
            writer.println("orvalex: the history was not saved: " + e.getMessage());
        }
        writer.flush();
    }

    /** Runs one line; false when it ends the shell. */
    private boolean runLine(String line, PrintWriter writer) {
        try {
            List<String> words = CallScript.words(line);
            if (words.isEmpty()) {
                return true;
            }
            switch (words.get(0)) {
                case CallScript.EXIT -> {
                    if (words.size() > 1) {
                        throw new IllegalArgumentException("exit takes no arguments");
                    }
                    return false;
                }
                case CallScript.HELP -> writer.print(help(session.catalog(), words.subList(1, words.size())));
                default -> session.run(CallScript.calls(words));
            }
        } catch (IllegalArgumentException e) {
            writer.println("orvalex: " + e.getMessage());
        }
        writer.flush();
        return true;
    }

    /** "help": every method with its parameters; "help METHOD...": those methods. */
    public static String help(MenuCatalog catalog, List<String> names) {
        StringBuilder text = new StringBuilder();
        if (names.isEmpty()) {
            text.append("A line is a call: METHOD ARGS..., or several calls separated by a lone ','.\n")
                    .append(ArgumentForms.TEXT)
                    .append("The prompt shows the next call's number. Quote as in a shell.\n")
                    .append("help METHOD shows its parameters; exit or Ctrl-D ends the session.\n");
            for (Method method : catalog.methods()) {
                text.append("  ").append(MenuCatalog.signature(method)).append('\n');
            }
            return text.toString();
        }
        for (String name : names) {
            text.append(MenuCatalog.signature(catalog.method(name))).append('\n');
        }
        return text.toString();
    }
}
