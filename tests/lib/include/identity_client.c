// SPDX-License-Identifier: Apache-2.0
/* A client of the exported board identity written in C, as another native
 * library of the handset would use it: it sees only orvalex/identity.h and
 * the symbols of liborvalex.so. */
#include "tests/lib/include/identity_client.h"

#include <string.h>

#include "orvalex/identity.h"

const char* client_board_name(char* line) {
  size_t i;
  memset(line, 0, ORVALEX_IDENTITY_VALUE_SIZE);
  if (read_board_id(NULL, 0, line) != 1) return NULL;
  for (i = 0; i < sizeof vl_hardwareversion_prop / sizeof vl_hardwareversion_prop[0]; i++) {
    const char* id = vl_hardwareversion_prop[i].board_id_line;
    if (strncmp(line, id, strlen(id)) == 0) return vl_hardwareversion_prop[i].board_name;
  }
  return NULL;
}

int client_flash_id(char* value) {
  memset(value, 0, ORVALEX_IDENTITY_VALUE_SIZE);
  return read_file_tag("FLASH_ID", 8, value);
}

size_t client_board_count(void) { return sizeof vl_hardwareversion_prop / sizeof vl_hardwareversion_prop[0]; }

const char* client_board_text(size_t index, int name) {
  return name ? vl_hardwareversion_prop[index].board_name : vl_hardwareversion_prop[index].board_id_line;
}
