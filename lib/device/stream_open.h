// fopen(3) that never waits in open(2): a FIFO in place of a kernel or
// device file (no writer for a read, no reader for a write) would block the
// open for ever. Both device seams open their streams through it.
#pragma once

#include <stdio.h>

namespace orvalex::device {

// Opens `path` as fopen(path, mode) does (modes "r", "w", "a", each with an
// optional "+", "b" or "e"), close-on-exec, except that the open does not
// wait: a FIFO with no writer opens for reading and reads as empty, one with
// no reader fails to open for writing (ENXIO). Reads and writes on the
// stream block as usual. Null with errno on failure.
FILE* openStreamWithoutWaiting(const char* path, const char* mode);

}  // namespace orvalex::device
