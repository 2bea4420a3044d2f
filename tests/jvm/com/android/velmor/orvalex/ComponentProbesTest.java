// SPDX-License-Identifier: Apache-2.0
package com.android.velmor.orvalex;

import static org.junit.jupiter.api.Assertions.assertEquals;

import com.android.velmor.orvalex.testing.Handset;
import com.android.velmor.orvalex.testing.Observed;

import java.util.List;
import java.util.function.Supplier;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;
import org.junit.jupiter.params.provider.ValueSource;

/** The sensor, panel, SIM-log and camera probes. */
class ComponentProbesTest {
    private static final Orvalex MENU = new Orvalex();
    private static final String[] ACCELERATION = {
        "/sys/bus/i2c/drivers/lis3dh_acc/4-0018/accl_info",
        "/sys/bus/i2c/drivers/adxl34x/4-0053/accl_info",
        "/sys/bus/i2c/drivers/mma8452/4-001c/accl_info",
    };
    private static final String COMPASS = "/sys/bus/i2c/drivers/akm8975/4-000c/compass_info";
    private static final String LCD = "/sys/devices/omapdss/display0/lcd_info";
    private static final String SIM_LOG = "/data/offlinelogs/simoffline.txt";
    private static final String CAMERA_0 = "/dev/msm_camera/msm_camera0";
    private static final String CAMERA_1 = "/dev/msm_camera/msm_camera1";

    private static <T> Observed<T> call(Supplier<T> method) {
        Observed<T> observed = Observed.call(method);
        assertEquals(List.of(), observed.leakedDescriptors(), "descriptors left open");
        return observed;
    }

    /** A file probe: its file, its no-file and read-failure texts. */
    private record Probe(String name, Supplier<String> method, String file, String noFile, String readFailed) {
        @Override
        public String toString() {
            return name;
        }
    }

    static Stream<Probe> probes() {
        return Stream.of(
                new Probe("getGsensorInfo", MENU::getGsensorInfo, ACCELERATION[0], "query open error", "query  get error"),
                new Probe("getCompassInfo", MENU::getCompassInfo, COMPASS, "query open error", "query  get error"),
                new Probe("readLCDID", MENU::readLCDID, LCD, "query open error", "query  get error"),
                new Probe("get_simoffline", MENU::get_simoffline, SIM_LOG, "0", "simcard log open error"));
    }

    static Stream<Arguments> probeFiles() {
        String fifty = "0123456789".repeat(5);
        return probes().flatMap(probe -> Stream.of(
                Arguments.of(probe, "a line with its newline", "VLX-9 id=0x48\nsecond\n", "VLX-9 id=0x48\n"),
                Arguments.of(probe, "an unterminated line", "VLX-9", "VLX-9"),
                Arguments.of(probe, "49 characters and a newline", fifty.substring(0, 49) + "\n",
                        fifty.substring(0, 49)),
                Arguments.of(probe, "a longer first line", fifty + "\n", fifty.substring(0, 49)),
                Arguments.of(probe, "a blank line", "\nVLX\n", "\n"),
                Arguments.of(probe, "bytes outside ASCII", "\u00e9\u00ff\n", "\u00e9\u00ff\n"),
                Arguments.of(probe, "a NUL inside the line", "VLX\0-9\n", "VLX"),
                Arguments.of(probe, "an empty file", "", probe.readFailed()),
                Arguments.of(probe, "a folder", null, probe.readFailed()),
                Arguments.of(probe, "no file", "-", probe.noFile())));
    }

    @ParameterizedTest(name = "{0}: {1}")
    @MethodSource("probeFiles")
    void fileProbesGiveTheFirstLineOrTheirFailureText(Probe probe, String name, String file, String expected) {
        Handset handset = Handset.empty();
        if (file == null) {
            handset.folder(probe.file());
        } else if (!file.equals("-")) {
            handset.write(probe.file(), file);
        }
        Observed<String> observed = call(probe.method());
        assertEquals(expected, observed.result());
        assertEquals(List.of(), observed.log());
    }

    @Test
    void theFirstAccelerationFileThatOpensIsRead() {
        Handset handset = Handset.empty()
                .write(ACCELERATION[1], "second\n")
                .write(ACCELERATION[2], "third\n")
                .write("/.sim/open-fail" + ACCELERATION[2], "once\n");
        assertEquals("second\n", call(MENU::getGsensorInfo).result());
        assertEquals("once\n", handset.read("/.sim/open-fail" + ACCELERATION[2]), "the third file was opened");

        handset.remove(ACCELERATION[1]).remove("/.sim/open-fail" + ACCELERATION[2]);
        assertEquals("third\n", call(MENU::getGsensorInfo).result());
        handset.write(ACCELERATION[0], "first\n");
        assertEquals("first\n", call(MENU::getGsensorInfo).result());
    }

    @Test
    void anAccelerationFileThatOpensButGivesNothingEndsTheSearch() {
        Handset.empty().write(ACCELERATION[0], "").write(ACCELERATION[1], "second\n");
        assertEquals("query  get error", call(MENU::getGsensorInfo).result());
    }

    // getCamSensorInfo

    private static List<String> cameraLog(int index, String... lines) {
        List<String> log = new java.util.ArrayList<>(List.of("6 OEMINFO getCamSensorInfo " + index + "\\n"));
        log.addAll(List.of(lines));
        return log;
    }

    private static final String SENSOR_OPEN_ERROR = "6 OEMINFO sensor open  ERROR\\n";

    static Stream<Arguments> cameras() {
        String thirtySix = "s".repeat(36);
        return Stream.of(
                Arguments.of("a sensor", "sensor vlx8m_rear\n", "vlx8m_rear"),
                Arguments.of("35 characters", "sensor " + "s".repeat(35) + "\n", "s".repeat(35)),
                Arguments.of("a record with no NUL", "sensor " + thirtySix + "\n", "s".repeat(35)),
                Arguments.of("longer than the record", "sensor " + thirtySix + "tail\n", "s".repeat(35)),
                Arguments.of("an empty name", "sensor\n", ""));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("cameras")
    void theSensorNameIsTheRecordsLeadingText(String name, String description, String expected) {
        Handset.empty().write(CAMERA_0, description).write(CAMERA_1, "sensor front\n");
        Observed<String> observed = call(() -> MENU.getCamSensorInfo(0));
        assertEquals(expected, observed.result());
        assertEquals(cameraLog(0, "6 OEMINFO dbgmark getCamSensorInfo " + expected + "\\n"), observed.logText());
        assertEquals("front", call(() -> MENU.getCamSensorInfo(1)).result());
    }

    @ParameterizedTest(name = "index {0}")
    @ValueSource(ints = {2, -1, Integer.MAX_VALUE, Integer.MIN_VALUE})
    void indexesOtherThanZeroAndOneOpenNothing(int index) {
        Handset handset = Handset.fromProfile("default");
        for (String camera : List.of(CAMERA_0, CAMERA_1)) {
            handset.write("/.sim/open-fail" + camera, "once\n");
        }
        Observed<String> observed = call(() -> MENU.getCamSensorInfo(index));
        assertEquals("query error", observed.result());
        assertEquals(cameraLog(index, SENSOR_OPEN_ERROR), observed.logText());
        for (String camera : List.of(CAMERA_0, CAMERA_1)) {
            assertEquals("once\n", handset.read("/.sim/open-fail" + camera), camera + " was opened");
        }
    }

    @Test
    void aFirstOpenThatFailsIsTriedOnceMore() {
        Handset handset = Handset.empty().write(CAMERA_1, "sensor front\n").write("/.sim/open-fail" + CAMERA_1, "once\n");
        Observed<String> observed = call(() -> MENU.getCamSensorInfo(1));
        assertEquals("front", observed.result());
        assertEquals(cameraLog(1, "6 OEMINFO dbgmark getCamSensorInfo front\\n"), observed.logText());

        handset.write("/.sim/open-fail" + CAMERA_1, "always\n");
        Observed<String> failing = call(() -> MENU.getCamSensorInfo(1));
        assertEquals("query error", failing.result());
        assertEquals(cameraLog(1, SENSOR_OPEN_ERROR), failing.logText());
    }

    @Test
    void aMissingCameraOrAFailedRequestIsAQueryError() {
        Handset handset = Handset.empty();
        Observed<String> missing = call(() -> MENU.getCamSensorInfo(0));
        assertEquals("query error", missing.result());
        assertEquals(cameraLog(0, SENSOR_OPEN_ERROR), missing.logText());

        handset.write(CAMERA_0, "sensor rear\nfail ioctl\n");
        Observed<String> failed = call(() -> MENU.getCamSensorInfo(0));
        assertEquals("query error", failed.result());
        assertEquals(cameraLog(0, "6 OEMINFO ioctl ERROR\\n"), failed.logText());
    }
}
