// SPDX-License-Identifier: Apache-2.0
package com.android.velmor.orvalex;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.android.velmor.orvalex.testing.Handset;
import com.android.velmor.orvalex.testing.Observed;

import java.io.IOException;
import java.io.UncheckedIOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Comparator;
import java.util.HashSet;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.TreeMap;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.function.Supplier;
import java.util.stream.Stream;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;
import org.junit.jupiter.params.provider.ValueSource;

/**
 * The light test on the simulated handset's lights module: a light is a
 * folder under sys/class/leds, and its state file shows what it was last
 * set to. The default handset has every light but the keyboard's.
 */
class LightTest {
    private static final Orvalex MENU = new Orvalex();
    /** The folders of lights 0 to 5, in the menu's numbering. */
    private static final List<String> LIGHTS = List.of("lcd-backlight", "keyboard-backlight", "button-backlight",
            "battery", "notifications", "attention");
    private static final String FLASH = "flashlight";
    private static final String OLD = "old\n";

    private Handset handset;

    @BeforeEach
    void defaultHandset() {
        handset = Handset.fromProfile("default");
    }

    /** A call that logs nothing and leaves no descriptor open. */
    private static <T> T quietly(Supplier<T> method) {
        Observed<T> observed = Observed.call(method);
        assertEquals(List.of(), observed.leakedDescriptors(), "descriptors left open");
        assertEquals(List.of(), observed.logText(), "log lines");
        return observed.result();
    }

    private static void quietly(Runnable method) {
        quietly(() -> {
            method.run();
            return null;
        });
    }

    private static void setLight(int handles, int light, int color, int flashMode, int onMS, int offMS, int brightness) {
        quietly(() -> MENU.setLight_native_test(handles, light, color, flashMode, onMS, offMS, brightness));
    }

    private static String stateText(int color, int flashMode, int onMS, int offMS, int brightness) {
        return String.format("color=0x%08x\nflashMode=%d\nflashOnMS=%d\nflashOffMS=%d\nbrightnessMode=%d\n", color,
                flashMode, onMS, offMS, brightness);
    }

    private static String lightFile(String folder) {
        return "/sys/class/leds/" + folder + "/state";
    }

    private String state(String folder) {
        return handset.read(lightFile(folder));
    }

    /** Every file of the handset and its text. */
    private Map<String, String> files() {
        Map<String, String> files = new TreeMap<>();
        try (Stream<Path> paths = Files.walk(handset.root())) {
            for (Path path : paths.filter(Files::isRegularFile).toList()) {
                files.put(handset.root().relativize(path).toString(),
                        Files.readString(path, StandardCharsets.ISO_8859_1));
            }
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
        return files;
    }

    private void removeFolder(String folder) {
        try (Stream<Path> paths = Files.walk(handset.path("/sys/class/leds/" + folder))) {
            for (Path path : paths.sorted(Comparator.reverseOrder()).toList()) {
                Files.delete(path);
            }
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
    }

    /** Seeds every light's state with OLD, the keyboard's too when asked. */
    private void seedLights(boolean withKeyboard) {
        for (String folder : LIGHTS) {
            if (withKeyboard || !folder.equals("keyboard-backlight")) {
                handset.write(lightFile(folder), OLD);
            }
        }
        handset.write(lightFile(FLASH), OLD);
    }

    @Test
    void theSixHandlesAreTheLightsInTheMenusOrder() {
        seedLights(true);
        int handles = quietly(MENU::init_native_test);
        assertNotEquals(0, handles);
        for (int light = 0; light < 6; light++) {
            Map<String, String> expected = files();
            setLight(handles, light, 0x01000000 * (light + 1), light, 10 * light, 20 * light, light % 2);
            expected.put(lightFile(LIGHTS.get(light)).substring(1),
                    stateText(0x01000000 * (light + 1), light, 10 * light, 20 * light, light % 2));
            assertEquals(expected, files(), "light " + light);
        }
    }

    @Test
    void aModuleWithoutAKeyboardLightLeavesLightOneAndSetsTheOthers() {
        seedLights(false);
        int handles = quietly(MENU::init_native_test);
        Map<String, String> before = files();
        setLight(handles, 1, 0xffffffff, 1, 1, 1, 1);
        assertEquals(before, files());
        assertFalse(Files.exists(handset.path("/sys/class/leds/keyboard-backlight")));
        for (int light : new int[] {0, 2, 3, 4, 5}) {
            setLight(handles, light, 0xff0000ff, 0, 0, 0, 0);
            assertEquals(stateText(0xff0000ff, 0, 0, 0, 0), state(LIGHTS.get(light)), "light " + light);
        }
    }

    @Test
    void withoutALightsModuleNothingIsEverSet() {
        seedLights(true);
        handset.write("/.sim/lights/no-module", "");
        int handles = quietly(MENU::init_native_test);
        assertNotEquals(0, handles, "a valid array, of six null devices");
        quietly(() -> MENU.setLightTest(0x00ff00));
        handset.remove("/.sim/lights/no-module");
        Map<String, String> before = files();
        for (int light = 0; light < 6; light++) {
            setLight(handles, light, 0xff00ff00, 1, 2, 3, 1);
        }
        assertEquals(before, files(), "the array opened without a module keeps no light");
    }

    @ParameterizedTest(name = "light {0}")
    @ValueSource(ints = {6, 7, -1, Integer.MIN_VALUE, Integer.MAX_VALUE})
    void lightsOutside0To5ChangeNothing(int light) {
        seedLights(true);
        int handles = quietly(MENU::init_native_test);
        Map<String, String> before = files();
        setLight(handles, light, 0xffffffff, 1, 1, 1, 1);
        assertEquals(before, files());
    }

    @Test
    void handlesNotHandedOutChangeNothing() {
        seedLights(true);
        int handles = quietly(MENU::init_native_test);
        Map<String, String> before = files();
        for (int foreign : new int[] {0, -1, -handles, handles + 1, handles + 1000, Integer.MAX_VALUE,
                Integer.MIN_VALUE}) {
            for (int light = 0; light < 6; light++) {
                setLight(foreign, light, 0xffffffff, 1, 1, 1, 1);
            }
        }
        assertEquals(before, files());
    }

    static Stream<Arguments> states() {
        return Stream.of(
                Arguments.of(0x80112233, 2, 1500, -250, 1),
                Arguments.of(0, 0, 0, 0, 0),
                Arguments.of(-1, Integer.MIN_VALUE, Integer.MAX_VALUE, -1, 7));
    }

    @ParameterizedTest(name = "{0} {1} {2} {3} {4}")
    @MethodSource("states")
    void theFiveStateArgumentsAreStoredInSignatureOrder(int color, int flashMode, int onMS, int offMS, int brightness) {
        seedLights(false);
        int handles = quietly(MENU::init_native_test);
        setLight(handles, 3, color, flashMode, onMS, offMS, brightness);
        assertEquals(stateText(color, flashMode, onMS, offMS, brightness), state("battery"));
    }

    @Test
    void setLightTestSetsTheFlashLightsColourAndZerosTheRest() {
        seedLights(false);
        Map<String, String> expected = files();
        quietly(() -> MENU.setLightTest(0));
        expected.put(lightFile(FLASH).substring(1), stateText(0, 0, 0, 0, 0));
        assertEquals(expected, files(), "a colour of 0 is still set");
        quietly(() -> MENU.setLightTest(0xff00ff00));
        assertEquals(stateText(0xff00ff00, 0, 0, 0, 0), state(FLASH));
    }

    @Test
    void setLightTestLooksTheModuleAndTheFlashLightUpOnEveryCall() {
        seedLights(false);
        removeFolder(FLASH);
        Map<String, String> before = files();
        quietly(() -> MENU.setLightTest(1));
        assertEquals(before, files(), "no flash light");

        handset.write(lightFile(FLASH), OLD).write("/.sim/lights/no-module", "");
        quietly(() -> MENU.setLightTest(2));
        assertEquals(OLD, state(FLASH), "no lights module");

        handset.remove("/.sim/lights/no-module");
        quietly(() -> MENU.setLightTest(3));
        assertEquals(stateText(3, 0, 0, 0, 0), state(FLASH));
    }

    private static Path moduleFile(String property) {
        String file = System.getProperty(property);
        if (file == null) {
            throw new IllegalStateException("the JVM tests need -D" + property);
        }
        return Path.of(file);
    }

    private void placeHandsetModule(Path module) {
        try {
            Path target = handset.path("/system/lib/hw/lights.default.so");
            Files.createDirectories(target.getParent());
            Files.copy(module, target);
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
    }

    // Whether a module copied from the file is loaded: the loader maps a
    // sealed copy named after the file, never the file itself.
    private static boolean loadedFrom(Path file) {
        try {
            String copy = " /memfd:" + file.toRealPath() + " (deleted)";
            return Files.readAllLines(Path.of("/proc/self/maps")).stream().anyMatch(line -> line.endsWith(copy));
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
    }

    @Test
    void theModuleFileOfTheHandsetIsTheOneLoaded() {
        placeHandsetModule(moduleFile("orvalex.lights.module"));
        Path handsetModule = handset.path("/system/lib/hw/lights.default.so");
        assertFalse(loadedFrom(handsetModule));
        int handles = quietly(MENU::init_native_test);
        assertTrue(loadedFrom(handsetModule), "loaded with dlopen from the handset's system/lib/hw");
        setLight(handles, 0, 0x00abcdef, 0, 0, 0, 0);
        assertEquals(stateText(0x00abcdef, 0, 0, 0, 0), state("lcd-backlight"));
    }

    @Test
    void aFaultyModuleOfTheHandsetIsNotReplacedByTheBuilds() {
        seedLights(false);
        placeHandsetModule(Path.of(System.getProperty("orvalex.test.modules"), "faulty-lights-tag.so"));
        Map<String, String> before = files();
        int handles = quietly(MENU::init_native_test);
        for (int light = 0; light < 6; light++) {
            setLight(handles, light, 1, 1, 1, 1, 1);
        }
        quietly(() -> MENU.setLightTest(1));
        assertEquals(before, files());
    }

    @Test
    void concurrentInitsGiveDistinctHandlesThatEachSetTheirLights() throws Exception {
        seedLights(false);
        int threads = 8;
        int initsPerThread = 10;
        ExecutorService pool = Executors.newFixedThreadPool(threads);
        List<Future<List<Integer>>> results = new ArrayList<>();
        try {
            for (int thread = 0; thread < threads; thread++) {
                results.add(pool.submit(() -> {
                    List<Integer> handles = new ArrayList<>();
                    for (int i = 0; i < initsPerThread; i++) {
                        handles.add(MENU.init_native_test());
                    }
                    return handles;
                }));
            }
            Set<Integer> distinct = new HashSet<>();
            for (Future<List<Integer>> result : results) {
                distinct.addAll(result.get());
            }
            assertEquals(threads * initsPerThread, distinct.size());
            assertFalse(distinct.contains(0));
            for (int handles : distinct) {
                setLight(handles, 4, handles, 0, 0, 0, 0);
                assertEquals(stateText(handles, 0, 0, 0, 0), state("notifications"), "handle " + handles);
            }
        } finally {
            pool.shutdownNow();
        }
    }
}
