// SPDX-License-Identifier: Apache-2.0
// The process's one inotify instance, shared by every host library that
// watches files: the device root's watch (each copy of it, one per library
// that links the root's helpers) and the log capture's. The kernel allows
// a user few instances (fs.inotify.max_user_instances), and a station of
// many simulated handsets on one machine would pass that with one per
// library. This is a shared library of its own, so that the process holds
// one instance whatever links it.
//
// Each user is a client with its own watches and its own queue of events:
// reading the instance moves every event to the queue of each client that
// watches its target, and an overflow of the kernel's queue goes to all.
// Asking for events while none is queued costs one ioctl, as a user's own
// instance would.
//
// A client that cannot afford that call where it looks (the log, at every
// entry) is told instead: a thread of this library waits on the instance,
// and when an event of such a client's watches arrives it changes the
// client's word, so that the client's look is one read of memory. The
// thread starts at the first watch of such a client, takes no signal (all
// are blocked in it), holds nothing but the instance's lock while it moves
// events and never keeps the process from exiting. Events it reads for the
// other clients go to their queues as their own reads would put them.
//
// A forked child starts afresh: the instance, the thread and every
// client's watches belong to the parent, and the child's first watch
// opens an instance of its own. It starts no thread (the 32-bit ARM build's
// emulator aborts a forked child that does): there a told client's word
// changes at the reads of the instance that takes make, its own included.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <string>
#include <vector>

#define ORVALEX_HOSTWATCH_EXPORT __attribute__((visibility("default")))

namespace orvalex::hostwatch {

struct Event {
  int watch;
  uint32_t mask;
  std::string name;  // the name within a watched folder, or empty
};

// Events kept for a client that does not take them (a library done with
// its requests) before they are dropped and it is told of the loss, as the
// kernel tells of its own queue's overflow.
inline constexpr size_t kQueuedEventsMax = 4096;

// A new client, to be kept for the life of the process. Its first call
// also arms the fork handlers, so a client that makes its own handlers
// after this call runs them around this library's.
ORVALEX_HOSTWATCH_EXPORT int newClient() noexcept;

// A told client's word, for the life of the process: it goes up by
// kChangeStep whenever the thread has read an event of the client's
// watches or events may have been lost, and kNotTold is set in it for good
// when the thread cannot watch any longer (its client then looks for
// itself).
inline constexpr uint32_t kChangeStep = 2;
inline constexpr uint32_t kNotTold = 1;

// A new client that is told of its events through `changes` (kept for the
// life of the process) rather than queued them: takeEvents gives it none,
// and only reads the instance.
ORVALEX_HOSTWATCH_EXPORT int newToldClient(std::atomic<uint32_t>* changes) noexcept;

// inotify_add_watch for `client`: the watch, or -1 with errno set. Two
// clients that watch one file share the kernel's watch; each receives
// the events of both masks.
ORVALEX_HOSTWATCH_EXPORT int addWatch(int client, const char* path, uint32_t mask) noexcept;

// Drops every watch of `client` and its queue: no event of them is
// delivered afterwards.
ORVALEX_HOSTWATCH_EXPORT void removeWatches(int client) noexcept;

// Moves the events queued for `client` into `events` (cleared first):
// false when events may have been lost (the kernel's queue overflowed or
// the instance failed), so that the client looks again for itself.
ORVALEX_HOSTWATCH_EXPORT bool takeEvents(int client, std::vector<Event>& events) noexcept;

// Whether a thread tells the told clients: false before the first told
// watch, in a forked child and once the thread stopped. A told client
// that is not told by a thread calls takeEvents before it reads its word.
ORVALEX_HOSTWATCH_EXPORT bool toldByThread() noexcept;

// The process's instance, or -1 when none is open: for tests that check
// it is one.
ORVALEX_HOSTWATCH_EXPORT int instanceDescriptor() noexcept;

}  // namespace orvalex::hostwatch
