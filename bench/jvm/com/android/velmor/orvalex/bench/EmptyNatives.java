// SPDX-License-Identifier: Apache-2.0
package com.android.velmor.orvalex.bench;

/**
 * Natives that do nothing, registered with RegisterNatives when
 * liborvalex_bench.so is loaded, as the library registers the menu's: the
 * floor of the fixed-answer methods.
 */
final class EmptyNatives {
    native boolean booleanOfInt(int value);

    native boolean booleanOfNone();

    native int intOfNone();
}
