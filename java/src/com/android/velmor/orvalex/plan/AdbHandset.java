// SPDX-License-Identifier: Apache-2.0
package com.android.velmor.orvalex.plan;

import com.android.velmor.orvalex.capture.Adb;

import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;

/**
 * A handset over adb: console items run its orvalex-console through {@code
 * adb -s SERIAL shell}, properties its getprop, files its cat. Items that
 * need the menu's methods or their log lines are skipped before they get
 * here ({@link Plan.Item#needsSimulated}). A connection that breaks makes
 * the item err with adb's reason.
 */
public final class AdbHandset implements PlanHandset {
    private final Adb adb;
    private String model;

    private AdbHandset(Adb adb) {
        this.adb = adb;
    }

    /** The handset {@code serial}, if adb reaches it; its model is asked at once, for the results. */
    public static AdbHandset connect(String serial) throws Unreachable {
        AdbHandset handset;
        try {
            handset = new AdbHandset(Adb.connect(serial).keepingOnInterrupt());
        } catch (Adb.LostConnection e) {
            throw new Unreachable(e.getMessage());
        }
        handset.model = handset.property("ro.product.model");
        return handset;
    }

    /**
     * The serials of every handset adb lists, in any state: a station's
     * handset that is offline or unauthorised is one the line must hear of,
     * as a handset that cannot be reached, not one it silently leaves out.
     */
    public static List<String> connected() throws Unreachable {
        try {
            return Adb.listedInAnyState();
        } catch (Adb.LostConnection e) {
            throw new Unreachable(e.getMessage());
        }
    }

    @Override
    public String serial() {
        return adb.serial();
    }

    @Override
    public String model() {
        return model;
    }

    @Override
    public Measured measure(Plan.Item item, Map<String, Object> results) throws Unreachable {
        Plan.Run run = item.run();
        if (run instanceof Plan.ConsoleRun console) {
            return PlanHandset.console(console, console(console.words()), List.of());
        }
        if (run instanceof Plan.ModemRun at) {
            return PlanHandset.modem(console(PlanHandset.consoleWords(at)), List.of());
        }
        if (run instanceof Plan.NvRun nv) {
            return PlanHandset.nv(nv, console(PlanHandset.consoleWords(nv)), List.of());
        }
        if (run instanceof Plan.PropertyRun property) {
            return Measured.text(property(property.name()), List.of());
        }
        if (run instanceof Plan.FileRun file) {
            try {
                Adb.Read read = adb.readStart(file.path(), FIRST_LINE_LIMIT);
                return read.status() != 0 ? Measured.nothing("cannot read " + file.path(), List.of())
                        : Measured.text(PlanHandset.firstLine(read.bytes()), List.of());
            } catch (Adb.LostConnection e) {
                throw new Unreachable(e.getMessage());
            }
        }
        throw new IllegalStateException("a menu method cannot run over adb: " + item.id());
    }

    private String property(String name) throws Unreachable {
        Adb.Shell shell = shell("getprop " + Adb.quote(name));
        return shell.lines().isEmpty() ? "" : utf8(shell.lines().get(0));
    }

    /** adb's bytes (chars 0..255) as the UTF-8 text they are, as the simulated handset reads its own. */
    private static String utf8(String bytes) {
        return new String(bytes.getBytes(StandardCharsets.ISO_8859_1), StandardCharsets.UTF_8);
    }

    private ConsoleRan console(List<String> words) throws Unreachable {
        List<String> command = new ArrayList<>(List.of("orvalex-console"));
        command.addAll(words);
        Adb.Shell shell = shell(Adb.command(command.toArray(new String[0])));
        return new ConsoleRan(shell.status(), shell.lines().stream().map(AdbHandset::utf8).toList(), utf8(shell.err()));
    }

    private Adb.Shell shell(String script) throws Unreachable {
        try {
            return adb.shell(script);
        } catch (Adb.LostConnection e) {
            throw new Unreachable(e.getMessage());
        }
    }
}
