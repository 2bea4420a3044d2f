// SPDX-License-Identifier: Apache-2.0
/* AT-lock library: the lock of the handset's AT command port, as
 * libatpswdck.so offers it to native code.  The host build's stand-in
 * implements it over files of the device root; on the handset the
 * platform's own header and library are used.
 *
 * The operation codes and lock states below are those of the stand-in.
 * liborvalex passes operation codes and states through unchanged and
 * relies on none of these values. */
#ifndef ORVALEX_PLATFORM_ATPSWDCK_H
#define ORVALEX_PLATFORM_ATPSWDCK_H

#ifdef __cplusplus
extern "C" {
#endif

/* Operation codes of atlock_password_check. */
#define ATLOCK_OP_VERIFY 0 /* checks the password; the state stays */
#define ATLOCK_OP_OPEN 1   /* a right password opens the port */
#define ATLOCK_OP_CLOSE 2  /* a right password locks the port */

/* Lock states of states_at_lock.  A negative state is an error: the
 * state cannot be read. */
#define ATLOCK_STATE_OPEN 0
#define ATLOCK_STATE_LOCKED 1

/* The lock state of the port. */
int states_at_lock(void);

/* Checks the NUL-terminated `password` against the stored one and, when it
 * is right, carries out `op`.  Non-zero when the password is right and the
 * operation was carried out; 0 otherwise (a wrong password, an unknown
 * operation, a lock that cannot be read or written). */
int atlock_password_check(const char* password, int op);

#ifdef __cplusplus
}
#endif

#endif
