// SPDX-License-Identifier: Apache-2.0
package com.android.velmor.orvalex.plan;

import java.io.IOException;
import java.io.OutputStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.time.Instant;
import java.time.ZoneOffset;
import java.time.format.DateTimeFormatter;
import java.util.List;
import javax.xml.parsers.DocumentBuilderFactory;
import javax.xml.parsers.ParserConfigurationException;
import javax.xml.transform.OutputKeys;
import javax.xml.transform.Transformer;
import javax.xml.transform.TransformerException;
import javax.xml.transform.TransformerFactory;
import javax.xml.transform.dom.DOMSource;
import javax.xml.transform.stream.StreamResult;
import org.w3c.dom.Document;
import org.w3c.dom.Element;

/**
 * The results as JUnit XML, the form CI servers and line dashboards read:
 * one test suite per handset and run, one test case per item, a FAIL as a
 * failure whose message holds the measured and the expected values, an
 * ERROR as an error, a skip as skipped; the handset's serial and model are
 * properties of its suites.
 */
public final class JunitReport {
    private static final DateTimeFormatter TIMESTAMP = DateTimeFormatter.ofPattern("yyyy-MM-dd'T'HH:mm:ss")
            .withZone(ZoneOffset.UTC);

    private JunitReport() {}

    /** Writes the results to {@code file} whole (a temporary file renamed over it). */
    public static void write(Plan plan, List<Results.HandsetResult> handsets, Path file) throws IOException {
        Document document;
        try {
            document = DocumentBuilderFactory.newInstance().newDocumentBuilder().newDocument();
        } catch (ParserConfigurationException e) {
            throw new IllegalStateException(e);
        }
        Element suites = document.createElement("testsuites");
        suites.setAttribute("name", clean(plan.name()));
        document.appendChild(suites);
        long tests = 0;
        long failures = 0;
        long errors = 0;
        long skipped = 0;
        long millis = 0;
        for (Results.HandsetResult handset : handsets) {
            if (handset.unreachable() != null) {
                suites.appendChild(unreachable(document, plan, handset));
                tests++;
                errors++;
                continue;
            }
            for (Results.RunResult run : handset.runs()) {
                Element suite = document.createElement("testsuite");
                suite.setAttribute("name", clean(plan.name() + " on " + handset.serial()
                        + (handset.runs().size() > 1 ? ", run " + run.number() : "")));
                suite.setAttribute("tests", String.valueOf(run.items().size()));
                suite.setAttribute("failures", String.valueOf(run.count(Results.Status.FAIL)));
                suite.setAttribute("errors", String.valueOf(run.count(Results.Status.ERROR)));
                suite.setAttribute("skipped", String.valueOf(run.count(Results.Status.SKIPPED)));
                suite.setAttribute("time", seconds(run.millis()));
                suite.setAttribute("timestamp", TIMESTAMP.format(Instant.ofEpochMilli(run.startedAtMillis())));
                suite.setAttribute("hostname", clean(handset.serial()));
                Element properties = document.createElement("properties");
                property(document, properties, "serial", handset.serial());
                property(document, properties, "model", handset.model());
                property(document, properties, "run", String.valueOf(run.number()));
                property(document, properties, "complete", String.valueOf(run.complete()));
                suite.appendChild(properties);
                for (Results.ItemResult item : run.items()) {
                    suite.appendChild(testCase(document, plan, item));
                }
                suites.appendChild(suite);
                tests += run.items().size();
                failures += run.count(Results.Status.FAIL);
                errors += run.count(Results.Status.ERROR);
                skipped += run.count(Results.Status.SKIPPED);
                millis += run.millis();
            }
        }
        suites.setAttribute("tests", String.valueOf(tests));
        suites.setAttribute("failures", String.valueOf(failures));
        suites.setAttribute("errors", String.valueOf(errors));
        suites.setAttribute("skipped", String.valueOf(skipped));
        suites.setAttribute("time", seconds(millis));
        Path staged = file.resolveSibling(file.getFileName() + ".partial");
        try (OutputStream out = Files.newOutputStream(staged)) {
            Transformer transformer = TransformerFactory.newInstance().newTransformer();
            transformer.setOutputProperty(OutputKeys.INDENT, "yes");
            transformer.setOutputProperty(OutputKeys.ENCODING, "UTF-8");
            transformer.setOutputProperty("{http://xml.apache.org/xslt}indent-amount", "2");
            transformer.transform(new DOMSource(document), new StreamResult(out));
        } catch (TransformerException e) {
            Files.deleteIfExists(staged);
            throw new IOException("cannot write the JUnit XML: " + e.getMessage(), e);
        }
        Files.move(staged, file, StandardCopyOption.REPLACE_EXISTING, StandardCopyOption.ATOMIC_MOVE);
    }

    /** A handset that could not be had: a suite of one case, the connection, in error with the reason. */
    private static Element unreachable(Document document, Plan plan, Results.HandsetResult handset) {
        Element suite = document.createElement("testsuite");
        suite.setAttribute("name", clean(plan.name() + " on " + handset.serial()));
        suite.setAttribute("tests", "1");
        suite.setAttribute("failures", "0");
        suite.setAttribute("errors", "1");
        suite.setAttribute("skipped", "0");
        suite.setAttribute("time", "0.000");
        suite.setAttribute("hostname", clean(handset.serial()));
        Element properties = document.createElement("properties");
        property(document, properties, "serial", handset.serial());
        property(document, properties, "model", handset.model());
        suite.appendChild(properties);
        Element testCase = document.createElement("testcase");
        testCase.setAttribute("name", "connection");
        testCase.setAttribute("classname", clean(plan.name()));
        testCase.setAttribute("time", "0.000");
        Element error = document.createElement("error");
        error.setAttribute("message", clean("the handset cannot be reached: " + handset.unreachable()));
        error.setAttribute("type", Results.Status.ERROR.name());
        testCase.appendChild(error);
        suite.appendChild(testCase);
        return suite;
    }

    private static Element testCase(Document document, Plan plan, Results.ItemResult item) {
        Element testCase = document.createElement("testcase");
        testCase.setAttribute("name", clean(item.item().id()));
        testCase.setAttribute("classname", clean(plan.name()));
        testCase.setAttribute("time", seconds(item.millis()));
        String kind = switch (item.status()) {
            case PASS -> null;
            case FAIL -> "failure";
            case ERROR -> "error";
            case SKIPPED -> "skipped";
        };
        if (kind != null) {
            Element outcome = document.createElement(kind);
            outcome.setAttribute("message", clean(item.message()));
            if (item.status() != Results.Status.SKIPPED) {
                outcome.setAttribute("type", item.status().name());
                outcome.setTextContent(clean(item.item().title() + "\n" + item.message()));
            }
            testCase.appendChild(outcome);
        }
        Element title = document.createElement("system-out");
        title.setTextContent(clean(item.item().title()));
        testCase.appendChild(title);
        return testCase;
    }

    private static void property(Document document, Element properties, String name, String value) {
        Element property = document.createElement("property");
        property.setAttribute("name", name);
        property.setAttribute("value", clean(value));
        properties.appendChild(property);
    }

    private static String seconds(long millis) {
        return String.format("%d.%03d", millis / 1000, millis % 1000);
    }

    /** The text with every character XML 1.0 cannot hold as U+FFFD. */
    private static String clean(String text) {
        StringBuilder clean = new StringBuilder(text.length());
        text.codePoints().forEach(c -> clean.appendCodePoint(
                c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
                        || c >= 0x10000 ? c : 0xFFFD));
        return clean.toString();
    }
}
