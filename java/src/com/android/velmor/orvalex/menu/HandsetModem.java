// SPDX-License-Identifier: Apache-2.0
package com.android.velmor.orvalex.menu;

import java.io.IOException;
import java.io.InputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.concurrent.TimeUnit;

/**
 * The modem of the handset a run works on: the shared modem simulator of
 * its root, made sure of the first time a call talks to the modem
 * (docs/modem-simulator.md, "Who starts it"). The launcher names the
 * simulator with -Dorvalex.modem.sim only for a handset with a modem state,
 * once the run holds the root's users lock; it stops the simulator again
 * when its last run has ended. On a handset with a modem state whose
 * simulator files this user cannot make, the launcher tells why with
 * -Dorvalex.modem.unserved instead: the calls that need no modem run, and
 * the first that talks to it gets that reason.
 */
public final class HandsetModem {
    /** A run without a modem to start: every call finds the handset as it is. */
    public static final HandsetModem NONE = new HandsetModem(null, null, null);

    private static final long START_LIMIT_SECONDS = 15;

    private final String simulator;
    private final String root;
    /** Why the modem cannot be had on this handset, a line; null when it can. */
    private final String unserved;
    private boolean served;

    private HandsetModem(String simulator, String root, String unserved) {
        this.simulator = simulator;
        this.root = root;
        this.unserved = unserved;
    }

    /** The modem the launcher named, or {@link #NONE}. */
    public static HandsetModem fromLauncher() {
        String simulator = System.getProperty("orvalex.modem.sim");
        String root = System.getenv("ORVALEX_DEVICE_ROOT");
        String unserved = System.getProperty("orvalex.modem.unserved");
        if (unserved != null && !unserved.isEmpty()) {
            return new HandsetModem(null, root, unserved + "\n");
        }
        if (simulator == null || simulator.isEmpty() || root == null || root.isEmpty()
                || !Files.isRegularFile(Path.of(root, ".sim", "modem.state"))) {
            return NONE;
        }
        return new HandsetModem(simulator, root, null);
    }

    /**
     * Makes sure a live simulator serves the root: the shared one of an
     * earlier or a parallel run, or one started now. Null when one does,
     * else what the simulator said about why it does not.
     */
    public String serve() {
        if (unserved != null) {
            return unserved;
        }
        if (simulator == null || served) {
            return null;
        }
        try {
            Process starter = new ProcessBuilder(simulator, "--root", root, "--shared").start();
            starter.getOutputStream().close();
            String out = readAll(starter.getInputStream());
            String err = readAll(starter.getErrorStream());
            if (!starter.waitFor(START_LIMIT_SECONDS, TimeUnit.SECONDS)) {
                starter.destroyForcibly();
                return out + err + "no answer within " + START_LIMIT_SECONDS + " s\n";
            }
            if (starter.exitValue() == 0 && out.contains(": serving ")) {
                served = true;
                return null;
            }
            return out + err;
        } catch (IOException e) {
            return "cannot run " + simulator + ": " + e.getMessage() + "\n";
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            return "interrupted while it started\n";
        }
    }

    private static String readAll(InputStream stream) throws IOException {
        try (stream) {
            return new String(stream.readAllBytes(), StandardCharsets.UTF_8);
        }
    }
}
