// SPDX-License-Identifier: Apache-2.0
package com.android.velmor.orvalex.capture;

import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.Comparator;
import java.util.LinkedHashSet;
import java.util.List;
import java.util.Map;
import java.util.Set;

/**
 * {@code --redact}: the identifiers a handset carries become placeholders of
 * the same length, so that a twin can be shared and still reads as the
 * handset did, every length and every field in its place.
 *
 * <ul>
 *   <li>Identifiers (the NV items and the modem answer {@link HandsetItems}
 *       marks as such: serial number, board serial number, serving cell)
 *       keep their form: each digit becomes 0, each letter X, blanks and
 *       punctuation stay. A modem answer keeps its prefix.</li>
 *   <li>Secrets (the AT-port lock's default password setting) become X
 *       whole; a line end stays.</li>
 *   <li>Every other place an identifier of six bytes or more appears (the
 *       board serial number in the application information, say) gets the
 *       same placeholder.</li>
 * </ul>
 */
final class Redaction {
    /** Identifiers shorter than this are replaced where they were found only, not searched for elsewhere. */
    static final int SEARCHED_LENGTH = 6;

    private Redaction() {}

    /** Redacts the twin in place. */
    static void apply(Twin twin) {
        Set<String> identifiers = new LinkedHashSet<>();
        for (Map.Entry<HandsetItems.NvItem, byte[]> item : twin.nvItems.entrySet()) {
            if (item.getKey().identifier()) {
                // Each run of bytes between zeros is a text of its own.
                for (String run : Adb.text(item.getValue()).split("\0")) {
                    if (!run.isEmpty()) {
                        identifiers.add(run);
                    }
                }
            }
        }
        for (Map.Entry<HandsetItems.ModemQuery, Twin.ModemAnswer> answer : twin.modemAnswers.entrySet()) {
            if (answer.getKey().identifier()) {
                for (String line : answer.getValue().lines()) {
                    String value = line.substring(answer.getKey().prefix().length());
                    if (!value.isBlank()) {
                        identifiers.add(value);
                    }
                }
            }
        }
        List<String> replaced = new ArrayList<>(identifiers);
        // The longest first, so that one inside another goes with it.
        replaced.sort(Comparator.comparingInt(String::length).reversed());

        for (Map.Entry<String, byte[]> file : twin.files.entrySet()) {
            file.setValue(twin.secrets.contains(file.getKey()) ? secret(file.getValue())
                    : bytes(everywhere(Adb.text(file.getValue()), replaced)));
        }
        twin.properties.replaceAll((name, value) -> everywhere(value, replaced));
        twin.nvItems.replaceAll((item, data) -> bytes(item.identifier() ? placeholder(Adb.text(data))
                : everywhere(Adb.text(data), replaced)));
        twin.oemRecords.replaceAll((type, record) -> bytes(everywhere(Adb.text(record), replaced)));
        twin.inputDevices.replaceAll((node, device) -> new ConsoleAnswers.InputDevice(device.node(),
                device.folder(), device.openFailure(),
                device.name() == null ? null : everywhere(device.name(), replaced), device.nameFailure(),
                device.keys(), device.keyFailure(), device.axes(), device.axisFailure()));
        twin.cameraSensors.replaceAll((camera, sensor) -> everywhere(sensor, replaced));
        twin.modemAnswers.replaceAll((query, answer) -> {
            List<String> lines = new ArrayList<>();
            for (String line : answer.lines()) {
                String value = line.substring(query.prefix().length());
                lines.add(query.prefix()
                        + (query.identifier() ? placeholder(value) : everywhere(value, replaced)));
            }
            return new Twin.ModemAnswer(answer.result(), lines);
        });
    }

    /** The identifier's form: digits 0, letters X, zero bytes, blanks and ASCII punctuation as they are. */
    static String placeholder(String text) {
        StringBuilder out = new StringBuilder(text.length());
        for (char c : text.toCharArray()) {
            if (c >= '0' && c <= '9') {
                out.append('0');
            } else if (c == 0 || (c >= 0x20 && c <= 0x7e && !Character.isLetter(c))) {
                out.append(c);
            } else {
                out.append('X');
            }
        }
        return out.toString();
    }

    static byte[] secret(byte[] bytes) {
        byte[] out = new byte[bytes.length];
        for (int i = 0; i < bytes.length; i++) {
            out[i] = bytes[i] == '\n' || bytes[i] == '\r' ? bytes[i] : (byte) 'X';
        }
        return out;
    }

    /** {@code text} with every identifier of {@link #SEARCHED_LENGTH} bytes or more in it replaced. */
    static String everywhere(String text, List<String> identifiers) {
        for (String identifier : identifiers) {
            if (identifier.length() >= SEARCHED_LENGTH) {
                text = text.replace(identifier, placeholder(identifier));
            }
        }
        return text;
    }

    private static byte[] bytes(String text) {
        return text.getBytes(StandardCharsets.ISO_8859_1);
    }
}
