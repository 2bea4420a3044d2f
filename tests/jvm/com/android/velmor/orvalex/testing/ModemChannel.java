// SPDX-License-Identifier: Apache-2.0
package com.android.velmor.orvalex.testing;

import com.android.velmor.orvalex.Orvalex;

/**
 * The modem channel of the library under test, through its exported
 * functions. The library keeps the channel open for the life of the JVM;
 * tests close it between handsets so that each one begins as a fresh
 * process would.
 */
public final class ModemChannel {
    static {
        // The menu's library first: the hooks then bind to the instance the VM loaded.
        new Orvalex();
        System.load(requiredProperty("orvalex.modem.hooks"));
    }

    private ModemChannel() {}

    /** atInitCpChannel: 1 when the channel is open. */
    public static native int open();

    /** atFiniCpchannel. */
    public static native void close();

    /** isCpchannelInitialized. */
    public static native int isOpen();

    static String requiredProperty(String name) {
        String value = System.getProperty(name);
        if (value == null || value.isEmpty()) {
            throw new IllegalStateException("the JVM tests need -D" + name);
        }
        return value;
    }
}
