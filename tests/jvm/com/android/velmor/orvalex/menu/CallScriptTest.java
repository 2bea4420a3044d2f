// SPDX-License-Identifier: Apache-2.0
package com.android.velmor.orvalex.menu;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.List;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;
import org.junit.jupiter.params.provider.ValueSource;

/** How the menu reads a call script: words of a line, calls between ",", and what "$" words stand for. */
class CallScriptTest {
    static Stream<Arguments> lines() {
        return Stream.of(
                Arguments.of("setPAStatus 2", List.of("setPAStatus", "2")),
                Arguments.of("  get_oeminfo\t 1  ", List.of("get_oeminfo", "1")),
                Arguments.of("set_oeminfo 3 9 'two  words'", List.of("set_oeminfo", "3", "9", "two  words")),
                Arguments.of("set_oeminfo 3 9 \"say \\\"hi\\\" \\\\ \\n\"",
                        List.of("set_oeminfo", "3", "9", "say \"hi\" \\ \\n")),
                Arguments.of("a one\\ word it's' x'y'z", List.of("a", "one word", "its", "xyz")),
                Arguments.of("a '' \"\"", List.of("a", "", "")),
                Arguments.of("setLight_native_test '$1' 0", List.of("setLight_native_test", "$1", "0")),
                Arguments.of("a , b", List.of("a", ",", "b")),
                Arguments.of("a 1 # the rest is a comment", List.of("a", "1")),
                Arguments.of("a x#y '#z'", List.of("a", "x#y", "#z")),
                Arguments.of("   # only a comment", List.of()),
                Arguments.of("", List.of()));
    }

    @ParameterizedTest(name = "[{index}] {0}")
    @MethodSource("lines")
    void splitsALineAsAShellWouldWithoutExpanding(String line, List<String> words) {
        assertEquals(words, CallScript.words(line));
    }

    static Stream<Arguments> unfinishedLines() {
        return Stream.of(
                Arguments.of("a 'open", "a ' that is not closed"),
                Arguments.of("a \"open \\\"", "a \" that is not closed"),
                Arguments.of("a trailing\\", "a \\ at the end of the line"));
    }

    @ParameterizedTest(name = "[{index}] {0}")
    @MethodSource("unfinishedLines")
    void anUnfinishedLineIsRefused(String line, String message) {
        assertEquals(message, assertThrows(IllegalArgumentException.class, () -> CallScript.words(line)).getMessage());
    }

    @Test
    void aLoneCommaSeparatesCalls() {
        assertEquals(List.of(new CallScript.Call("init_native_test", List.of()),
                        new CallScript.Call("setLight_native_test", List.of("$1", "0", "0xff0000")),
                        new CallScript.Call("x", List.of("a,", ",b"))),
                CallScript.calls(List.of("init_native_test", ",", "setLight_native_test", "$1", "0", "0xff0000",
                        ",", "x", "a,", ",b")));
    }

    static Stream<Arguments> emptyCalls() {
        return Stream.of(
                Arguments.of(", a", "a ',' with no call before it"),
                Arguments.of("a ,", "a ',' with no call after it, or two in a row"),
                Arguments.of("a , , b", "a ',' with no call after it, or two in a row"),
                Arguments.of(",", "a ',' with no call before it"));
    }

    @ParameterizedTest(name = "[{index}] {0}")
    @MethodSource("emptyCalls")
    void aCommaWithoutACallOnEachSideIsRefused(String words, String message) {
        List<String> split = List.of(words.split(" "));
        assertEquals(message, assertThrows(IllegalArgumentException.class, () -> CallScript.calls(split)).getMessage());
    }

    @Test
    void aScriptsLinesAreCallsAndAFaultNamesItsLine() {
        assertEquals(List.of(new CallScript.Call("a", List.of("1"), 2, false),
                        new CallScript.Call("b", List.of(), 4, false), new CallScript.Call("c", List.of("$2"), 4, false)),
                CallScript.lines(List.of("# transmitter test", "a 1", "", "b , c '$2'")));
        IllegalArgumentException fault = assertThrows(IllegalArgumentException.class,
                () -> CallScript.lines(List.of("a", "b 'x", "c")));
        assertEquals("line 2: a ' that is not closed", fault.getMessage());
        assertEquals("line 3: a ',' with no call after it, or two in a row",
                assertThrows(IllegalArgumentException.class,
                        () -> CallScript.lines(List.of("a", "b", "c ,"))).getMessage());
    }

    @Test
    void aScriptTakesTheShellsHelpAndEndsAtItsExit() {
        assertEquals(List.of(new CallScript.Call("help", List.of(), 1, true),
                        new CallScript.Call("a", List.of(), 2, false),
                        new CallScript.Call("help", List.of("a", "b"), 3, true)),
                CallScript.lines(List.of("help", "a", "help a b", "exit", "b 'never read")));
        assertEquals("line 2: exit takes no arguments",
                assertThrows(IllegalArgumentException.class, () -> CallScript.lines(List.of("a", "exit now")))
                        .getMessage());
        // Only a line's first word is the shell's: after a ',' it names a method.
        assertEquals(List.of(new CallScript.Call("a", List.of(), 1, false), new CallScript.Call("help", List.of(), 1, false)),
                CallScript.lines(List.of("a , help")));
    }

    static Stream<Arguments> arguments() {
        return Stream.of(
                Arguments.of("0xff0000", new CallScript.Text("0xff0000")),
                Arguments.of("", new CallScript.Text("")),
                Arguments.of("a$1", new CallScript.Text("a$1")),
                Arguments.of("$1", new CallScript.Result(1)),
                Arguments.of("$12", new CallScript.Result(12)),
                Arguments.of("$007", new CallScript.Result(7)),
                Arguments.of("$$1", new CallScript.Text("$1")),
                Arguments.of("$$", new CallScript.Text("$")),
                Arguments.of("$$$", new CallScript.Text("$$")),
                Arguments.of("$,", new CallScript.Text(",")));
    }

    @ParameterizedTest(name = "[{index}] {0}")
    @MethodSource("arguments")
    void aDollarWordIsAnEarlierResultOrAnEscape(String word, CallScript.Argument argument) {
        assertEquals(argument, CallScript.argument(word));
    }

    @ParameterizedTest(name = "[{index}] {0}")
    @ValueSource(strings = {"$0", "$", "$x", "$1x", "$-1", "$,,", "$ 1", "$99999999999"})
    void anyOtherDollarWordIsRefused(String word) {
        String message = assertThrows(IllegalArgumentException.class, () -> CallScript.argument(word)).getMessage();
        assertTrue(message.startsWith("'" + word + "'"), message);
    }
}
