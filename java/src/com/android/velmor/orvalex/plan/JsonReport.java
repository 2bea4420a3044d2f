// SPDX-License-Identifier: Apache-2.0
package com.android.velmor.orvalex.plan;

import com.google.gson.GsonBuilder;
import com.google.gson.JsonArray;
import com.google.gson.JsonObject;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.util.List;

/**
 * The results as JSON for a machine: the plan, then per handset its serial,
 * model and runs, each run's items with status, measured, expected and
 * time; {@code passed} says whether everything passed.
 */
public final class JsonReport {
    private JsonReport() {}

    public static JsonObject json(Plan plan, List<Results.HandsetResult> handsets, boolean interrupted) {
        JsonObject top = new JsonObject();
        top.addProperty("plan", plan.name());
        top.addProperty("file", plan.file().toString());
        top.addProperty("changesHandset", plan.changesHandset());
        top.addProperty("interrupted", interrupted);
        boolean passed = !interrupted && !handsets.isEmpty();
        JsonArray all = new JsonArray();
        for (Results.HandsetResult handset : handsets) {
            JsonObject one = new JsonObject();
            one.addProperty("serial", handset.serial());
            one.addProperty("model", handset.model());
            if (handset.unreachable() != null) {
                one.addProperty("unreachable", handset.unreachable());
            }
            one.addProperty("passed", handset.passed());
            passed &= handset.passed();
            JsonArray runs = new JsonArray();
            for (Results.RunResult run : handset.runs()) {
                JsonObject runJson = new JsonObject();
                runJson.addProperty("run", run.number());
                runJson.addProperty("startedAtMillis", run.startedAtMillis());
                runJson.addProperty("millis", run.millis());
                runJson.addProperty("complete", run.complete());
                JsonArray items = new JsonArray();
                for (Results.ItemResult item : run.items()) {
                    JsonObject itemJson = new JsonObject();
                    itemJson.addProperty("id", item.item().id());
                    itemJson.addProperty("title", item.item().title());
                    itemJson.addProperty("status", item.status().name());
                    itemJson.addProperty(item.status() == Results.Status.PASS || item.status() == Results.Status.FAIL
                            ? "measured" : "reason", item.measured());
                    itemJson.addProperty("expected", item.expected());
                    itemJson.addProperty("millis", item.millis());
                    items.add(itemJson);
                }
                runJson.add("items", items);
                runs.add(runJson);
            }
            one.add("runs", runs);
            all.add(one);
        }
        top.addProperty("passed", passed);
        top.add("handsets", all);
        return top;
    }

    /** Writes the results to {@code file} whole (a temporary file renamed over it). */
    public static void write(Plan plan, List<Results.HandsetResult> handsets, boolean interrupted, Path file)
            throws IOException {
        String text = new GsonBuilder().setPrettyPrinting().disableHtmlEscaping().create()
                .toJson(json(plan, handsets, interrupted)) + "\n";
        Path staged = file.resolveSibling(file.getFileName() + ".partial");
        Files.writeString(staged, text, StandardCharsets.UTF_8);
        Files.move(staged, file, StandardCopyOption.REPLACE_EXISTING, StandardCopyOption.ATOMIC_MOVE);
    }
}
