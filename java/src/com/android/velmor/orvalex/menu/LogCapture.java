// SPDX-License-Identifier: Apache-2.0
package com.android.velmor.orvalex.menu;

import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.channels.FileChannel;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.NoSuchFileException;
import java.nio.file.Path;
import java.nio.file.StandardOpenOption;
import java.nio.file.attribute.BasicFileAttributes;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Objects;

/**
 * Reads the log entries that the host log library appends to the file named
 * by ORVALEX_LOG_FILE: one line per entry, "PRIO TAB TAG TAB MESSAGE", with
 * the message escaped. A mark taken before a call and the entries since it
 * give the log lines of that call.
 */
public final class LogCapture implements AutoCloseable {
    /**
     * One log entry; the message is unescaped back to the text logged. An
     * entry read from the capture in the form the host log writes keeps
     * its shown form, made from its bytes, and unescapes its message only
     * when asked: a menu shows most entries and reads few of them.
     */
    public static final class Line {
        /** The priorities' letters, as logcat shows them, by priority number. */
        private static final String LETTERS = "??VDIWEFS";

        private final int priority;
        private final String tag;
        /** The message; null until asked for, in a line made with its shown form. */
        private String message;
        /** {@link #shown}; null until asked for, in a line made with its message. */
        private String shown;
        /** In a line made with its shown form: where the message's escaped text begins in it. */
        private final int messageAt;
        /** In a line made with its shown form: whether the message ends with the newline the form leaves out. */
        private final boolean finalNewline;

        public Line(int priority, String tag, String message) {
            this.priority = priority;
            this.tag = Objects.requireNonNull(tag);
            this.message = Objects.requireNonNull(message);
            this.messageAt = -1;
            this.finalNewline = false;
        }

        /** A line read in the host log's own form, whose message {@link #escape} writes as it was read. */
        private Line(int priority, String tag, String shown, int messageAt, boolean finalNewline) {
            this.priority = priority;
            this.tag = tag;
            this.shown = shown;
            this.messageAt = messageAt;
            this.finalNewline = finalNewline;
        }

        public int priority() {
            return priority;
        }

        public String tag() {
            return tag;
        }

        public String message() {
            if (message == null) {
                String escaped = shown.substring(messageAt);
                message = unescape(finalNewline ? escaped + "\\n" : escaped);
            }
            return message;
        }

        /** The letter of a priority, '?' for one logcat has none for. */
        static char letter(int priority) {
            return priority >= 0 && priority < LETTERS.length() ? LETTERS.charAt(priority) : '?';
        }

        /** The entry as the capture holds it, priority digit and all: "6 OEMINFO text\n". */
        @Override
        public String toString() {
            return priority + " " + (tag.isEmpty() ? "-" : tag) + " " + escape(message());
        }

        /**
         * The entry as every tool shows a log line to a person, logcat's tag
         * form: "E/OEMINFO: text", the message escaped without its one final
         * newline (the host liblog writes the same to standard error).
         */
        public String shown() {
            if (shown == null) {
                StringBuilder text = new StringBuilder(tag.length() + message.length() + 8);
                text.append(letter(priority)).append('/');
                escape(text, tag, tag.length()).append(": ");
                shown = escape(text, message, message.endsWith("\n") ? message.length() - 1 : message.length())
                        .toString();
            }
            return shown;
        }

        @Override
        public boolean equals(Object other) {
            return other instanceof Line line && priority == line.priority && tag.equals(line.tag)
                    && message().equals(line.message());
        }

        @Override
        public int hashCode() {
            return Objects.hash(priority, tag, message());
        }
    }

    private final Path path;
    /**
     * The capture file, held open from the first look that finds it, as
     * the host log holds it from its first entry: a mark is then one look
     * at the path and the entries since it one read. Guarded by this.
     */
    private FileChannel channel;
    /** The file the channel reads (its device and inode); guarded by this. */
    private Object channelFile;
    /**
     * Where the last read from a mark ended in the file held (its end then),
     * -1 when no read was made in it; guarded by this.
     */
    private long end = -1;
    /** What a read since a mark gained, kept between reads; guarded by this. */
    private ByteBuffer gained;
    /** The tag of the last entry read, and that entry's bytes of it: most entries repeat it. */
    private String lastTag = "";
    private byte[] lastTagBytes = new byte[0];
    /** Whether {@link #escape} writes the last tag as it was read. */
    private boolean lastTagAsWritten = true;
    /** Room for one entry's shown form, kept between entries. */
    private byte[] shownBytes = new byte[256];
    /** Room for a call's lines in one read. */
    private static final int READ_BYTES = 16384;

    public LogCapture(String path) {
        this.path = Path.of(path);
    }

    /** The capture of this process's ORVALEX_LOG_FILE, or null when it is not set. */
    public static LogCapture fromEnvironment() {
        String path = System.getenv("ORVALEX_LOG_FILE");
        return path == null || path.isEmpty() ? null : new LogCapture(path);
    }

    /** The capture file, opened at the first look that finds it; null while there is none. */
    private FileChannel channel() throws IOException {
        if (channel == null) {
            try {
                channel = FileChannel.open(path, StandardOpenOption.READ);
                channelFile = Files.readAttributes(path, BasicFileAttributes.class).fileKey();
            } catch (NoSuchFileException e) {
                close();
                return null;
            }
        }
        return channel;
    }

    /**
     * Current end of the capture file. A capture file removed or replaced
     * since the last look (the host log then writes to the file now at the
     * path) is read at its path from here on.
     */
    public synchronized long mark() {
        try {
            BasicFileAttributes now = Files.readAttributes(path, BasicFileAttributes.class);
            if (channel != null && !now.fileKey().equals(channelFile)) {
                close();
            }
            return now.size();
        } catch (NoSuchFileException e) {
            close();
            return 0;
        } catch (IOException e) {
            throw new IllegalStateException("cannot read log capture " + path, e);
        }
    }

    /**
     * The mark of the next call of a run of calls that reads each call's
     * entries with {@link #since}: where the last read ended, with no look
     * at the path (since looks when the file held gained nothing), or a
     * mark when no read was made yet. Entries another writer appends
     * between two calls come with the later call.
     */
    public synchronized long nextMark() {
        return end >= 0 ? end : mark();
    }

    /**
     * Entries appended since {@code mark}. A menu takes a mark and reads
     * the entries for every call it runs: a read from the mark that comes
     * back short has reached the end, so that a call's few lines cost one
     * read here. When the file held gained nothing, the path is looked at:
     * a file made again or put in its place since (the host log writes to
     * the file at the path), or the file emptied, is read from its start.
     */
    public synchronized List<Line> since(long mark) {
        List<Line> lines = new ArrayList<>();
        try {
            FileChannel in = channel();
            if (in == null) {
                return lines;
            }
            long from = mark;
            int read = readFrom(in, from);
            if (read == 0) {
                from = restartAt(mark);
                if (from < 0) {
                    end = channel != null ? mark : -1;
                    return lines;
                }
                read = readFrom(channel, from);
            }
            end = from + read;
        } catch (IOException e) {
            throw new IllegalStateException("cannot read log capture " + path, e);
        }
        byte[] bytes = gained.array();
        int length = gained.position();
        for (int start = 0; start < length;) {
            int lineEnd = start;
            while (lineEnd < length && bytes[lineEnd] != '\n') {
                lineEnd++;
            }
            if (lineEnd > start) {
                lines.add(parse(bytes, start, lineEnd));
            }
            start = lineEnd + 1;
        }
        return lines;
    }

    /** Reads all from {@code from} to the end into {@link #gained}; the bytes read. */
    private int readFrom(FileChannel in, long from) throws IOException {
        if (gained == null) {
            gained = ByteBuffer.allocate(READ_BYTES);
        }
        gained.clear();
        while (in.read(gained, from + gained.position()) > 0 && !gained.hasRemaining()) {
            ByteBuffer larger = ByteBuffer.allocate(gained.capacity() * 2);
            gained.flip();
            gained = larger.put(gained);
        }
        return gained.position();
    }

    /**
     * Where to read a call's entries when the file held has none since
     * {@code mark}: 0 in the file now at the path when it is another one, or
     * in the file held when it is shorter than the mark (emptied); -1 when
     * there are none to read (no file at the path, or nothing new).
     */
    private long restartAt(long mark) throws IOException {
        BasicFileAttributes now;
        try {
            now = Files.readAttributes(path, BasicFileAttributes.class);
        } catch (NoSuchFileException e) {
            close();
            return -1;
        }
        if (!now.fileKey().equals(channelFile)) {
            close();
            return channel() == null ? -1 : 0;
        }
        return now.size() < mark ? 0 : -1;
    }

    /** Closes the capture file; a later look opens it again. */
    @Override
    public synchronized void close() {
        if (channel == null) {
            return;
        }
        try {
            channel.close();
        } catch (IOException e) {
            // nothing was written through it
        }
        channel = null;
        channelFile = null;
        end = -1;
    }

    /** The entry of {@code bytes[from..to)}, as {@link #parse(String)} reads its text. */
    private Line parse(byte[] bytes, int from, int to) {
        int firstTab = from;
        while (firstTab < to && bytes[firstTab] != '\t') {
            firstTab++;
        }
        int secondTab = firstTab + 1;
        while (secondTab < to && bytes[secondTab] != '\t') {
            secondTab++;
        }
        if (secondTab >= to) {
            throw new IllegalStateException("malformed log entry: " + text(bytes, from, to));
        }
        int digit = bytes[from] - '0';
        int priority = firstTab == from + 1 && digit >= 0 && digit <= 9 ? digit
                : Integer.parseInt(text(bytes, from, firstTab));
        if (!Arrays.equals(bytes, firstTab + 1, secondTab, lastTagBytes, 0, lastTagBytes.length)) {
            lastTagBytes = Arrays.copyOfRange(bytes, firstTab + 1, secondTab);
            lastTag = unescape(text(bytes, firstTab + 1, secondTab));
            lastTagAsWritten = escapedEnd(bytes, firstTab + 1, secondTab) >= 0;
        }
        int messageEnd = lastTagAsWritten ? escapedEnd(bytes, secondTab + 1, to) : -1;
        if (messageEnd < 0) {
            return new Line(priority, lastTag, unescape(text(bytes, secondTab + 1, to)));
        }
        // The shown form is the entry's own bytes: "E/" tag ": " message.
        int tagLength = secondTab - firstTab - 1;
        int messageLength = messageEnd - secondTab - 1;
        int length = 2 + tagLength + 2 + messageLength;
        if (shownBytes.length < length) {
            shownBytes = new byte[Math.max(length, 2 * shownBytes.length)];
        }
        shownBytes[0] = (byte) Line.letter(priority);
        shownBytes[1] = '/';
        System.arraycopy(bytes, firstTab + 1, shownBytes, 2, tagLength);
        shownBytes[2 + tagLength] = ':';
        shownBytes[3 + tagLength] = ' ';
        System.arraycopy(bytes, secondTab + 1, shownBytes, 4 + tagLength, messageLength);
        return new Line(priority, lastTag, new String(shownBytes, 0, length, StandardCharsets.ISO_8859_1),
                4 + tagLength, messageEnd < to);
    }

    /**
     * Where the shown form of the escaped text {@code bytes[from..to)} ends
     * when {@link #escape} writes its unescaped text as it stands: {@code
     * to}, or {@code to - 2} when it ends with the escape of a newline (which
     * the shown form leaves out); -1 for a text written some other way (a
     * byte outside printable ASCII, an escape escape() does not write).
     */
    private static int escapedEnd(byte[] bytes, int from, int to) {
        for (int i = from; i < to; i++) {
            int c = bytes[i] & 0xff;
            if (c < 0x20 || c > 0x7e) {
                return -1;
            }
            if (c != '\\') {
                continue;
            }
            int next = i + 1 < to ? bytes[i + 1] : 0;
            if (next == 'n' && i + 2 == to) {
                return i;
            }
            if (next == '\\' || next == 'n' || next == 'r' || next == 't') {
                i++;
                continue;
            }
            int high = next == 'x' && i + 3 < to ? lowerHexValue(bytes[i + 2]) : -1;
            int low = high >= 0 ? lowerHexValue(bytes[i + 3]) : -1;
            int value = high * 16 + low;
            if (low < 0 || (value >= 0x20 && value < 0x7f) || value == '\n' || value == '\r' || value == '\t') {
                return -1;
            }
            i += 3;
        }
        return to;
    }

    private static int lowerHexValue(byte c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    }

    private static String text(byte[] bytes, int from, int to) {
        return new String(bytes, from, to - from, StandardCharsets.ISO_8859_1);
    }

    static Line parse(String entry) {
        int firstTab = entry.indexOf('\t');
        int secondTab = entry.indexOf('\t', firstTab + 1);
        if (firstTab < 0 || secondTab < 0) {
            throw new IllegalStateException("malformed log entry: " + entry);
        }
        return new Line(Integer.parseInt(entry.substring(0, firstTab)),
                unescape(entry.substring(firstTab + 1, secondTab)),
                unescape(entry.substring(secondTab + 1)));
    }

    /**
     * Undoes the escapes of the host tools' one escaped-text form (described
     * in docs/handset-formats.md, "Escaped text"), as the C++ reader does:
     * \\ \n \r \t, \s (a blank), \" (a quote), \0 (a zero) and \xHH (either
     * case). Any other backslash stands for itself and what follows it is
     * read as it comes, a malformed \x and a trailing backslash included.
     * Bytes come back as chars 0..255.
     */
    public static String unescape(String text) {
        int escape = text.indexOf('\\');
        if (escape < 0) {
            return text;  // an entry without escapes: nothing to copy
        }
        // The text between two escapes is copied whole, not char by char.
        StringBuilder out = new StringBuilder(text.length());
        int from = 0;
        for (; escape >= 0; escape = text.indexOf('\\', from)) {
            out.append(text, from, escape);
            char next = escape + 1 < text.length() ? text.charAt(escape + 1) : 0;
            char unescaped = switch (next) {
                case '\\' -> '\\';
                case 'n' -> '\n';
                case 'r' -> '\r';
                case 't' -> '\t';
                case 's' -> ' ';
                case '"' -> '"';
                case '0' -> '\0';
                default -> 0;
            };
            if (unescaped != 0 || next == '0') {
                out.append(unescaped);
                from = escape + 2;
                continue;
            }
            int high = next == 'x' && escape + 3 < text.length() ? hexValue(text.charAt(escape + 2)) : -1;
            int low = high >= 0 ? hexValue(text.charAt(escape + 3)) : -1;
            if (low >= 0) {
                out.append((char) (high * 16 + low));
                from = escape + 4;
            } else {
                // The backslash stands for itself; what follows it (a malformed \x's 'x' too) is read as it comes.
                out.append('\\');
                from = escape + 1;
            }
        }
        if (from < text.length()) {
            out.append(text, from, text.length());
        }
        return out.toString();
    }

    /** Whether {@link #escape} leaves {@code text} as it is: printable ASCII, no backslash, or chars above 0xff. */
    private static boolean isPlain(String text) {
        return isPlain(text, text.length());
    }

    /** Whether {@link #escape} leaves the first {@code length} chars of {@code text} as they are. */
    private static boolean isPlain(String text, int length) {
        for (int i = 0; i < length; i++) {
            char c = text.charAt(i);
            if (c == '\\' || c < 0x20 || (c >= 0x7f && c <= 0xff)) {
                return false;
            }
        }
        return true;
    }

    private static int hexValue(char c) {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        if (c >= 'a' && c <= 'f') {
            return c - 'a' + 10;
        }
        if (c >= 'A' && c <= 'F') {
            return c - 'A' + 10;
        }
        return -1;
    }

    /**
     * The text as the capture file writes it, as the C++ writer does: a
     * backslash \\, LF \n, CR \r, TAB \t and every other char 0..255 outside
     * 0x20..0x7e \xHH (lowercase hex). Chars above 0xff, which no captured
     * byte is, are written as they are.
     */
    public static String escape(String text) {
        if (isPlain(text)) {
            return text;  // most messages are plain: nothing to copy
        }
        return escape(new StringBuilder(text.length() + 8), text, text.length()).toString();
    }

    /** Appends {@code text}'s first {@code length} chars to {@code out}, escaped as {@link #escape(String)} does. */
    private static StringBuilder escape(StringBuilder out, String text, int length) {
        if (isPlain(text, length)) {
            return out.append(text, 0, length);
        }
        for (int i = 0; i < length; i++) {
            char c = text.charAt(i);
            switch (c) {
                case '\n' -> out.append("\\n");
                case '\r' -> out.append("\\r");
                case '\t' -> out.append("\\t");
                case '\\' -> out.append("\\\\");
                default -> {
                    if (c < 0x20 || (c >= 0x7f && c <= 0xff)) {
                        out.append(String.format("\\x%02x", (int) c));
                    } else {
                        out.append(c);
                    }
                }
            }
        }
        return out;
    }
}
