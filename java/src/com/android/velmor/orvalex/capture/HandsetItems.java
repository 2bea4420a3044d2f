// SPDX-License-Identifier: Apache-2.0
package com.android.velmor.orvalex.capture;

import java.util.List;
import java.util.stream.IntStream;

/**
 * Everything of a handset that the library reads, and so everything a
 * capture takes: the one list of it. The capture's tests check it against
 * the library: every file a full report opened on a handset (the host
 * seam's journal of opens) is in the captured twin, and the capture sends
 * the modem no command outside {@link #MODEM_QUERIES}.
 */
public final class HandsetItems {
    private HandsetItems() {}

    /** How a file of the handset is taken. */
    public enum Take {
        /** copied byte for byte */
        COPY,
        /** copied byte for byte; a secret, which --redact replaces whole */
        SECRET,
        /** a control the library only writes: it is never read, only seen to be there, and made empty */
        PRESENCE,
        /** a folder whose being there is what counts */
        FOLDER,
    }

    public record HandsetFile(String path, Take take) {}

    private static final String CARD = "/sys/devices/platform/omap/omap_hsmmc.1/mmc_host/";

    /** The kernel, system and identity files, in the order the capture takes them. */
    public static final List<HandsetFile> FILES = List.of(
            new HandsetFile("/sys/kernel/debug/boardid/id", Take.COPY),
            new HandsetFile("/proc/app_info", Take.COPY),
            new HandsetFile("/proc/sys/kernel/version", Take.COPY),
            new HandsetFile(CARD + "mmc0/mmc0:0001/manfid", Take.COPY),
            new HandsetFile(CARD + "mmc0/mmc0:0001/block/mmcblk0/size", Take.COPY),
            new HandsetFile(CARD + "mmc1/mmc1:0001/manfid", Take.COPY),
            new HandsetFile(CARD + "mmc1/mmc1:0001/block/mmcblk0/size", Take.COPY),
            new HandsetFile("/proc/tp_hw_type", Take.COPY),
            new HandsetFile("/sys/android_touch/vendor", Take.COPY),
            new HandsetFile("/sys/bus/i2c/drivers/lis3dh_acc/4-0018/accl_info", Take.COPY),
            new HandsetFile("/sys/bus/i2c/drivers/adxl34x/4-0053/accl_info", Take.COPY),
            new HandsetFile("/sys/bus/i2c/drivers/mma8452/4-001c/accl_info", Take.COPY),
            new HandsetFile("/sys/bus/i2c/drivers/akm8975/4-000c/compass_info", Take.COPY),
            new HandsetFile("/sys/devices/omapdss/display0/lcd_info", Take.COPY),
            new HandsetFile("/data/offlinelogs/simoffline.txt", Take.COPY),
            new HandsetFile("/proc/mounts", Take.COPY),
            new HandsetFile("/proc/sys/kernel/printk", Take.COPY),
            new HandsetFile("/sys/devices/virtual/usbswitch/usbsw/swstate", Take.COPY),
            new HandsetFile("/sys/devices/platform/xmm_boot/state", Take.COPY),
            new HandsetFile("/vendor/etc/orvalex/atlock_default_password", Take.SECRET),
            // Reading the firmware control could start what writing it does.
            new HandsetFile("/sys/touch_screen/update_firmware", Take.PRESENCE),
            // The NV partition: its items are read through the console, but
            // a device without them is still a device that opens.
            new HandsetFile(HandsetItems.NV_DEVICE, Take.PRESENCE),
            // The lights the lights module opens.
            new HandsetFile("/sys/class/leds/lcd-backlight", Take.FOLDER),
            new HandsetFile("/sys/class/leds/keyboard-backlight", Take.FOLDER),
            new HandsetFile("/sys/class/leds/button-backlight", Take.FOLDER),
            new HandsetFile("/sys/class/leds/battery", Take.FOLDER),
            new HandsetFile("/sys/class/leds/notifications", Take.FOLDER),
            new HandsetFile("/sys/class/leds/attention", Take.FOLDER),
            new HandsetFile("/sys/class/leds/flashlight", Take.FOLDER));

    /** The system properties the library asks for. */
    public static final List<String> PROPERTIES = List.of(
            "ro.confg.vl_ubootversion", "ro.confg.vl_bootversion", "ro.confg.vl_systemversion", "ro.build.date",
            "ro.emmc");

    public static final String NV_DEVICE = "/dev/nve0";

    /** An NV item; {@code identifier} when it carries one of this handset's own, which --redact replaces. */
    public record NvItem(int number, String name, boolean identifier) {}

    /** The NV items the library reads and writes. */
    public static final List<NvItem> NV_ITEMS = List.of(
            new NvItem(2, "SN", true),
            new NvItem(101, "USBPORT", false),
            new NvItem(175, "FAC11", false),
            new NvItem(176, "FAC12", false),
            new NvItem(208, "LOGCTL", false),
            new NvItem(209, "BSN", true));

    /** The OEM record types the library writes (any other becomes 3), and so reads. */
    public static final List<Integer> OEM_TYPES = IntStream.rangeClosed(1, 28).boxed().toList();

    public static final String INPUT_FOLDER = "/dev/input";

    /** The cameras the library asks by index. */
    public static final List<Integer> CAMERAS = List.of(0, 1);

    /** What a query's answer line becomes in the modem simulator's state. */
    public enum Answer {
        /** {@code ^FTXON:N}, N 0 or 1 */
        FTXON,
        /** {@code ^FCHAN:A,B,C} */
        FCHAN,
        /** {@code ^SIMLESS:N}, N 0 or 1 */
        SIMLESS,
        /** {@code +CGCLASS: "C"}, C one of A, B, CG, CC */
        CGCLASS,
        /** the whole line, as it stands */
        LINE,
    }

    /**
     * A query the library sends, with the prefix of the answer line it takes
     * and the state item that line becomes; {@code identifier} when the line
     * carries this handset's own (its serving cell), which --redact replaces
     * after the prefix.
     */
    public record ModemQuery(String command, String prefix, String stateKey, Answer answer, boolean identifier) {}

    /** Every query the library sends, and the only commands the capture sends. */
    public static final List<ModemQuery> MODEM_QUERIES = List.of(
            new ModemQuery("AT^FTXON?", "^FTXON:", "ftxon", Answer.FTXON, false),
            new ModemQuery("AT^FCHAN?", "^FCHAN:", "fchan", Answer.FCHAN, false),
            new ModemQuery("AT+XSIMSTATE?", "+XSIMSTATE:", "xsimstate", Answer.LINE, false),
            new ModemQuery("AT+XSIMSTATE?", "+XLOCK:", "xlock", Answer.LINE, false),
            new ModemQuery("AT+XCELLINFO?", "+XCELLINFO:", "xcellinfo", Answer.LINE, true),
            new ModemQuery("AT^SIMLESS?", "^SIMLESS:", "simless", Answer.SIMLESS, false),
            new ModemQuery("AT+CGCLASS?", "+CGCLASS:", "cgclass", Answer.CGCLASS, false),
            // The library sends this one in small letters.
            new ModemQuery("at+xgendata", "+XGENDATA:", "xgendata", Answer.LINE, false));

    /**
     * The AT channel's handshake, which every opening of the channel sends
     * before any command, the library's own included: it sets V.250's
     * defaults (echo on, result codes on and verbose), nothing of the modem's.
     */
    public static final String CHANNEL_HANDSHAKE = "ATE1Q0V1";
}
