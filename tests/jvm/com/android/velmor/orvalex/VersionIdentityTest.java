// SPDX-License-Identifier: Apache-2.0
package com.android.velmor.orvalex;

import static com.android.velmor.orvalex.testing.ModemLog.commandFailed;
import static com.android.velmor.orvalex.testing.ModemLog.concat;
import static com.android.velmor.orvalex.testing.ModemLog.delivered;
import static org.junit.jupiter.api.Assertions.assertEquals;

import com.android.velmor.orvalex.testing.DataCases;
import com.android.velmor.orvalex.testing.Handset;
import com.android.velmor.orvalex.testing.ModemChannel;
import com.android.velmor.orvalex.testing.ModemHandset;
import com.android.velmor.orvalex.testing.ModemHandsets;
import com.android.velmor.orvalex.testing.Observed;
import java.util.List;
import java.util.function.Supplier;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.RegisterExtension;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;
import org.junit.jupiter.params.provider.ValueSource;

/** The version screen's texts and the board identity methods. */
class VersionIdentityTest {
    private static final Orvalex MENU = new Orvalex();
    private static final String BOARD_ID = "/sys/kernel/debug/boardid/id";
    private static final String APP_INFO = "/proc/app_info";
    private static final String KERNEL_VERSION = "/proc/sys/kernel/version";

    @RegisterExtension
    final ModemHandsets phones = new ModemHandsets();

    private static <T> Observed<T> call(Supplier<T> method) {
        Observed<T> observed = Observed.call(method);
        assertEquals(List.of(), observed.leakedDescriptors(), "descriptors left open");
        return observed;
    }

    private static String entryLine(int kind) {
        return "6 OEMINFO getSHVersion called! ver_kind = " + kind;
    }

    /** getSHVersion(kind): its result, checked to log only the entry line. */
    private static String version(int kind) {
        Observed<String> observed = call(() -> MENU.getSHVersion(kind));
        assertEquals(List.of(entryLine(kind)), observed.logText(), "kind " + kind);
        return observed.result();
    }

    static Stream<Arguments> propertyValues() {
        String sixtyThree = "V".repeat(63);
        return Stream.of(
                Arguments.of("set", "QX4-BOOT-V2.10", "QX4-BOOT-V2.10"),
                Arguments.of("one character", "7", "7"),
                Arguments.of("unset", null, "(unknown)"),
                Arguments.of("empty", "", "(unknown)"),
                Arguments.of("63 characters", sixtyThree, sixtyThree),
                Arguments.of("64 characters", sixtyThree + "4", "get prop failed!"),
                Arguments.of("91 characters", "V".repeat(91), "get prop failed!"),
                Arguments.of("per cent signs", "%s%n%d", "%s%n%d"));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("propertyValues")
    void propertyKindsTakeValuesOfOneTo63Characters(String name, String value, String expected) {
        String[] properties = {"ro.confg.vl_ubootversion", "ro.confg.vl_bootversion", "ro.confg.vl_systemversion",
            null, null, "ro.build.date"};
        StringBuilder buildProp = new StringBuilder("# properties of one case\n");
        if (value != null) {
            for (String property : properties) {
                if (property != null) {
                    buildProp.append(property).append('=').append(value).append('\n');
                }
            }
        }
        Handset.empty().write("/system/build.prop", buildProp.toString());
        for (int kind : new int[] {0, 1, 2, 5}) {
            assertEquals(expected, version(kind), "kind " + kind);
        }
    }

    @Test
    void eachPropertyKindReadsItsOwnProperty() {
        Handset.empty().write("/system/build.prop", "ro.confg.vl_ubootversion=U\nro.confg.vl_bootversion=B\n"
                + "ro.confg.vl_systemversion=S\nro.build.date=D\n");
        assertEquals(List.of("U", "B", "S", "D"), List.of(version(0), version(1), version(2), version(5)));
    }

    static Stream<Arguments> boardIdFiles() {
      List<List<String>> boards = DataCases.read("board_table.txt", 2);
      List<String> last = boards.get(boards.size() - 1);
      Stream<Arguments> everyBoard = boards.stream().map(
          board -> Arguments.of(board.get(0).strip(), board.get(0), board.get(1), board.get(0)));
      return Stream.concat(everyBoard,
          Stream.of(
              Arguments.of("last entry, a second line", last.get(0) + "more\n", last.get(1), last.get(0)),
              Arguments.of("no newline", "board id: 0x214", "NO SUCH BOARDID!", "board id: 0x214"),
              Arguments.of("fourth digit", "board id: 0x2134\n", "NO SUCH BOARDID!", "board id: 0x2134\n"),
              Arguments.of("unknown id", "board id: 0x999\n", "NO SUCH BOARDID!", "board id: 0x999\n"),
              Arguments.of("line of 60",
                  "board id: 0x213"
                      + "x".repeat(45) + "\n",
                  "NO SUCH BOARDID!",
                  "board id: 0x213"
                      + "x".repeat(34)),
              Arguments.of("empty file", "", "get boardid failed!", ""),
              Arguments.of("no file", null, "get boardid failed!", "")));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("boardIdFiles")
    void boardNameAndBoardIdComeFromTheBoardIdLine(String name, String file, String boardName, String line) {
        Handset handset = Handset.empty();
        if (file != null) {
            handset.write(BOARD_ID, file);
        }
        assertEquals(boardName, version(3));
        Observed<String> boardId = call(MENU::readBoardID);
        assertEquals(line, boardId.result());
        assertEquals(List.of(), boardId.log());
    }

    @Test
    void theBoardIdFileThatIsAFolderReadsAsNoLine() {
        Handset.empty().folder(BOARD_ID);
        assertEquals("get boardid failed!", version(3));
        assertEquals("", call(MENU::readBoardID).result());
    }

    static Stream<Arguments> kernelVersions() {
        String long63 = "#1 SMP " + "k".repeat(56);
        return Stream.of(
                Arguments.of("first line", "#1 SMP PREEMPT\nsecond\n", "#1 SMP PREEMPT\n"),
                Arguments.of("unterminated", "#1 SMP", "#1 SMP"),
                Arguments.of("63 and more", long63 + "rest\n", long63),
                Arguments.of("a megabyte on one line", "m".repeat(1 << 20), "m".repeat(63)),
                Arguments.of("empty", "", "query  get error"),
                Arguments.of("missing", null, "query open error"));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("kernelVersions")
    void kernelVersionIsTheFirstLineUpTo63Characters(String name, String file, String expected) {
        Handset handset = Handset.empty();
        if (file != null) {
            handset.write(KERNEL_VERSION, file);
        }
        assertEquals(expected, version(7));
    }

    @Test
    void aKernelVersionFileThatCannotBeReadIsAGetError() {
        Handset.empty().folder(KERNEL_VERSION);
        assertEquals("query  get error", version(7));
    }

    @ParameterizedTest(name = "kind {0}")
    @ValueSource(ints = {8, -1, 100, Integer.MAX_VALUE, Integer.MIN_VALUE})
    void kindsOutsideZeroToSevenAreAnError(int kind) {
        Handset.fromProfile("default");
        assertEquals("Error!", version(kind));
    }

    // The modem version, kind 4, and the fixed compile time, kind 6.

    private static final String MODEM_VERSION = "+XGENDATA: \"VLXM-2 QX4R7120M_CP_V1.0.3 2026-12-15\"";

    @Test
    void modemVersionIsTheWholeAnswerLine() {
        ModemHandset phone = phones.open();
        Observed<String> observed = call(() -> MENU.getSHVersion(4));
        assertEquals(MODEM_VERSION, observed.result());
        assertEquals(concat(List.of(entryLine(4)), delivered("at+xgendata", "+XGENDATA:")), observed.logText());
        assertEquals(List.of("at+xgendata"), phone.modem.commands());
    }

    @Test
    void modemVersionKeepsUpTo99CharactersPastTheVersionTextsBuffer() {
        String answer = "+XGENDATA: " + "v".repeat(120);
        phones.open("--set", "xgendata=" + answer);
        assertEquals(answer.substring(0, 99), MENU.getSHVersion(4));
    }

    @Test
    void aModemThatRefusesTheQueryHasNoVersion() {
        ModemHandset phone = phones.open("--fail", "AT+XGENDATA error");
        Observed<String> observed = call(() -> MENU.getSHVersion(4));
        assertEquals("NO CP VERSION!", observed.result());
        assertEquals(List.of(entryLine(4),
                "6 - send_at_command_singleline command=at+xgendata,responsePrefix=+XGENDATA:.\\n",
                "6 - send_at_command_singleline step 1\\n", "6 - send_at_command_singleline step 2\\n",
                commandFailed("at+xgendata", 0)), observed.logText());
        assertEquals(List.of("at+xgendata"), phone.modem.commands());
    }

    @Test
    void anUnreachableModemHasNoVersion() {
        ModemChannel.close();
        Handset.fromProfile("default").write("/sys/devices/platform/xmm_boot/state", "OFF\n");
        Observed<String> observed = call(() -> MENU.getSHVersion(4));
        assertEquals("NO CP VERSION!", observed.result());
        // No result line of its own: the sender's lines end the call.
        assertEquals(List.of(entryLine(4),
                "6 - send_at_command_singleline command=at+xgendata,responsePrefix=+XGENDATA:.\\n",
                "6 - cp is not power on.\\n", "6 - atInitCpChannel failed.\\n"), observed.logText());
    }

    @Test
    void modemCompileTimeIsFixedAndNothingIsSent() {
        ModemHandset phone = phones.open();
        assertEquals("NO CP COMPILE TIME!", version(6));
        assertEquals(List.of(), phone.modem.commands());
    }

    // readHWBoardID over /proc/app_info

    static Stream<Arguments> applicationInformation() {
        String longTagLine = "hw_version" + "-".repeat(39);
        return Stream.of(
                Arguments.of("hardware version", "board_id\nB7\nhw_version\nQX4-HW-B\n", "QX4-HW-B"),
                Arguments.of("empty hardware version", "hw_version\n\nboard_id\nB7\n", "B7"),
                Arguments.of("hardware version on the last line", "board_id\nB7\nhw_version\n", "B7"),
                Arguments.of("board id only", "FLASH_ID\nF\nboard_id\n0x213\n", "0x213"),
                Arguments.of("empty board id", "board_id\n\n", ""),
                Arguments.of("neither tag", "FLASH_ID\nF\n", ""),
                Arguments.of("unterminated last line", "FLASH_ID\nF\nhw_version", ""),
                Arguments.of("a tag line longer than 49", longTagLine + "REST\nnext\n", "REST"),
                Arguments.of("a value longer than 49", "hw_version\n" + "h".repeat(60) + "\n", "h".repeat(49)),
                Arguments.of("no file", null, ""));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("applicationInformation")
    void hardwareBoardIdPrefersTheHardwareVersion(String name, String appInfo, String expected) {
        Handset handset = Handset.empty();
        if (appInfo != null) {
            handset.write(APP_INFO, appInfo);
        }
        Observed<String> observed = call(MENU::readHWBoardID);
        assertEquals(expected, observed.result());
        assertEquals(List.of(), observed.log());
    }
}
