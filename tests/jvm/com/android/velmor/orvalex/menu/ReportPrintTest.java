// SPDX-License-Identifier: Apache-2.0
package com.android.velmor.orvalex.menu;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;

import java.io.ByteArrayOutputStream;
import java.io.PrintStream;
import java.nio.charset.Charset;
import java.util.List;
import org.junit.jupiter.api.Test;

/** The report's table goes out as the bytes PrintStream.print would write, in every charset. */
class ReportPrintTest {
    @Test
    void theTableIsWrittenAsPrintWouldWriteIt() {
        List<String> texts = List.of("", "METHOD  RESULT  LOG\nreadBoardID()  \"id\\n\"  \n", "\"\u00e9\"\r\n",
                "\"\u20ac \ud83d\ude00\"\n", "tab\tand\u0000nul\n");
        for (String name : List.of("UTF-8", "ISO-8859-1", "US-ASCII", "UTF-16", "IBM037")) {
            Charset charset = Charset.forName(name);
            for (String text : texts) {
                ByteArrayOutputStream printed = new ByteArrayOutputStream();
                PrintStream byPrint = new PrintStream(printed, true, charset);
                byPrint.print(text);
                byPrint.flush();
                ByteArrayOutputStream written = new ByteArrayOutputStream();
                OrvalexMenu.print(text, new PrintStream(written, true, charset), charset);
                assertArrayEquals(printed.toByteArray(), written.toByteArray(), name + ": " + text);
            }
        }
    }
}
