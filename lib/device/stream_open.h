// SPDX-License-Identifier: Apache-2.0
// fopen(3) and open(2) that never wait in the open, nor on a FIFO at all: a
// FIFO in place of a kernel or device file (no writer for a read, no reader
// for a write, or a peer that holds it and stays silent or never reads)
// would block the caller for ever. Both device seams open their streams
// through it; the writes of control files open their descriptors through it.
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

// openPath (device/device_seam.h) of a device path with the same rule: the
// open does not wait, and on a FIFO neither do reads and writes, so a write
// that finds the FIFO full (a peer holds it and never reads) fails (EAGAIN)
// as a write to a full device does. Files and devices read and write as
// they do through openPath. -1 with errno on failure; close the descriptor
// with closePath (device::UniqueFd does).
int openPathWithoutWaiting(const char* path, int flags);

}  // namespace orvalex::device
