// SPDX-License-Identifier: Apache-2.0
package com.android.velmor.orvalex;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;

import com.android.velmor.orvalex.testing.Handset;
import com.android.velmor.orvalex.testing.Observed;

import java.util.List;
import org.junit.jupiter.api.Test;

/**
 * The host libraries that watch files (the device seam inside the library,
 * the OEM, AT-lock and lights stand-ins, each with its own copy of the
 * root's watch, and the log's watch on its capture) share the process's
 * one inotify instance: a station of many handsets on one machine stays
 * within the kernel's few instances per user.
 */
class InotifyInstanceTest {
    private static final Orvalex MENU = new Orvalex();

    private static long inotifyInstances() {
        return Observed.openDescriptors().values().stream().filter("anon_inode:inotify"::equals).count();
    }

    @Test
    void everyWatchingLibraryAndTheLogShareOneInstance() {
        Handset handset = Handset.fromProfile("default");
        handset.write("/dev/oeminfo/4", "abc");
        Observed<Void> observed = Observed.run(() -> {
            MENU.readMemType();          // the seam
            MENU.get_oeminfo(4);         // the OEM stand-in
            MENU.getATLockStatus();      // the AT-lock stand-in
            MENU.setLightTest(0xff0000); // libhardware and the lights module
        });
        assertFalse(observed.log().isEmpty(), "the calls logged");
        assertEquals(List.of(), observed.leakedDescriptors());
        assertEquals(1, inotifyInstances(), "inotify instances: " + Observed.openDescriptors());
    }
}
