// fopen(3) that never waits in open(2), nor on a FIFO at all: a FIFO in
// place of a kernel or device file (no writer for a read, no reader for a
// write, or a peer that holds it and stays silent) would block the caller
// for ever. Both device seams open their streams through it.
#pragma once

#include <stdio.h>

namespace orvalex::device {

// Opens `path` as fopen(path, mode) does (modes "r", "w", "a", each with an
// optional "+", "b" or "e"), close-on-exec, except that the open does not
// wait: a FIFO with no writer opens for reading and reads as empty, one with
// no reader fails to open for writing (ENXIO). Reads and writes on the
// stream block as usual, except on a FIFO, where they never wait: a read
// with nothing to read and a write that finds the FIFO full fail (EAGAIN).
// Null with errno on failure.
FILE* openStreamWithoutWaiting(const char* path, const char* mode);

// The second half of such an open, on a descriptor that open(2) returned
// for `flags`, O_NONBLOCK among them: a FIFO stays nonblocking, so do a
// regular file (where Linux ignores the flag) and a folder; any other file,
// a device, gets its waiting reads and writes back. False, with errno, when
// that fails; the descriptor is then still open.
bool finishOpenWithoutWaiting(int fd, int flags);

}  // namespace orvalex::device
