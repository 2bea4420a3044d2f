// SPDX-License-Identifier: Apache-2.0
package com.android.velmor.orvalex.testing;

import com.android.velmor.orvalex.menu.LogCapture;
import java.io.IOException;
import java.io.UncheckedIOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

/**
 * The cases of a data file of tests/data/ that the native and the JVM tests
 * both read: one case a line, fields apart by a TAB, each in the escaped-text
 * form (bytes as chars 0..255); blank lines and lines starting with # are
 * skipped.
 */
public final class DataCases {
  private DataCases() {}

  public static List<List<String>> read(String name, int fieldCount) {
    Path file = Handset.sourceDir().resolve("tests/data").resolve(name);
    List<String> lines;
    try {
      lines = Files.readAllLines(file, StandardCharsets.ISO_8859_1);
    } catch (IOException e) {
      throw new UncheckedIOException(e);
    }
    List<List<String>> cases = new ArrayList<>();
    for (int i = 0; i < lines.size(); i++) {
      String line = lines.get(i);
      if (line.isEmpty() || line.startsWith("#")) {
        continue;
      }
      String[] fields = line.split("\t", -1);
      if (fields.length != fieldCount) {
        throw new IllegalStateException(
            file + ":" + (i + 1) + ": " + fields.length + " fields, not " + fieldCount);
      }
      cases.add(Arrays.stream(fields).map(LogCapture::unescape).toList());
    }
    return cases;
  }
}
