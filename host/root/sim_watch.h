// SPDX-License-Identifier: Apache-2.0
// What the simulator's folder of a device root holds, as this process last
// saw it: the names under ROOT/.sim, kept true by inotify watches on the
// root and on every folder under .sim. A request asks it whether any of
// the files it may consult (its fault controls and journals) exists; while
// nothing has changed under .sim that costs one read of the watch's
// descriptor (it finds no event), whatever .sim holds, so a simulated
// request stays one system call from the handset's on every state of the
// handset. A change is read from the events, the structure of folders
// scanned again when it changes. The watch follows one root at a time
// (the last one asked about), and a forked child starts a watch of its
// own, so that no two processes share one queue of events.
//
// A root whose .sim cannot be watched (a link, more entries than are
// watched, a kernel or a limit without inotify) gets no answer: the caller
// then looks for each file where it lives.
#pragma once

#include <initializer_list>
#include <optional>
#include <string_view>

namespace orvalex::hostroot {

// Whether any of `simPaths` (device paths inside .sim, "/.sim/nve0/requests")
// exists in the root whose host path is `rootPath` ("" for "/"): nullopt
// when the watch cannot tell. An empty path asks for nothing; a path
// outside .sim may always exist.
std::optional<bool> simFilesExist(std::string_view rootPath,
                                  std::initializer_list<std::string_view> simPaths) noexcept;

}  // namespace orvalex::hostroot
