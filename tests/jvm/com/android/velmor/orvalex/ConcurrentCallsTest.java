// SPDX-License-Identifier: Apache-2.0
package com.android.velmor.orvalex;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.android.velmor.orvalex.testing.ModemHandset;
import com.android.velmor.orvalex.testing.ModemHandsets;
import com.android.velmor.orvalex.testing.Observed;

import java.util.ArrayList;
import java.util.List;
import java.util.Queue;
import java.util.Set;
import java.util.concurrent.ConcurrentLinkedQueue;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicInteger;
import java.util.regex.Pattern;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.Timeout;
import org.junit.jupiter.api.extension.RegisterExtension;

/**
 * Eight Java threads calling modem, NV and OEM methods at once on the
 * default handset: every result is one the method can give for what the
 * threads did, and no descriptor is left open. Bounded: a fixed number of
 * rounds per thread, and the test's time limit fails a hang.
 */
class ConcurrentCallsTest {
    private static final Orvalex MENU = new Orvalex();
    private static final int THREADS = 8;
    private static final int ROUNDS = 10;
    private static final int CALLS_PER_ROUND = 17;
    private static final int SHARED_TYPE = 20;
    private static final int SHARED_LENGTH = 16;
    private static final AtomicInteger SHARED_WRITES_OVERTAKEN = new AtomicInteger();
    private static final Pattern SHARED_RECORD = Pattern.compile("seed-record-0000|T[0-7]-R[0-9]+-+");

    private static final String CELL_INFO = "+XCELLINFO: 0,460,01,2A3F,0C51,62,-71";
    private static final String SERIAL = "QX4A2409000123";
    private static final String BOARD = "QX4R7120M_VB_36712";
    private static final String FACTORY = pad("PCBA:PASS RF:PASS MMI:PASS CAL:PASS ANT:PASS BT:PASS WIFI:PASS GPS:PASS", 104)
            + pad("LINE:07 DATE:20240915", 24);

    @RegisterExtension
    final ModemHandsets phones = new ModemHandsets();

    private static String pad(String text, int length) {
        return text + " ".repeat(length - text.length());
    }

    /** A text of exactly SHARED_LENGTH characters naming its writer and round. */
    private static String sharedText(int thread, int round) {
        String text = "T" + thread + "-R" + round;
        return text + "-".repeat(SHARED_LENGTH - text.length());
    }

    /** One thread's rounds; each result that the method cannot give is added to {@code wrong}. */
    private static void callRounds(int thread, Queue<String> wrong) {
        int ownType = thread + 1;
        for (int round = 0; round < ROUNDS; round++) {
            String at = "thread " + thread + " round " + round + ": ";
            expect(wrong, at + "getNetworkStatus", CELL_INFO.equals(MENU.getNetworkStatus()));
            expect(wrong, at + "setCardMode", MENU.setCardMode(round % 2));
            int cardMode = MENU.getCardMode();
            expect(wrong, at + "getCardMode " + cardMode, cardMode == 0 || cardMode == 1);
            expect(wrong, at + "serviceDomainGetting", MENU.serviceDomainGetting() == 2);
            expect(wrong, at + "getSimLockStatus", MENU.getSimLockStatus() == 0);
            expect(wrong, at + "getPAStatus", MENU.getPAStatus() == 0);

            expect(wrong, at + "get_sninfo", SERIAL.equals(MENU.get_sninfo()));
            expect(wrong, at + "getBoardInfo", BOARD.equals(MENU.getBoardInfo()));
            expect(wrong, at + "logOnOff", MENU.logOnOff(round % 2));
            int logSwitch = MENU.logSwitchQuery();
            expect(wrong, at + "logSwitchQuery " + logSwitch, logSwitch == 0 || logSwitch == 1);
            expect(wrong, at + "setUSBMode", MENU.setUSBMode(thread % 4));
            int usbMode = MENU.getUSBMode();
            expect(wrong, at + "getUSBMode " + usbMode, usbMode >= 0 && usbMode <= 3);
            expect(wrong, at + "readNv114", MENU.readNv114());
            expect(wrong, at + "m_nv114", FACTORY.equals(Orvalex.m_nv114));

            // A record of its own is written and read back by this thread only.
            String own = "thread " + thread + " round " + round;
            expect(wrong, at + "set_oeminfo own", MENU.set_oeminfo(ownType, own.length(), own));
            expect(wrong, at + "get_oeminfo own", own.equals(MENU.get_oeminfo(ownType)));
            // A shared one: another writer may come between a write and its
            // read-back, so either answer is right; the record is always one
            // whole text that some writer wrote.
            if (!MENU.set_oeminfo(SHARED_TYPE, SHARED_LENGTH, sharedText(thread, round))) {
                SHARED_WRITES_OVERTAKEN.incrementAndGet();
            }
            String shared = MENU.get_oeminfo(SHARED_TYPE);
            expect(wrong, at + "get_oeminfo shared " + shared, SHARED_RECORD.matcher(shared).matches());
        }
    }

    private static void expect(Queue<String> wrong, String what, boolean right) {
        if (!right) {
            wrong.add(what);
        }
    }

    @Test
    @Timeout(value = 180, unit = TimeUnit.SECONDS)
    void eightThreadsOfModemNvAndOemCallsGetOnlyAnswersTheyCanGet() throws InterruptedException {
        ModemHandset phone = phones.open();
        phone.handset.write("/dev/oeminfo/" + SHARED_TYPE, "seed-record-0000");
        Queue<String> wrong = new ConcurrentLinkedQueue<>();
        Queue<Throwable> thrown = new ConcurrentLinkedQueue<>();
        Observed<Void> observed = Observed.run(() -> {
            CountDownLatch start = new CountDownLatch(1);
            List<Thread> threads = new ArrayList<>();
            for (int t = 0; t < THREADS; t++) {
                int thread = t;
                Thread worker = new Thread(() -> {
                    try {
                        start.await();
                        callRounds(thread, wrong);
                    } catch (Throwable e) {
                        thrown.add(e);
                    }
                }, "caller-" + t);
                worker.start();
                threads.add(worker);
            }
            start.countDown();
            for (Thread worker : threads) {
                try {
                    worker.join();
                } catch (InterruptedException e) {
                    Thread.currentThread().interrupt();
                    thrown.add(e);
                }
            }
        });
        assertEquals(List.of(), List.copyOf(thrown));
        assertEquals(List.of(), List.copyOf(wrong));
        assertEquals(List.of(), observed.leakedDescriptors(), "descriptors left open");
        // Each entry of the log is whole: the capture parsed every one, and
        // only the two tags of the library appear.
        assertTrue(observed.log().size() > THREADS * ROUNDS);
        Set<String> tags = Set.of("", "OEMINFO");
        assertEquals(List.of(), observed.log().stream().filter(line -> !tags.contains(line.tag())).toList());
        for (int t = 0; t < THREADS; t++) {
            assertEquals("thread " + t + " round " + (ROUNDS - 1), phone.handset.read("/dev/oeminfo/" + (t + 1)));
        }
        assertTrue(SHARED_RECORD.matcher(phone.handset.read("/dev/oeminfo/" + SHARED_TYPE)).matches());
        System.out.printf("%d threads x %d rounds of %d calls; %d shared record writes overtaken by another%n",
                THREADS, ROUNDS, CALLS_PER_ROUND, SHARED_WRITES_OVERTAKEN.get());
    }
}
