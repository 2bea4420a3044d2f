// SPDX-License-Identifier: Apache-2.0
package com.android.velmor.orvalex;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.android.velmor.orvalex.testing.ChildJvm;
import com.android.velmor.orvalex.testing.Handset;
import com.android.velmor.orvalex.testing.MenuMethods;

import java.io.File;
import java.lang.reflect.Method;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.TreeSet;
import java.util.function.Function;
import java.util.stream.Collectors;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/** Loading the library into a JVM with various menu classes, each in a JVM of its own. */
class LibraryLoadTest {
    private static final String MENU_CLASS = "com/android/velmor/orvalex/Orvalex";

    /** Loads the menu class (or only the library) and reports which natives are bound. */
    private static final String PROBE = """
            import java.lang.reflect.*;
            import java.util.*;
            public class LoadProbe {
                public static void main(String[] args) throws Exception {
                    Class<?> menu;
                    try {
                        if (args[0].equals("library")) {
                            System.loadLibrary("orvalex");
                            System.out.println("loaded");
                            return;
                        }
                        menu = Class.forName("com.android.velmor.orvalex.Orvalex");
                    } catch (Throwable t) {
                        System.out.println("load failed: " + t.getClass().getName());
                        return;
                    }
                    System.out.println("loaded");
                    Object instance = null;
                    Method[] methods = menu.getDeclaredMethods();
                    Arrays.sort(methods, Comparator.comparing(Method::getName));
                    for (Method m : methods) {
                        if (!Modifier.isNative(m.getModifiers())) continue;
                        if (!Modifier.isStatic(m.getModifiers()) && instance == null) {
                            instance = menu.getDeclaredConstructor().newInstance();
                        }
                        Object[] values = new Object[m.getParameterCount()];
                        Class<?>[] types = m.getParameterTypes();
                        for (int i = 0; i < values.length; i++) {
                            values[i] = types[i] == int.class ? (Object) 0
                                    : types[i] == long.class ? (Object) 0L
                                    : types[i] == String.class ? "" : new byte[0];
                        }
                        try {
                            m.invoke(Modifier.isStatic(m.getModifiers()) ? null : instance, values);
                            System.out.println("bound " + m.getName());
                        } catch (InvocationTargetException e) {
                            System.out.println((e.getCause() instanceof UnsatisfiedLinkError ? "unbound " : "threw ")
                                    + m.getName());
                        }
                    }
                }
            }
            """;

    @TempDir
    Path work;

    /** Source of a menu class with the natives of the project's class, rewritten by {@code edit}. */
    private static String menuSource(boolean asStatic, Function<Method, String> edit) {
        StringBuilder source = new StringBuilder("package com.android.velmor.orvalex;\npublic class Orvalex {\n")
                .append("    static { System.loadLibrary(\"orvalex\"); }\n")
                .append("    public static String m_nv114;\n");
        for (Method method : MenuMethods.natives()) {
            String declaration = edit.apply(method);
            if (declaration != null) {
                source.append("    public ").append(asStatic ? "static " : "").append(declaration).append('\n');
            }
        }
        return source.append("}\n").toString();
    }

    private static String declaration(Method method) {
        List<String> parameters = new ArrayList<>();
        Class<?>[] types = method.getParameterTypes();
        for (int i = 0; i < types.length; i++) {
            parameters.add(types[i].getSimpleName() + " a" + i);
        }
        return "native " + method.getReturnType().getSimpleName() + " " + method.getName() + "("
                + String.join(", ", parameters) + ");";
    }

    private ChildJvm.Outcome runWithMenu(String menuSource, String mode) {
        Path classes = ChildJvm.compile(work, Map.of(
                "LoadProbe.java", PROBE,
                "com/android/velmor/orvalex/Orvalex.java", menuSource));
        return ChildJvm.run(work, classes.toString(), "LoadProbe", mode);
    }

    private static Set<String> linesStartingWith(String output, String prefix) {
        return output.lines().filter(l -> l.startsWith(prefix)).map(l -> l.substring(prefix.length()))
                .collect(Collectors.toCollection(TreeSet::new));
    }

    private static Set<String> nativeNames() {
      return MenuMethods.natives()
          .stream()
          .map(Method::getName)
          .collect(Collectors.toCollection(TreeSet::new));
    }

    private static void assertBindsEveryNative(ChildJvm.Outcome outcome) {
      assertEquals(0, outcome.exitCode(), outcome.output());
      assertTrue(outcome.output().startsWith("loaded"), outcome.output());
      assertEquals(nativeNames(), linesStartingWith(outcome.output(), "bound "));
      assertEquals(Set.of(), linesStartingWith(outcome.output(), "threw "));
      assertEquals("4 OEMINFO JNI_OnLoad", outcome.logText().get(0));
      outcome.log().forEach(line -> assertTrue(!line.message().contains("registerNatives failed")));
    }

    @Test
    void projectClassBindsEveryNative() {
      String projectJar = System.getProperty("orvalex.menu.jar");
      Path classes = ChildJvm.compile(work, Map.of("LoadProbe.java", PROBE));
      ChildJvm.Outcome outcome =
          ChildJvm.run(work, classes + File.pathSeparator + projectJar, "LoadProbe", "menu");
      assertBindsEveryNative(outcome);
    }

    @Test
    void classWithStaticNativesBindsEveryNative() {
      assertBindsEveryNative(runWithMenu(menuSource(true, LibraryLoadTest::declaration), "menu"));
    }

    @Test
    void inThisJvmEveryNativeIsBound() {
      Handset.empty();
      Orvalex menu = new Orvalex();
      for (Method method : MenuMethods.natives()) {
        assertTrue(MenuMethods.isBound(menu, method), method.getName());
      }
    }

    @Test
    void missingMenuClassFailsTheLoadWithItsLogLines() throws Exception {
        Path classes = ChildJvm.compile(work, Map.of("LoadProbe.java", PROBE));
        ChildJvm.Outcome outcome = ChildJvm.run(work, classes.toString(), "LoadProbe", "library");
        assertTrue(outcome.output().contains("load failed: java.lang."), outcome.output());
        assertEquals(List.of("4 OEMINFO JNI_OnLoad",
                "6 OEMINFO Native registration unable to find class '" + MENU_CLASS + "'",
                "6 OEMINFO ERROR: registerNatives failed"), outcome.logText());
        assertTrue(Files.exists(classes));
    }

    private void assertRegistrationFails(String menuSource) {
        ChildJvm.Outcome outcome = runWithMenu(menuSource, "menu");
        assertTrue(outcome.output().contains("load failed: java.lang."), outcome.output());
        assertEquals(List.of("4 OEMINFO JNI_OnLoad",
                "6 OEMINFO RegisterNatives failed for '" + MENU_CLASS + "'",
                "6 OEMINFO ERROR: registerNatives failed"), outcome.logText());
    }

    @Test
    void classLackingARegisteredMethodFailsTheLoad() {
      String lacking = MenuMethods.natives().get(0).getName();
      assertRegistrationFails(menuSource(false, m -> m.getName().equals(lacking) ? null : declaration(m)));
    }

    @Test
    void registeredMethodWithAnotherSignatureFailsTheLoad() {
        assertRegistrationFails(menuSource(false, m -> m.getName().equals("lockFreq")
                ? "native boolean lockFreq(long a0);" : declaration(m)));
    }
}
