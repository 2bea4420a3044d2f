// SPDX-License-Identifier: Apache-2.0
package com.android.velmor.orvalex.menu;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

import com.android.velmor.orvalex.Orvalex;

import java.io.ByteArrayOutputStream;
import java.io.PrintStream;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import org.junit.jupiter.api.Test;

/**
 * The session's direct calls of the menu class's natives (MenuCalls, made
 * from the class's declarations at build time): every native has its case,
 * and a case hands its arguments on in order and its result back as
 * reflection would.
 */
class MenuCallsTest {
    @Test
    void everyDeclaredNativeHasExactlyOneCase() {
        List<String> declared = new ArrayList<>();
        for (Method method : Orvalex.class.getDeclaredMethods()) {
            if (Modifier.isNative(method.getModifiers())) {
                declared.add(method.getName());
            }
        }
        List<String> cased = new ArrayList<>(Arrays.asList(MenuCalls.NAMES));
        declared.sort(null);
        cased.sort(null);
        assertEquals(declared, cased);
        assertThrows(IllegalArgumentException.class, () -> MenuCalls.call(null, "noSuchNative", new Object[0]));
    }

    /**
     * The menu class with the natives of each argument form answered in
     * Java: what each was called with, in order, is its result.
     */
    static final class Recording extends Orvalex {
        final List<String> calls = new ArrayList<>();

        @Override
        public String getSHVersion(int verKind) {
            return "getSHVersion " + verKind;
        }

        @Override
        public boolean set_oeminfo(int type, int length, String data) {
            calls.add("set_oeminfo " + type + " " + length + " " + data);
            return type == 2;
        }

        @Override
        public boolean setATLockClose(byte[] password, int op) {
            calls.add("setATLockClose " + Arrays.toString(password) + " " + op);
            return false;
        }

        @Override
        public void setLight_native_test(int handles, int light, int colour, int flashMode, int onMs, int offMs,
                int brightnessMode) {
            calls.add("setLight_native_test " + handles + " " + light + " " + colour + " " + flashMode + " " + onMs
                    + " " + offMs + " " + brightnessMode);
        }

        @Override
        public int getUSBMode() {
            throw new IllegalStateException("no USB");
        }
    }

    @Test
    void aCaseHandsItsArgumentsOnInOrderAndItsResultBack() {
        Recording menu = new Recording();
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        PrintStream printed = new PrintStream(out, true, StandardCharsets.UTF_8);
        Session session = new Session(MenuCatalog.ofNatives(Orvalex.class), () -> menu, null, printed, printed);
        assertEquals(0, session.run(CallScript.calls(List.of("getSHVersion", "0x7", ",", "set_oeminfo", "2", "5",
                "text", ",", "setATLockClose", "hex:00ff", "-1", ",", "setLight_native_test", "1", "2", "3", "4",
                "5", "6", "7", ",", "getUSBMode"))));
        assertEquals(List.of("set_oeminfo 2 5 text", "setATLockClose [0, -1] -1",
                "setLight_native_test 1 2 3 4 5 6 7"), menu.calls);
        assertEquals("\"getSHVersion 7\"\ntrue\nfalse\n(void)\nthrew java.lang.IllegalStateException: no USB\n",
                out.toString(StandardCharsets.UTF_8));
    }
}
