// SPDX-License-Identifier: Apache-2.0
/* The modem AT channel that liborvalex.so exports: the channel's lifecycle
 * and the four AT senders. Other native code of the handset calls them by
 * name. */
#ifndef ORVALEX_MODEM_H
#define ORVALEX_MODEM_H

#include "orvalex/exports.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Opens the channel to the modem unless it is open: 1 when it is open
 * (already, or now), 0 when the modem is not powered or the tty or the
 * handshake failed. */
ORVALEX_EXPORT int atInitCpChannel(void);

/* 1 while the channel is open, else 0. */
ORVALEX_EXPORT int isCpchannelInitialized(void);

/* Closes the channel, whether it was open or not. */
ORVALEX_EXPORT void atFiniCpchannel(void);

/* Result code of every sender. */
typedef int AtResult;
#define AT_RESULT_OK 0
#define AT_RESULT_CHANNEL_FAILED (-1) /* the channel was closed and could not be opened */
#define AT_RESULT_COMMAND_FAILED (-2) /* error, no response, or a final response that is not a success */
#define AT_RESULT_NO_RESPONSE (-3)    /* success, but no response line with text */

/* Sends a command answered by a final response only: 0, -1 or -2. */
ORVALEX_EXPORT AtResult send_at_command(const char* command);

/* Sends a command and delivers its first response line that begins with
 * responsePrefix, prefix included, cut to len - 1 characters: 0, -1, -2 or
 * -3. buf is written only on 0. */
ORVALEX_EXPORT AtResult send_at_command_singleline(const char* command, const char* responsePrefix, char* buf,
                                                   int len);

/* As the single-line sender, with every such line joined without a
 * separator and cut to len - 1 characters. */
ORVALEX_EXPORT AtResult send_at_command_multiline(const char* command, const char* responsePrefix, char* buf,
                                                  int len);

/* Sends a command and stores the decimal number at the start of the first
 * response line: 0, -1, -2 or -3. *out is written only on 0. */
ORVALEX_EXPORT AtResult send_at_command_numeric(const char* command, int* out);

#ifdef __cplusplus
}
#endif

#endif
