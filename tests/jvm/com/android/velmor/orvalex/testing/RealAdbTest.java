// SPDX-License-Identifier: Apache-2.0
package com.android.velmor.orvalex.testing;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.net.ConnectException;
import java.net.InetAddress;
import java.net.ServerSocket;
import java.net.Socket;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/**
 * The adb server of the fixture starts on a port of its own even when the
 * port it picked was taken meanwhile (by a listener that is no adb server,
 * on which `adb start-server` would hang), and stops with the fixture.
 */
class RealAdbTest {
    @TempDir
    Path work;

    @Test
    void aPortTakenSinceItWasPickedIsPassedOverAndTheServerStopsOnClose() throws IOException {
        int free;
        try (ServerSocket probe = new ServerSocket(0)) {
            free = probe.getLocalPort();
        }
        int port;
        try (ServerSocket taken = new ServerSocket(0, 1, InetAddress.getLoopbackAddress())) {
            int[] offered = {taken.getLocalPort(), free};
            int[] next = {0};
            try (RealAdb adb = RealAdb.start(work, () -> offered[next[0]++])) {
                port = adb.serverPort();
                assertEquals(offered[1], port);
                assertTrue(Files.readString(work.resolve("adb-server-1.log"), StandardCharsets.ISO_8859_1)
                        .contains("Address already in use"));
                Runs.Ran devices = adb.adb("devices");
                assertEquals(0, devices.exit(), devices.err());
                assertEquals("List of devices attached\n", devices.out().strip() + "\n");
            }
        }
        assertThrows(ConnectException.class, () -> new Socket(InetAddress.getLoopbackAddress(), port).close());
    }

    @Test
    void aServerThatFindsNoPortFailsNamingEachTried() throws IOException {
        try (ServerSocket taken = new ServerSocket(0, 1, InetAddress.getLoopbackAddress())) {
            AssertionError error = assertThrows(AssertionError.class,
                    () -> RealAdb.start(work, taken::getLocalPort).close());
            assertTrue(error.getMessage().startsWith("adb's server does not start:\nport " + taken.getLocalPort()),
                    error.getMessage());
        }
    }
}
