// SPDX-License-Identifier: Apache-2.0
// Counting the system calls a piece of code makes: the code runs in a child
// process that this one traces (ptrace), with no tool and no preloaded
// library, so that a test can hold a request to a number of calls.
#pragma once

#include <functional>
#include <optional>

namespace orvalex::testing {

// The fewest system calls one run of `work` made, over a few runs in a
// forked child after one run to warm it up (so that a first allocation or
// a lazy binding is not counted). Nothing when this process cannot trace a
// child (ptrace refused, or an emulator that has no ptrace): the caller
// skips then. `work` runs in the child only; what it changes in memory is
// lost with the child.
std::optional<int> fewestSystemCalls(const std::function<void()>& work);

}  // namespace orvalex::testing
