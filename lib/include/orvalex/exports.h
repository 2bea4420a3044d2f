// SPDX-License-Identifier: Apache-2.0
/* Marks the functions and data that liborvalex.so exports under their own
 * names with C linkage; everything else in the library is hidden. The
 * exported interface itself is declared by subsystem in orvalex/. */
#ifndef ORVALEX_EXPORTS_H
#define ORVALEX_EXPORTS_H

#define ORVALEX_EXPORT __attribute__((visibility("default")))

#endif
