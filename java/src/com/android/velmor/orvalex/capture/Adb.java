// SPDX-License-Identifier: Apache-2.0
package com.android.velmor.orvalex.capture;

import java.io.ByteArrayOutputStream;
import java.io.File;
import java.io.IOException;
import java.io.InputStream;
import java.nio.ByteBuffer;
import java.nio.channels.FileChannel;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardOpenOption;
import java.security.SecureRandom;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.HexFormat;
import java.util.List;
import java.util.concurrent.TimeUnit;
import java.util.function.IntConsumer;
import java.util.regex.Pattern;

/**
 * The capture's transport: the {@code adb} on the PATH (Debian's adb
 * package), talking to one handset by its serial number.
 *
 * Everything a capture asks goes in one shell script (a few, when the
 * items outgrow what a handset takes at once), sent with {@code adb
 * exec-out}: no terminal comes between, so every byte survives, and the
 * same holds on a handset whose adb has the shell protocol and on an old
 * one whose shell merges its streams and gives no exit status. Each item
 * of a script is framed by a begin mark and an end mark carrying its exit
 * status; the marks hold a random word of this run, so no file of the
 * handset can end an item early, and output cut short by a lost connection
 * is never taken for a whole answer. A plan run sends its items the same
 * way: its read-only items together, each item that changes the handset in
 * a script of its own.
 *
 * adb writes into files of our own rather than pipes, so that a child of
 * adb that keeps its streams open can never keep a command past its limit.
 */
public final class Adb {
    /** The connection to the handset broke, or adb could not be run. */
    public static final class LostConnection extends Exception {
        private static final long serialVersionUID = 1L;

        LostConnection(String message) {
            super(message);
        }
    }

    /** The console's end: its exit status, its output's lines (CR LF or LF), what it said on stderr. */
    public record Console(int status, List<String> lines, String err) {}

    /** One item's end: its exit status on the handset, and its output (both streams, as one). */
    public record Answer(int status, byte[] bytes) {
        /** The output as lines (CR LF or LF), bytes as chars 0..255, without trailing empty lines. */
        public List<String> lines() {
            return lines(bytes);
        }

        /**
         * The answer of an item made by {@link Adb#console(List)}: the
         * console's output and, after the mark of this run's word, its
         * stderr.
         */
        Console console(String word) {
            String text = text(bytes);
            int mark = text.lastIndexOf(errorMark(word));
            if (mark < 0) {
                return new Console(status, lines(bytes), "");
            }
            return new Console(status, lines(Arrays.copyOf(bytes, mark)),
                    text.substring(mark + errorMark(word).length()));
        }

        private static List<String> lines(byte[] bytes) {
            List<String> lines = new ArrayList<>(Arrays.asList(text(bytes).split("\n", -1)));
            lines.replaceAll(line -> line.endsWith("\r") ? line.substring(0, line.length() - 1) : line);
            while (!lines.isEmpty() && lines.get(lines.size() - 1).isEmpty()) {
                lines.remove(lines.size() - 1);
            }
            return lines;
        }
    }

    /** What a batch gave: the answers of its first items, those that arrived whole; why the rest did not, or null. */
    public record Batch(List<Answer> answers, String lost) {}

    /**
     * The longest script sent at once. An adb daemon of the first protocol
     * version takes a command line of at most 4096 bytes with its service
     * name; a batch longer than this is sent as several scripts. The
     * system property {@value #SCRIPT_LIMIT_PROPERTY} sets a lower one, so
     * that the split can be tried on a short batch; each script still holds
     * at least one item.
     */
    public static final String SCRIPT_LIMIT_PROPERTY = "orvalex.capture.scriptLimit";
    static final int SCRIPT_LIMIT = Math.min(3800, Integer.getInteger(SCRIPT_LIMIT_PROPERTY, 3800));

    /** The limit of one adb command, script or look-up; ORVALEX_ADB_TIMEOUT_MS sets another. */
    private static final long DEFAULT_LIMIT_MS = 120_000;
    private static final long POLL_MS = 50;

    /**
     * The shell functions every script begins with: the marks, the console
     * with both of its streams as one or kept apart, and the look at a file
     * (what it is as the shell sees it, then its bytes when asked to copy
     * it).
     */
    private static final String PROLOGUE = ""
            + "b(){ printf '@oc-%s-b %s\\n' \"$n\" \"$1\";}\n"
            + "e(){ printf '\\n@oc-%s-e %s %s\\n' \"$n\" \"$1\" \"$2\";}\n"
            + "c(){ orvalex-console \"$@\" 2>&1;}\n"
            // The console with its streams apart: its output, then the mark and its stderr.
            + "o(){ { oe=$(orvalex-console \"$@\" 2>&1 >&3 3>&-); os=$?; } 3>&1\n"
            + "printf '\\n@oc-%s-r\\n%s' \"$n\" \"$oe\"; return $os;}\n"
            + "p(){ if test -d \"$1\"; then echo folder\n"
            + "elif test -r \"$1\"; then echo readable; test \"$2\" != copy || cat \"$1\" 2>/dev/null\n"
            + "elif test -e \"$1\"; then echo refused\n"
            // Not there, or in a folder the shell may not look into: the
            // nearest folder on the way that is there tells.
            + "else d=\"${1%/*}\"; while test -n \"$d\" && ! test -e \"$d\"; do d=\"${d%/*}\"; done\n"
            + "if test -z \"$d\" || test -x \"$d\"; then echo missing; else echo hidden; fi; fi;}\n";

    private static final Pattern STATUS = Pattern.compile("\\d{1,3}");
    private static final Pattern PLAIN_WORD = Pattern.compile("[A-Za-z0-9_./:-]+");

    private final String serial;
    private final boolean keepOnInterrupt;
    private final String word = randomWord();

    private Adb(String serial, boolean keepOnInterrupt) {
        this.serial = serial;
        this.keepOnInterrupt = keepOnInterrupt;
    }

    /** The handset to talk to: {@code serial}, or the one handset adb lists; explains why not. */
    public static Adb connect(String serial) throws LostConnection {
        if (serial == null) {
            List<String> others = new ArrayList<>();
            List<String> ready = listed(others);
            if (ready.size() != 1) {
                List<String> all = new ArrayList<>(ready);
                all.addAll(others);
                throw new LostConnection(ready.isEmpty()
                        ? "no handset is connected" + (others.isEmpty() ? "" : ": " + String.join(", ", others))
                        : "several handsets are connected, name one with --serial: " + String.join(", ", all));
            }
            // The list has just said it is ready: no second question needed.
            return new Adb(ready.get(0), false);
        }
        Ran state = run(List.of("adb", "-s", serial, "get-state"), false, null);
        String answer = text(state.out()).strip();
        if (state.status() != 0 || !answer.equals("device")) {
            throw new LostConnection("the handset " + serial + " does not answer: "
                    + firstLine(state.err().isBlank() ? answer : state.err()));
        }
        return new Adb(serial, false);
    }

    /** A handset as {@code adb devices} lists it: its serial, and whether it is ready ("device"). */
    public record Listed(String serial, boolean ready) {}

    /**
     * Every handset adb lists, the ready ones first: a handset whose
     * connection broke stays listed (offline) while adb tries it again.
     */
    public static List<Listed> listedInAnyState() throws LostConnection {
        List<String> others = new ArrayList<>();
        List<Listed> all = new ArrayList<>();
        for (String ready : listed(others)) {
            all.add(new Listed(ready, true));
        }
        for (String other : others) {
            all.add(new Listed(other.substring(0, other.lastIndexOf(" (")), false));
        }
        return all;
    }

    /**
     * A handset {@code adb devices} has just listed as ready: no second
     * question needed. (One that is not ready goes through {@link
     * #connect}, which asks adb why.)
     */
    public static Adb listedReady(String serial) {
        return new Adb(serial, false);
    }

    /** The ready handsets' serials; the others, with their state, go to {@code others}. */
    private static List<String> listed(List<String> others) throws LostConnection {
        Ran listed = run(List.of("adb", "devices"), false, null);
        if (listed.status() != 0) {
            throw new LostConnection("adb devices failed: " + firstLine(listed.err()));
        }
        List<String> ready = new ArrayList<>();
        for (String line : text(listed.out()).split("\n")) {
            String[] fields = line.strip().split("\\s+");
            if (fields.length == 2 && !line.startsWith("List of devices")) {
                if (fields[1].equals("device")) {
                    ready.add(fields[0]);
                } else {
                    others.add(fields[0] + " (" + fields[1] + ")");
                }
            }
        }
        return ready;
    }

    /**
     * The same handset, its adb commands deaf to SIGINT: a Ctrl-C on the
     * terminal reaches every process of the foreground group, and a plan
     * run lets the command under way end before it stops.
     */
    public Adb keepingOnInterrupt() {
        return new Adb(serial, true);
    }

    /** The word of this run's marks: one the handset's files cannot know in advance. */
    private static String randomWord() {
        byte[] bytes = new byte[8];
        new SecureRandom().nextBytes(bytes);
        return HexFormat.of().formatHex(bytes);
    }

    public String serial() {
        return serial;
    }

    /** The item that runs the console with {@code words}, its stderr kept apart: {@link #console(Answer)} reads it. */
    public static String console(List<String> words) {
        return "o " + command(words.toArray(new String[0]));
    }

    /** The console's end from the answer of an item made by {@link #console(List)}. */
    public Console console(Answer answer) {
        return answer.console(word);
    }

    private static String errorMark(String word) {
        return "\n@oc-" + word + "-r\n";
    }

    /**
     * Runs {@code commands} on the handset, in order, as few scripts as
     * their length allows; {@code begun}, when not null, hears how many
     * items have begun, as they begin and at every look at the output
     * while a script runs. Stops at the first script that does not come
     * back whole.
     */
    public Batch batch(List<String> commands, IntConsumer begun) {
        List<Answer> answers = new ArrayList<>();
        int first = 0;
        while (first < commands.size()) {
            int end = first;
            int length = PROLOGUE.length();
            do {
                length += item(end - first, commands.get(end)).length();
                end++;
            } while (end < commands.size() && length + item(end - first, commands.get(end)).length() <= SCRIPT_LIMIT);
            List<String> part = commands.subList(first, end);
            int before = answers.size();
            String lost = script(part, answers, begun == null ? null : count -> begun.accept(before + count));
            if (lost != null) {
                return new Batch(answers, lost);
            }
            first = end;
        }
        return new Batch(answers, null);
    }

    private static String item(int index, String command) {
        return "b " + index + ";" + command + ";e " + index + " $?\n";
    }

    private String script(List<String> commands, List<Answer> answers, IntConsumer begun) {
        StringBuilder script = new StringBuilder("n=" + word + "\n" + PROLOGUE);
        for (int i = 0; i < commands.size(); i++) {
            script.append(item(i, commands.get(i)));
        }
        String beginMark = "@oc-" + word + "-b ";
        Watcher watcher = begun == null ? null : text -> {
            int count = 0;
            for (int at = text.indexOf(beginMark); at >= 0; at = text.indexOf(beginMark, at + 1)) {
                count++;
            }
            begun.accept(count);
        };
        Ran ran;
        try {
            ran = run(List.of("adb", "-s", serial, "exec-out", script.toString()), keepOnInterrupt, watcher);
        } catch (LostConnection e) {
            return e.getMessage();
        }
        byte[] out = ran.out();
        String text = text(out);
        int at = 0;
        int taken = 0;
        for (int i = 0; i < commands.size(); i++) {
            String begin = beginMark + i + "\n";
            int start = text.indexOf(begin, at);
            if (start < 0) {
                break;
            }
            start += begin.length();
            String endMark = "\n@oc-" + word + "-e " + i + " ";
            int end = text.indexOf(endMark, start);
            int statusAt = end + endMark.length();
            int lineEnd = end < 0 ? -1 : text.indexOf('\n', statusAt);
            if (lineEnd < 0 || !STATUS.matcher(text).region(statusAt, lineEnd).matches()) {
                break;
            }
            answers.add(new Answer(Integer.parseInt(text.substring(statusAt, lineEnd)),
                    Arrays.copyOfRange(out, start, end)));
            taken++;
            at = lineEnd + 1;
        }
        if (taken == commands.size()) {
            return null;
        }
        if (ran.stopped() != null) {
            return ran.stopped();
        }
        String why = firstLine(ran.err());
        return "adb exec-out ended before its script did" + (why.isEmpty() ? "" : " (" + why + ")");
    }

    /**
     * The command run with SIGINT ignored (a disposition exec keeps): a
     * Ctrl-C on the terminal reaches every process of the foreground group,
     * and a command that is to end as it would have must not take it.
     */
    public static List<String> deafToInterrupt(List<String> command) {
        List<String> deaf = new ArrayList<>(List.of("/bin/sh", "-c", "trap '' INT; exec \"$0\" \"$@\""));
        deaf.addAll(command);
        return deaf;
    }

    /** A word as the handset's shell reads it back unchanged. */
    public static String quote(String word) {
        if (PLAIN_WORD.matcher(word).matches()) {
            return word; // no character the shell reads otherwise: the script stays short
        }
        return "'" + word.replace("'", "'\\''") + "'";
    }

    public static String command(String... words) {
        List<String> quoted = new ArrayList<>();
        for (String word : words) {
            quoted.add(quote(word));
        }
        return String.join(" ", quoted);
    }

    private static String firstLine(String text) {
        String stripped = text.strip();
        int end = stripped.indexOf('\n');
        return end < 0 ? stripped : stripped.substring(0, end);
    }

    /** Bytes as chars 0..255, one for one. */
    static String text(byte[] bytes) {
        return new String(bytes, StandardCharsets.ISO_8859_1);
    }

    private static long limitMs() {
        String set = System.getenv("ORVALEX_ADB_TIMEOUT_MS");
        if (set != null && set.matches("[0-9]{1,9}") && Long.parseLong(set) > 0) {
            return Long.parseLong(set);
        }
        return DEFAULT_LIMIT_MS;
    }

    /** One adb run: its exit status (-1 when it was stopped), its output and error text, why it was stopped. */
    private record Ran(int status, byte[] out, String err, String stopped) {}

    /** The most of adb's output that is kept: far beyond any answer, short of what a flood can fill. */
    private static final int OUTPUT_LIMIT = 64 << 20;
    private static final int ERROR_LIMIT = 64 << 10;

    /** The output so far of a command that is still running, at every look while it runs. */
    private interface Watcher {
        void seen(String textSoFar);
    }

    private static Ran run(List<String> adbCommand, boolean keepOnInterrupt, Watcher watcher) throws LostConnection {
        List<String> command = keepOnInterrupt ? deafToInterrupt(adbCommand) : adbCommand;
        Path out = null;
        Path err = null;
        try {
            out = Files.createTempFile("orvalex-capture-", ".out");
            err = Files.createTempFile("orvalex-capture-", ".err");
            return run(command, watcher, out, err);
        } catch (IOException e) {
            throw new LostConnection("cannot keep what adb prints: " + e.getMessage());
        } finally {
            deleteQuietly(out);
            deleteQuietly(err);
        }
    }

    private static Ran run(List<String> command, Watcher watcher, Path out, Path err)
            throws IOException, LostConnection {
        Process process;
        try {
            process = new ProcessBuilder(command).redirectInput(new File("/dev/null"))
                    .redirectOutput(out.toFile()).redirectError(err.toFile()).start();
        } catch (IOException e) {
            throw new LostConnection("cannot run adb (Debian's adb package: apt-get install adb): " + e.getMessage());
        }
        long deadline = System.nanoTime() + TimeUnit.MILLISECONDS.toNanos(limitMs());
        String stopped = null;
        try (FileChannel channel = FileChannel.open(out, StandardOpenOption.READ)) {
            ByteArrayOutputStream seen = new ByteArrayOutputStream();
            String soFar = "";
            while (!process.waitFor(POLL_MS, TimeUnit.MILLISECONDS)) {
                if (System.nanoTime() - deadline > 0) {
                    stopped = "adb gave no answer within " + limitMs() / 1000.0 + " s";
                } else if (Files.size(out) > OUTPUT_LIMIT || Files.size(err) > OUTPUT_LIMIT) {
                    stopped = "adb printed more than " + (OUTPUT_LIMIT >> 20) + " MiB, far more than any answer";
                }
                if (stopped != null) {
                    // adb and whatever it started are ours to stop; what they wrote so far still counts.
                    process.descendants().forEach(ProcessHandle::destroyForcibly);
                    process.destroyForcibly();
                    process.waitFor(POLL_MS, TimeUnit.MILLISECONDS);
                    break;
                }
                if (watcher != null) {
                    if (seen.size() <= OUTPUT_LIMIT && readMore(channel, seen)) {
                        soFar = seen.toString(StandardCharsets.ISO_8859_1);
                    }
                    watcher.seen(soFar);
                }
            }
        } catch (InterruptedException e) {
            process.destroyForcibly();
            Thread.currentThread().interrupt();
            throw new LostConnection("interrupted");
        }
        // A child of adb may still hold the files and write on: what is there now is the answer.
        return new Ran(stopped != null ? -1 : process.exitValue(), readAtMost(out, OUTPUT_LIMIT),
                text(readAtMost(err, ERROR_LIMIT)), stopped);
    }

    /** The first {@code limit} bytes of a file, or all of it when it is shorter. */
    private static byte[] readAtMost(Path file, int limit) throws IOException {
        try (InputStream in = Files.newInputStream(file)) {
            return in.readNBytes(limit);
        }
    }

    /** Appends what the file gained since the last look; true when it grew. */
    private static boolean readMore(FileChannel channel, ByteArrayOutputStream seen) throws IOException {
        ByteBuffer buffer = ByteBuffer.allocate(65536);
        boolean grew = false;
        while (channel.read(buffer) > 0) {
            seen.write(buffer.array(), 0, buffer.position());
            buffer.clear();
            grew = true;
        }
        return grew;
    }

    private static void deleteQuietly(Path file) {
        if (file == null) {
            return;
        }
        try {
            Files.deleteIfExists(file);
        } catch (IOException e) {
            // A temporary file left behind is no reason to fail the capture.
        }
    }
}
