// fopen(3) that never waits in open(2), nor on a FIFO at all: a FIFO in
// place of a kernel or device file (no writer for a read, no reader for a
// write, or a peer that holds it and stays silent) would block the caller
// for ever. Both device seams open their streams through it.
#pragma once

#include <stdio.h>
#include <sys/types.h>

namespace orvalex::device {

// How a stream's descriptor is opened: open(2), or what stands in for it.
using OpenFunction = int (*)(const char* path, int flags, mode_t mode);

// Opens `path` as fopen(path, mode) does (modes "r", "w", "a", each with an
// optional "+", "b" or "e"), close-on-exec, except that the open does not
// wait: a FIFO with no writer opens for reading and reads as empty, one with
// no reader fails to open for writing (ENXIO). Reads and writes on the
// stream block as usual, except on a FIFO, where they never wait: a read
// with nothing to read and a write that finds the FIFO full fail (EAGAIN).
// Null with errno on failure. The descriptor is opened by `openDescriptor` (open(2) when
// null).
FILE* openStreamWithoutWaiting(const char* path, const char* mode, OpenFunction openDescriptor = nullptr);

}  // namespace orvalex::device
