// SPDX-License-Identifier: Apache-2.0
package com.android.velmor.orvalex.plan;

import com.android.velmor.orvalex.testing.Handset;
import com.android.velmor.orvalex.testing.RealAdb;
import com.android.velmor.orvalex.testing.Runs;

import java.io.IOException;
import java.io.UncheckedIOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

/**
 * What the plan tests run, each in a process of its own as a user runs it:
 * scripts/orvalex plan on a simulated handset (over adb: {@link RealAdb});
 * and the results read back.
 */
final class Plans {
    private Plans() {}

    static final Path SAMPLE = Handset.sourceDir().resolve("simulator/plans/qx4-line.yaml");

    /** A copy of the default handset at {@code folder}. */
    static Path handset(Path folder) {
        Handset.copyProfile("default", folder);
        return folder;
    }

    /** scripts/orvalex ARGS... with no handset on adb. */
    static Runs.Ran orvalex(String... args) {
        return Runs.run(Runs.orvalex(args));
    }

    /** The result lines of a run's output, by item id: "PASS", "FAIL", ... and the rest of the line. */
    static Map<String, String> items(String out) {
        Map<String, String> items = new LinkedHashMap<>();
        Matcher line = Pattern.compile("(?m)^(?:\\S+: )?(PASS|FAIL|ERROR|SKIP) +(\\S+)  (.*)$").matcher(out);
        while (line.find()) {
            items.put(line.group(2), line.group(1) + " " + line.group(3).replaceAll("  \\(\\d+ ms\\)$", ""));
        }
        return items;
    }

    /** The status word of each item of a run's output, by id. */
    static Map<String, String> statuses(String out) {
        Map<String, String> statuses = new LinkedHashMap<>();
        items(out).forEach((id, line) -> statuses.put(id, line.substring(0, line.indexOf(' '))));
        return statuses;
    }

    /**
     * A JUnit XML file as junitparser (Debian's python3-junitparser) reads
     * it: one line per suite, "suite NAME serial=S model=M", then one per
     * case, "case NAME RESULT MESSAGE".
     */
    static List<String> junit(Path file) {
        String script = String.join("\n",
                "import sys",
                "from junitparser import JUnitXml, Failure, Error, Skipped",
                "xml = JUnitXml.fromfile(sys.argv[1])",
                "for suite in xml:",
                "    props = {p.name: p.value for p in suite.properties()}",
                "    print('suite', suite.name, 'serial=' + props['serial'], 'model=' + props['model'],",
                "          'tests=%d failures=%d errors=%d skipped=%d' % (suite.tests, suite.failures, suite.errors, suite.skipped))",
                "    for case in suite:",
                "        kinds = [r for r in case.result]",
                "        kind = type(kinds[0]).__name__ if kinds else 'passed'",
                "        print('case', case.name, kind, kinds[0].message if kinds else '')");
        Runs.Ran ran = Runs.run(new ProcessBuilder("/usr/bin/python3", "-c", script, file.toString()));
        if (ran.exit() != 0) {
            throw new AssertionError("junitparser could not read " + file + ":\n" + ran.err());
        }
        return List.of(ran.out().split("\n"));
    }

    static String read(Path file) {
        try {
            return Files.readString(file, StandardCharsets.UTF_8);
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
    }

    static Path write(Path file, String text) {
        try {
            Files.createDirectories(file.getParent());
            Files.writeString(file, text, StandardCharsets.UTF_8);
            return file;
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
    }

    /** The lines of {@code out} that begin with {@code prefix}. */
    static List<String> linesOf(String out, String prefix) {
        List<String> lines = new ArrayList<>();
        for (String line : out.split("\n")) {
            if (line.startsWith(prefix)) {
                lines.add(line);
            }
        }
        return lines;
    }
}
