// SPDX-License-Identifier: Apache-2.0
package com.android.velmor.orvalex.menu;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.file.Path;
import java.util.List;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/** A session's calls on a stand-in menu: numbering, "$N" results, and the faults that stop a script. */
class SessionTest {
    @TempDir
    Path work;

    @Test
    void resultsPassOnToLaterCallsOfTheSameObject() {
        MenuBench.Run run = new MenuBench.Run(work);
        assertEquals(0, run.run("open , use $1 first", "hex", "twice $3 , use $4 $3", "use $4 $1"));
        assertEquals(List.of("open", "use 7 first", "hex", "twice 16", "use 32 0x10", "use 32 7"), run.bench.calls);
        assertEquals("7\n(void)\n\"0x10\"\n32\n(void)\n(void)\n", run.out());
        assertEquals("", run.err());
        assertEquals(7, run.session.nextNumber());
    }

    @Test
    void numbersRunOnAcrossTheRunsOfOneSession() {
        MenuBench.Run run = new MenuBench.Run(work);
        assertEquals(0, run.run("open"));
        assertEquals(0, run.run("twice $1", "use $2 $1"));
        assertEquals(List.of("open", "twice 7", "use 14 7"), run.bench.calls);
        assertEquals("7\n14\n(void)\n", run.out());
    }

    @Test
    void eachCallPrintsItsOwnLogLinesAfterItsResult() {
        MenuBench.Run run = new MenuBench.Run(work);
        assertEquals(0, run.run("open , logged , open"));
        assertEquals("7\nfalse\n7\n", run.out());
        // Each line as logcat's tag form shows it; a message's one final newline is its line's end.
        assertEquals("E/BENCH: logged\\n once\nD/: its end\n", run.err());
    }

    @Test
    void aTextResultIsShownQuotedWithItsQuotesAndLineEndsEscaped() {
        MenuBench.Run run = new MenuBench.Run(work);
        assertEquals(0, run.run("quote"));
        assertEquals("\"say \\\"hi\\\"\\n\"\n", run.out());
    }

    @Test
    void aFaultOfAScriptFromStandardInputNamesItsLine() {
        MenuBench.Run run = new MenuBench.Run(work);
        assertEquals("line 5: call 2 (opne): no menu method 'opne' (see: orvalex list)",
                assertThrows(Session.ScriptError.class,
                        () -> run.script("# the first call", "open", "", "# a typo", "opne")).getMessage());
        assertEquals(List.of(), run.bench.calls);
        assertEquals(1, run.script("text", "# a text for an int", "twice $1"));
        assertEquals("orvalex: line 3: call 2 (twice): $1 (text): 'abc' is not an int\n", run.err());
    }

    /** An editor's byte-order mark before a script's first line is no part of its first word. */
    @Test
    void aByteOrderMarkBeforeAScriptIsPassedOver() {
        MenuBench.Run run = new MenuBench.Run(work);
        assertEquals(0, run.script("\uFEFFopen", "twice $1"));
        assertEquals(List.of("open", "twice 7"), run.bench.calls);
        assertEquals("line 2: call 4 (\uFEFFopen): no menu method '\uFEFFopen' (see: orvalex list)",
                assertThrows(Session.ScriptError.class, () -> run.script("open", "\uFEFFopen")).getMessage(),
                "a mark elsewhere stays what it is");
    }

    @Test
    void aScriptTakesHelpWhereItStandsAndEndsAtExit() {
        MenuBench.Run run = new MenuBench.Run(work);
        assertEquals(0, run.script("open", "help twice", "exit", "open"));
        assertEquals(List.of("open"), run.bench.calls);
        assertTrue(run.out().startsWith("7\nint twice(int"), run.out());
        assertEquals(2, run.session.nextNumber(), "help is no call");
        assertEquals("line 2: help: no menu method 'opne' (see: orvalex list)",
                assertThrows(Session.ScriptError.class, () -> run.script("open", "help opne")).getMessage());
        assertEquals(List.of("open"), run.bench.calls, "nothing of a faulty script ran");
    }

    @Test
    void anInterruptedCallKeepsItsNumberWithoutAResultAndStopsTheScript() {
        MenuBench.Run run = new MenuBench.Run(work);
        int[] seen = {0};
        run.session.runCallsWith(new Session.Runner() {
            @Override
            public <T> T run(java.util.concurrent.Callable<T> invocation) throws Session.Abandoned {
                if (seen[0]++ == 1) {
                    throw new Session.Abandoned();
                }
                try {
                    return invocation.call();
                } catch (Exception e) {
                    throw new IllegalStateException(e);
                }
            }
        });
        assertEquals(1, run.run("open , twice $1 , open"));
        assertEquals("7\n", run.out());
        assertEquals("orvalex: call 2 (twice) interrupted: it ends on its own, its result is dropped\n", run.err());
        assertEquals(3, run.session.nextNumber());
        assertEquals("call 3 (twice): $2 (twice) has no result: (interrupted)",
                assertThrows(Session.ScriptError.class, () -> run.run("twice $2")).getMessage());
        assertEquals(0, run.run("twice $1"));
        assertEquals(List.of("open", "twice 7"), run.bench.calls);
    }

    @Test
    void aNullTextPassesOnAsNull() {
        MenuBench.Run run = new MenuBench.Run(work);
        assertEquals(0, run.run("nothing , use 1 $1"));
        assertEquals(List.of("nothing", "use 1 null"), run.bench.calls);
        assertEquals("null\n(void)\n", run.out());
    }

    static Stream<Arguments> faultsFoundBeforeAnythingRuns() {
        return Stream.of(
                Arguments.of("open , use $3 x", "call 2 (use): $3 is not an earlier call (this is call 2)"),
                Arguments.of("open , use $2 x", "call 2 (use): $2 is not an earlier call (this is call 2)"),
                Arguments.of("use $1 x", "call 1 (use): $1 is not an earlier call (this is call 1)"),
                Arguments.of("open , use $99999999999 x",
                        "call 2 (use): '$99999999999' is not an earlier call"),
                Arguments.of("open , use $0 x", "call 2 (use): '$0': calls are counted from $1"),
                Arguments.of("open , use $x x", "call 2 (use): '$x' is no result: $N is the N-th call's result,"
                        + " $$ starts a word with $, $, is a ,"),
                Arguments.of("use 1 x , twice $1", "call 2 (twice): $1 (use) returns nothing"),
                Arguments.of("ready , twice $1", "call 2 (twice): $1 (ready) is a boolean, not an int"),
                Arguments.of("open , opne", "call 2 (opne): no menu method 'opne' (see: orvalex list)"),
                Arguments.of("open , use x y", "call 2 (use): 'x' is not an int"),
                Arguments.of("open , twice 0x1ffffffff", "call 2 (twice): '0x1ffffffff' is not an int"),
                Arguments.of("open , twice 0x-5", "call 2 (twice): '0x-5' is not an int"),
                // Digits of other scripts are no int, though Integer.parseInt takes them.
                Arguments.of("open , twice \u0663", "call 2 (twice): '\u0663' is not an int"),
                Arguments.of("open , twice -\uff17", "call 2 (twice): '-\uff17' is not an int"),
                Arguments.of("open , twice -", "call 2 (twice): '-' is not an int"),
                // A ',' glued to a word is no separator: a hint says so.
                Arguments.of("open, twice 1", "call 1 (open,): no menu method 'open,' (see: orvalex list)"
                        + " (a ',' between two calls is a word of its own: 'getPAStatus , setPAStatus 1')"),
                Arguments.of("open , twice 1,", "call 2 (twice): '1,' is not an int"
                        + " (a ',' between two calls is a word of its own: 'getPAStatus , setPAStatus 1')"),
                // The user's words are shown escaped: no control character reaches the terminal.
                Arguments.of("opne\u001b[2J", "call 1 (opne\\x1b[2J): no menu method 'opne\\x1b[2J' (see: orvalex list)"),
                Arguments.of("twice 1\u0007\\\\", "call 1 (twice): '1\\x07\\\\' is not an int"),
                Arguments.of("open , use $0\u0001 x", "call 2 (use): '$0\\x01' is no result: $N is the N-th call's result,"
                        + " $$ starts a word with $, $, is a ,"));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("faultsFoundBeforeAnythingRuns")
    void aScriptWithAFaultRunsNoneOfItsCalls(String script, String message) {
        MenuBench.Run run = new MenuBench.Run(work);
        Session.ScriptError fault = assertThrows(Session.ScriptError.class, () -> run.run(script));
        assertEquals(message, fault.getMessage());
        assertEquals(List.of(), run.bench.calls);
        assertEquals("", run.out());
        assertEquals(1, run.session.nextNumber(), "no call was counted");
    }

    @Test
    void aWrongNumberOfArgumentsShowsTheParameters() {
        MenuBench.Run run = new MenuBench.Run(work);
        String message = assertThrows(Session.ScriptError.class, () -> run.run("use 1")).getMessage();
        assertTrue(message.startsWith("call 1 (use): void use(int"), message);
        assertTrue(message.endsWith(") takes 2 argument(s), not 1"), message);
    }

    @Test
    void anEarlierRunsCallWithoutAResultIsRefusedBeforeTheScriptRuns() {
        MenuBench.Run run = new MenuBench.Run(work);
        assertEquals(0, run.run("use 1 x", "failing"));
        assertEquals("(void)\nthrew java.lang.IllegalStateException: broken\n", run.out());
        for (String[] fault : new String[][] {
            {"open , twice $1", "call 4 (twice): $1 (use) returns nothing"},
            {"open , use 1 $2",
                "call 4 (use): $2 (failing) has no result: threw java.lang.IllegalStateException: broken"}}) {
            assertEquals(fault[1], assertThrows(Session.ScriptError.class, () -> run.run(fault[0])).getMessage());
        }
        assertEquals(List.of("use 1 x", "failing"), run.bench.calls);
        assertEquals(3, run.session.nextNumber());
    }

    static Stream<Arguments> faultsFoundWhileRunning() {
        return Stream.of(
                Arguments.of("text , twice $1 , open", List.of("text"), "\"abc\"\n",
                        "orvalex: call 2 (twice): $1 (text): 'abc' is not an int\n"),
                Arguments.of("nothing , twice $1", List.of("nothing"), "null\n",
                        "orvalex: call 2 (twice): $1 (nothing): 'null' is not an int\n"),
                Arguments.of("failing , use 1 $1", List.of("failing"),
                        "threw java.lang.IllegalStateException: broken\n",
                        "orvalex: call 2 (use): $1 (failing) has no result: threw java.lang.IllegalStateException:"
                                + " broken\n"));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("faultsFoundWhileRunning")
    void aResultThatDoesNotFitStopsTheScriptThere(String script, List<String> calls, String out, String err) {
        MenuBench.Run run = new MenuBench.Run(work);
        assertEquals(1, run.run(script));
        assertEquals(calls, run.bench.calls);
        assertEquals(out, run.out());
        assertEquals(err, run.err());
    }
}
