// SPDX-License-Identifier: Apache-2.0
package com.android.velmor.orvalex.menu;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.android.velmor.orvalex.Orvalex;
import com.android.velmor.orvalex.testing.MenuMethods;

import java.util.ArrayList;
import java.util.List;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/** What the shell offers on TAB, and how it shows a method's parameters, for the menu class itself. */
class ShellCompletionTest {
    private static final MenuCatalog CATALOG = MenuCatalog.ofNatives(Orvalex.class);

    private static Session.Earlier earlier(int number, String method, boolean hasValue, Object value, String shown) {
        return new Session.Earlier(number, CATALOG.method(method), hasValue, value, shown);
    }

    /**
     * Calls 1 to 7: int, int, boolean, void and String results, one that
     * threw, and a String result that is a number.
     */
    private static final List<Session.Earlier> EARLIER = List.of(
            earlier(1, "init_native_test", true, 1, "1"),
            earlier(2, "getPAStatus", true, 0, "0"),
            earlier(3, "readNv114", true, true, "true"),
            earlier(4, "setLightTest", true, null, "(void)"),
            earlier(5, "get_oeminfo", true, "VELMOR", "\"VELMOR\""),
            earlier(6, "getCardMode", false, null, "threw java.lang.IllegalStateException"),
            earlier(7, "get_oeminfo", true, "0x10", "\"0x10\""));

    private static List<String> values(List<String> before, String typed) {
        return ShellCompletion.suggest(CATALOG, before, typed, EARLIER).stream()
                .map(ShellCompletion.Suggestion::value).toList();
    }

    @Test
    void aLineStartsWithACommandOrAnyMethodDescribedByItsParameters() {
        List<ShellCompletion.Suggestion> all = ShellCompletion.suggest(CATALOG, List.of(), "", EARLIER);
        List<String> expected = new ArrayList<>(List.of("help", "exit"));
        MenuMethods.natives().stream().map(java.lang.reflect.Method::getName)
                .sorted(String.CASE_INSENSITIVE_ORDER).forEach(expected::add);
        assertEquals(expected, all.stream().map(ShellCompletion.Suggestion::value).toList());
        assertTrue(all.contains(new ShellCompletion.Suggestion("setPAStatus", "(int mode) boolean", "methods")));
        assertTrue(all.contains(new ShellCompletion.Suggestion("set_oeminfo",
                "(int type, int length, String data) boolean", "methods")));
        assertTrue(all.contains(new ShellCompletion.Suggestion("getPAStatus", "() int", "methods")));
    }

    static Stream<Arguments> positions() {
        return Stream.of(
                Arguments.of(List.of(), "setL", List.of("setLight_native_test", "setLightTest")),
                Arguments.of(List.of(), "he", List.of("help")),
                Arguments.of(List.of(), "x", List.of()),
                Arguments.of(List.of("help"), "getPA", List.of("getPAStatus")),
                Arguments.of(List.of("help"), "exi", List.of()),
                Arguments.of(List.of("init_native_test", ","), "e", List.of("export_OTP_QCN")),
                // At an int, a text result only when it is a number: "VELMOR" would fail the call.
                Arguments.of(List.of("setLight_native_test"), "", List.of("$1", "$2", "$7")),
                Arguments.of(List.of("setLight_native_test", "$1"), "$", List.of("$1", "$2", "$7")),
                Arguments.of(List.of("get_oeminfo", "1", ",", "innerSdCardOnly"), "",
                        List.of("$1", "$2", "$3", "$5", "$7")),
                Arguments.of(List.of("setLight_native_test"), "$5", List.of()),
                Arguments.of(List.of("setLight_native_test"), "$7", List.of("$7")),
                Arguments.of(List.of("setLight_native_test", "$1", "0", "0", "0", "0", "0", "0"), "", List.of()),
                Arguments.of(List.of("getPAStatus"), "", List.of()),
                Arguments.of(List.of("opne"), "", List.of()));
    }

    @ParameterizedTest(name = "{0} [{1}]")
    @MethodSource("positions")
    void offersWhatFitsWhereTheCursorIs(List<String> before, String typed, List<String> offered) {
        assertEquals(offered, values(before, typed));
    }

    @Test
    void anArgumentListsTheEarlierResultsUnderItsParameter() {
        List<ShellCompletion.Suggestion> offered =
                ShellCompletion.suggest(CATALOG, List.of("setLight_native_test", "$1"), "", EARLIER);
        assertEquals(new ShellCompletion.Suggestion("$2", "getPAStatus gave 0",
                "setLight_native_test argument 2 of 7: int light"), offered.get(1));
        assertEquals(new ShellCompletion.Suggestion("$7", "get_oeminfo gave \"0x10\"",
                "setLight_native_test argument 2 of 7: int light"), offered.get(2));
    }

    @Test
    void helpShowsEachMethodWithItsParameters() {
        assertEquals("void setLight_native_test(int handles, int light, int colour, int flashMode, int onMs,"
                        + " int offMs, int brightnessMode)\nboolean setATLockClose(byte[] password, int op)\n",
                MenuShell.help(CATALOG, List.of("setLight_native_test", "setATLockClose")));
        String all = MenuShell.help(CATALOG, List.of());
        for (java.lang.reflect.Method method : MenuMethods.natives()) {
            assertTrue(all.contains("\n  " + MenuCatalog.signature(method) + "\n"), method.getName());
        }
        assertTrue(all.contains("  boolean setPAStatus(int mode)\n"));
        assertEquals("no menu method 'opne' (see: orvalex list)",
                assertThrows(IllegalArgumentException.class, () -> MenuShell.help(CATALOG, List.of("opne")))
                        .getMessage());
    }
}
