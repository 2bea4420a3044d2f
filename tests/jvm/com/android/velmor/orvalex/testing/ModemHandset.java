// SPDX-License-Identifier: Apache-2.0
package com.android.velmor.orvalex.testing;

/**
 * A default handset whose modem a simulator serves, with the library's
 * channel already open, so that a method's own log lines, commands and
 * descriptors can be told apart from the opening's. {@link #close()} closes
 * the channel and stops the simulator.
 */
public final class ModemHandset implements AutoCloseable {
    public final Handset handset;
    public final ModemSimulator modem;

    private ModemHandset(Handset handset, ModemSimulator modem) {
        this.handset = handset;
        this.modem = modem;
    }

    /** The default handset, its modem started with extra simulator options. */
    public static ModemHandset open(String... simulatorOptions) {
        ModemChannel.close();
        Handset handset = Handset.fromProfile("default");
        ModemSimulator modem = ModemSimulator.start(handset, simulatorOptions);
        if (ModemChannel.open() != 1) {
            modem.close();
            throw new IllegalStateException("the modem channel did not open: " + modem.output());
        }
        modem.clearRecord();
        return new ModemHandset(handset, modem);
    }

    @Override
    public void close() {
        ModemChannel.close();
        modem.close();
    }
}
