// SPDX-License-Identifier: Apache-2.0
package com.android.velmor.orvalex.menu;

import java.io.IOException;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.Objects;
import java.util.regex.Pattern;

/**
 * Compares the reports of two handsets ({@code orvalex report --json} of
 * each) method by method and prints only what differs: the result,
 * readNv114's published text, and the log lines that one call wrote and
 * the other did not, in the order they came. Descriptor numbers in log
 * lines are not compared.
 *
 * <pre>
 *   --- A /tmp/field
 *   +++ B /tmp/twin
 *   get_sninfo()
 *     - result "QX4A2409000123"
 *     + result "QX4A2409000124"
 * </pre>
 *
 * {@code orvalex diff A B} runs the two reports and then this class:
 * {@code ReportDiff NAME-A NAME-B REPORT-A REPORT-B}; exit status 0 when the
 * handsets agree, 1 when they differ, 2 for a bad command line or a report
 * that cannot be read.
 */
public final class ReportDiff {
    private ReportDiff() {}

    /**
     * The descriptor numbers that getTouchScreenID logs with each input
     * device it opens and closes: they tell of the process (what else it
     * had open at that moment), not of the handset. A failed open's -1 is
     * kept.
     */
    private static final Pattern DESCRIPTOR =
            Pattern.compile("(getTouchScreenID: (?:open|close) \\S+ = )[0-9]+");

    /** {@code text} with each logged descriptor number written as {@code N}, for comparing handsets. */
    public static String withoutDescriptors(String text) {
        return DESCRIPTOR.matcher(text).replaceAll("$1N");
    }

    public static void main(String[] args) {
        if (args.length != 4) {
            System.err.println("usage: ReportDiff NAME-A NAME-B REPORT-A REPORT-B");
            System.exit(2);
        }
        List<ReportJson.Entry> a;
        List<ReportJson.Entry> b;
        try {
            a = ReportJson.read(Files.readString(Path.of(args[2]), StandardCharsets.UTF_8));
            b = ReportJson.read(Files.readString(Path.of(args[3]), StandardCharsets.UTF_8));
        } catch (IOException | IllegalArgumentException e) {
            System.err.println("orvalex diff: " + e.getMessage());
            System.exit(2);
            return;
        }
        int differing = compare(args[0], args[1], a, b, System.out);
        int methods = Math.max(a.size(), b.size());
        System.err.println(differing == 0 ? "orvalex diff: the handsets agree on all " + methods + " methods"
                : "orvalex diff: " + differing + " of " + methods + " methods differ");
        System.exit(differing == 0 ? 0 : 1);
    }

    /** Prints the differences of two reports to {@code out}; the number of calls that differ. */
    public static int compare(String nameA, String nameB, List<ReportJson.Entry> a, List<ReportJson.Entry> b,
            PrintStream out) {
        Map<String, ReportJson.Entry> inB = new LinkedHashMap<>();
        for (ReportJson.Entry entry : b) {
            inB.put(entry.call(), entry);
        }
        List<String> lines = new ArrayList<>();
        int differing = 0;
        for (ReportJson.Entry entryA : a) {
            ReportJson.Entry entryB = inB.remove(entryA.call());
            List<String> differences = entryB == null ? List.of("  only in A") : differences(entryA, entryB);
            if (!differences.isEmpty()) {
                differing++;
                lines.add(entryA.call());
                lines.addAll(differences);
            }
        }
        for (ReportJson.Entry entryB : inB.values()) {
            differing++;
            lines.add(entryB.call());
            lines.add("  only in B");
        }
        if (differing > 0) {
            out.println("--- A " + nameA);
            out.println("+++ B " + nameB);
            lines.forEach(out::println);
            out.flush();
        }
        return differing;
    }

    private static List<String> differences(ReportJson.Entry a, ReportJson.Entry b) {
        List<String> lines = new ArrayList<>();
        pair(lines, "result", a.error() != null ? a.error() : ReportJson.shown(a.result()),
                b.error() != null ? b.error() : ReportJson.shown(b.result()));
        if (a.nv114() != null || b.nv114() != null) {
            pair(lines, "m_nv114", ReportJson.shown(a.nv114()), ReportJson.shown(b.nv114()));
        }
        List<String> logA = a.log().stream().map(line -> withoutDescriptors(line.toString())).toList();
        List<String> logB = b.log().stream().map(line -> withoutDescriptors(line.toString())).toList();
        lines.addAll(logDifferences(logA, logB));
        return lines;
    }

    private static void pair(List<String> lines, String what, String a, String b) {
        if (!Objects.equals(a, b)) {
            lines.add("  - " + what + " " + a);
            lines.add("  + " + what + " " + b);
        }
    }

    /** The lines only one of the two logs has, in order, through their longest common run of lines. */
    static List<String> logDifferences(List<String> a, List<String> b) {
        int[][] common = new int[a.size() + 1][b.size() + 1];
        for (int i = a.size() - 1; i >= 0; i--) {
            for (int j = b.size() - 1; j >= 0; j--) {
                common[i][j] = a.get(i).equals(b.get(j)) ? common[i + 1][j + 1] + 1
                        : Math.max(common[i + 1][j], common[i][j + 1]);
            }
        }
        List<String> lines = new ArrayList<>();
        int i = 0;
        int j = 0;
        while (i < a.size() || j < b.size()) {
            if (i < a.size() && j < b.size() && a.get(i).equals(b.get(j))) {
                i++;
                j++;
            } else if (j >= b.size() || (i < a.size() && common[i + 1][j] >= common[i][j + 1])) {
                lines.add("  - log " + a.get(i++));
            } else {
                lines.add("  + log " + b.get(j++));
            }
        }
        return lines;
    }
}
