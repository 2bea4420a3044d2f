// SPDX-License-Identifier: Apache-2.0
package com.android.velmor.orvalex.testing;

import java.util.ArrayList;
import java.util.List;

/**
 * The log lines of the AT senders as {@link Observed#logText()} shows them:
 * error priority, no tag ("-"), line feeds escaped.
 */
public final class ModemLog {
    private ModemLog() {}

    /** The single-line sender's lines up to the library call's return. */
    private static List<String> sent(String command, String prefix) {
        return new ArrayList<>(List.of(
                "6 - send_at_command_singleline command=" + command + ",responsePrefix=" + prefix + ".\\n",
                step(1), step(2)));
    }

    private static String step(int n) {
        return "6 - send_at_command_singleline step " + n + "\\n";
    }

    /** A single-line query that delivered its line. */
    public static List<String> delivered(String command, String prefix) {
        List<String> lines = sent(command, prefix);
        lines.addAll(List.of(step(3), step(4), step(5), step(6)));
        return lines;
    }

    /** ... and the logAtResult line that shows the answer. */
    public static List<String> answered(String command, String prefix, String answer) {
        List<String> lines = delivered(command, prefix);
        lines.add("6 OEMINFO " + answer);
        return lines;
    }

    /** A single-line query whose final response was not a success. */
    public static List<String> refused(String command, String prefix) {
        return failed(command, prefix, 0);
    }

    /** A single-line query whose library call returned {@code error}, and its logAtResult line. */
    public static List<String> failedAndLogged(String command, String prefix, int error) {
        List<String> lines = failed(command, prefix, error);
        lines.add("6 OEMINFO SND AT CMD failed");
        return lines;
    }

    private static List<String> failed(String command, String prefix, int error) {
        List<String> lines = sent(command, prefix);
        lines.add(commandFailed(command, error));
        return lines;
    }

    /** ... and its logAtResult line. */
    public static List<String> refusedAndLogged(String command, String prefix) {
        List<String> lines = refused(command, prefix);
        lines.add("6 OEMINFO SND AT CMD failed");
        return lines;
    }

    /** A single-line query when the modem's channel cannot be opened, and its logAtResult line. */
    public static List<String> unreachable(String command, String prefix) {
        return List.of("6 - send_at_command_singleline command=" + command + ",responsePrefix=" + prefix + ".\\n",
                "6 - cp is not power on.\\n", "6 - atInitCpChannel failed.\\n",
                "6 OEMINFO CP channel not initialized and init failed");
    }

    public static String commandFailed(String command, int error) {
        return "6 - AT command(" + command + ") failed err: " + error + "\\n";
    }

    public static List<String> concat(List<String> first, List<String> second) {
        List<String> lines = new ArrayList<>(first);
        lines.addAll(second);
        return lines;
    }
}
