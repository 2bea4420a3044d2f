// SPDX-License-Identifier: Apache-2.0
package com.android.velmor.orvalex.menu;

/**
 * How an argument word is read, as {@link MenuCatalog#convert} and {@link
 * CallScript#argument} read it: told once, by the shell's help and by the
 * launcher's usage (scripts/orvalex --help runs {@link #main}).
 */
public final class ArgumentForms {
    public static final String TEXT = """
            int arguments are decimal or 0x-hex; a String argument is taken as it stands,
            'null' passes null; a byte[] argument is text, or hex:0011ff. '$N' is the result
            of call N, '$$' begins a word with '$', and '$,' passes a ','.
            """;

    private ArgumentForms() {}

    /** The text indented, for the launcher's usage. */
    public static void main(String[] args) {
        System.out.print(TEXT.indent(2));
    }
}
