// SPDX-License-Identifier: Apache-2.0
package com.android.velmor.orvalex.bench;

/**
 * The floors of the comparisons, in C (liborvalex_bench.so): what a plain
 * program does for the same work on the same files. Paths are set once, as
 * host paths, so that no call converts a string.
 */
final class Floors {
    private Floors() {}

    static native void setFiles(String nvImage, String oemArea, int oemType, String scratch, String logFile);

    /** Opens the NV image, reads it, scans its lines for the item, closes it. */
    static native boolean nvScan(int number);

    /** The same scan, then the image with the item's line replaced, crash-safe. */
    static native boolean nvReplace(int number, int value);

    /** Opens the OEM record, reads it, closes it. */
    static native boolean oemRead();

    /** The three steps of a menu's OEM read in C: the area, the record's size, its bytes. */
    static native boolean oemSteps();

    /** Replaces the OEM record crash-safe and reads it back. */
    static native boolean oemReplace();

    /** Names the light state file that {@link #lightReplace} replaces. */
    static native void setLightFile(String state);

    /** Replaces the light's state file crash-safe with a state of colour {@code color}. */
    static native boolean lightReplace(int color);

    /** Writes a log line of the usual length to the log capture, {@code count} times. */
    static native boolean logWrites(int count);

    /** One AT command and its answer through the channel the library opened. */
    static native boolean atRoundTrip();

    /** Names the file that slot {@code slot} (0 to 7) of {@link #probeRead} reads. */
    static native void setProbe(int slot, String path);

    /** Opens the file of the slot, reads it, closes it. */
    static native boolean probeRead(int slot);

    /** The CPU time of the calling thread so far, in nanoseconds. */
    static native long threadCpuNanos();
}
