// SPDX-License-Identifier: Apache-2.0
/* AT command channel of the modem, as libxgold-ril.so offers it to native
 * code.  The host build's stand-in implements it over any terminal or pipe
 * that a V.250 modem answers on; on the handset the platform's own header
 * and library are used.
 *
 * One channel per process.  at_open hands the channel a descriptor, each
 * at_send_command* call puts one command on it and waits for the modem's
 * final result code, and at_close ends the channel and closes the
 * descriptor.  Every call that answers returns 0 or more and a response
 * record that the caller releases with at_response_free; a negative result
 * is one of the AT_ERROR_* codes and leaves no record.  A channel that
 * reports AT_ERROR_CHANNEL_CLOSED has ended and closed its descriptor;
 * at_open starts the next one.  With echo on, an answer counts only after
 * the echo of its command line, so that an answer that comes too late is
 * never taken for the next command's. */
#ifndef ORVALEX_PLATFORM_ATCHANNEL_H
#define ORVALEX_PLATFORM_ATCHANNEL_H

#ifdef __cplusplus
extern "C" {
#endif

/* One response line, without its line end. */
typedef struct ATLine {
  struct ATLine* p_next; /* next line in the order the modem sent them, or null */
  char* line;            /* NUL-terminated text */
} ATLine;

/* What the modem answered to one command. */
typedef struct {
  int success;             /* non-zero when the final result code was a success */
  char* finalResponse;     /* text of the final result code line */
  ATLine* p_intermediates; /* the response lines kept, or null */
} ATResponse;

/* Receives unsolicited result codes.  The stand-in drops every line that
 * does not answer a command and never calls the handler. */
typedef void (*ATUnsolHandler)(const char* line, const char* smsPdu);

/* Negative results. */
enum {
  AT_ERROR_GENERIC = -1,
  AT_ERROR_CHANNEL_CLOSED = -2,   /* no channel is open, or it closed: end of file, a hang-up, a failed descriptor */
  AT_ERROR_TIMEOUT = -3,          /* no final result code within the time limit */
  AT_ERROR_INVALID_ARGUMENT = -5, /* a null or negative argument, or a command holding a line end */
  AT_ERROR_ALREADY_OPEN = -6,     /* at_open while a channel is open */
  AT_ERROR_NO_MEMORY = -7
};

/* Takes the descriptor and opens the channel on it: 0, or a negative code
 * when the channel did not take the descriptor (the caller still owns it). */
int at_open(int fd, ATUnsolHandler handler);

/* Ends the channel and closes its descriptor; waits for a command in
 * flight.  Nothing happens when no channel is open. */
void at_close(void);

/* Makes sure the modem answers on the channel and speaks verbose result
 * codes with echo on ("ATE1Q0V1"): 0, or a negative code. */
int at_handshake(void);

/* A command answered by a final result code only; no line is kept. */
int at_send_command(const char* command, ATResponse** pp_outResponse);

/* A command whose answer lines begin with responsePrefix; only those lines
 * are kept, prefix included. */
int at_send_command_singleline(const char* command, const char* responsePrefix, ATResponse** pp_outResponse);
int at_send_command_multiline(const char* command, const char* responsePrefix, ATResponse** pp_outResponse);

/* A command answered by bare lines (a number, for instance); every
 * response line is kept. */
int at_send_command_numeric(const char* command, ATResponse** pp_outResponse);

/* Releases a response record with all its lines; a null pointer is
 * accepted and ignored. */
void at_response_free(ATResponse* p_response);

#ifdef __cplusplus
}
#endif

#endif
