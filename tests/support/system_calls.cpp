// SPDX-License-Identifier: Apache-2.0
#include "tests/support/system_calls.h"

#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace orvalex::testing {

namespace {

constexpr int kRuns = 5;
// The child's exit status when it cannot be traced.
constexpr int kNoTracing = 77;
// What a syscall stop reports with PTRACE_O_TRACESYSGOOD.
constexpr int kSyscallStop = SIGTRAP | 0x80;

// The marker between two counted stretches: one system call, which stops
// the child for the tracer.
void stopForTheTracer(pid_t self) { syscall(SYS_kill, self, SIGSTOP); }

[[noreturn]] void runTraced(const std::function<void()>& work) {
  const pid_t self = getpid();
  if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(kNoTracing);
  stopForTheTracer(self);
  work();  // warms up; its stretch is not counted
  stopForTheTracer(self);
  for (int run = 0; run < kRuns; ++run) {
    stopForTheTracer(self);  // an empty stretch: the marker alone
    work();
    stopForTheTracer(self);
  }
  _exit(0);
}

// The system calls between the child's stops, one count per stretch.
struct Stretches {
  std::vector<int> calls;
  bool ended = false;  // the child ended well and was reaped
};

Stretches countStretches(pid_t child) {
  Stretches stretches;
  int status = 0;
  if (waitpid(child, &status, 0) != child) return stretches;
  if (!WIFSTOPPED(status)) {
    stretches.ended = true;  // it could not be traced; nothing was counted
    return stretches;
  }
  ptrace(PTRACE_SETOPTIONS, child, nullptr,
         reinterpret_cast<void*>(static_cast<long>(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL)));
  int calls = 0;
  bool inCall = false;
  for (;;) {
    if (ptrace(PTRACE_SYSCALL, child, nullptr, nullptr) != 0 || waitpid(child, &status, 0) != child) {
      return stretches;
    }
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
      stretches.ended = WIFEXITED(status) && WEXITSTATUS(status) == 0;
      if (!stretches.ended) stretches.calls.clear();
      return stretches;
    }
    if (WSTOPSIG(status) == kSyscallStop) {
      if (!inCall) ++calls;  // entry and exit stops come in turn
      inCall = !inCall;
    } else if (WSTOPSIG(status) == SIGSTOP) {
      stretches.calls.push_back(calls);
      calls = 0;
    } else {
      return Stretches{};  // the work crashed: counted for nothing
    }
  }
}

}  // namespace

std::optional<int> fewestSystemCalls(const std::function<void()>& work) {
  const pid_t child = fork();
  if (child < 0) return std::nullopt;
  if (child == 0) runTraced(work);
  const Stretches counted = countStretches(child);
  if (!counted.ended) {
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
  }
  // The warm-up, then an empty stretch and a counted one per run.
  const std::vector<int>& stretches = counted.calls;
  if (!counted.ended || stretches.size() != 1 + 2 * kRuns) return std::nullopt;
  int marker = stretches[1];
  int fewest = stretches[2];
  for (int run = 0; run < kRuns; ++run) {
    marker = std::min(marker, stretches[1 + 2 * run]);
    fewest = std::min(fewest, stretches[2 + 2 * run]);
  }
  return fewest - marker;
}

}  // namespace orvalex::testing
