// SPDX-License-Identifier: Apache-2.0
package com.android.velmor.orvalex.testing;

import org.junit.jupiter.api.extension.AfterEachCallback;
import org.junit.jupiter.api.extension.ExtensionContext;

/**
 * Opens the modem handset of a test and closes it after the test, whatever
 * its outcome: {@code @RegisterExtension final ModemHandsets phones = new ModemHandsets();}.
 */
public final class ModemHandsets implements AfterEachCallback {
    private ModemHandset open;

    /** A fresh handset with a modem simulator started with {@code simulatorOptions}. */
    public ModemHandset open(String... simulatorOptions) {
        if (open != null) {
            throw new IllegalStateException("one modem handset per test");
        }
        open = ModemHandset.open(simulatorOptions);
        return open;
    }

    @Override
    public void afterEach(ExtensionContext context) {
        if (open != null) {
            open.close();
            open = null;
        }
    }
}
