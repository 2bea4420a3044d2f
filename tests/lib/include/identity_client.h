// SPDX-License-Identifier: Apache-2.0
/* The C client of identity_client.c, as the C++ tests call it. */
#ifndef ORVALEX_TESTS_IDENTITY_CLIENT_H
#define ORVALEX_TESTS_IDENTITY_CLIENT_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Reads the board-id line into `line` (ORVALEX_IDENTITY_VALUE_SIZE bytes)
 * and returns the name of the first board whose line begins it, or null
 * when the line cannot be read or names no board. */
const char* client_board_name(char* line);

/* read_file_tag for "FLASH_ID" into a zeroed `value`. */
int client_flash_id(char* value);

/* The table as the client sees it: its length and the texts of an entry
 * (the board-id line, or the name when `name` is non-zero). */
size_t client_board_count(void);
const char* client_board_text(size_t index, int name);

#ifdef __cplusplus
}
#endif

#endif
