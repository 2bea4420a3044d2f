// SPDX-License-Identifier: Apache-2.0
// The root rule's tests again, on a kernel without openat2: a seccomp filter
// makes every openat2 of this program answer ENOSYS, as kernels before 5.6
// and qemu-user 7 answer, so that each path is resolved by the walk made
// one component at a time. Where a filter cannot be set (qemu-user refuses
// seccomp), the emulator's own ENOSYS does the same.

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/openat2.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

bool openat2AnswersEnosys() {
  struct open_how how;
  memset(&how, 0, sizeof how);
  how.flags = O_PATH | O_CLOEXEC;
  const long fd = ::syscall(SYS_openat2, AT_FDCWD, "/", &how, sizeof how);
  if (fd >= 0) ::close(static_cast<int>(fd));
  return fd < 0 && errno == ENOSYS;
}

// Every openat2 fails with ENOSYS; every other call runs.
bool refuseOpenat2() {
  struct sock_filter program[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat2, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (ENOSYS & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  struct sock_fprog filter = {static_cast<unsigned short>(sizeof program / sizeof program[0]), program};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter, 0, 0) == 0;
}

// Fails every test when openat2 still works: they would prove nothing of
// the walk.
class WithoutOpenat2 : public ::testing::Environment {
 public:
  void SetUp() override {
    ASSERT_TRUE(openat2AnswersEnosys()) << "openat2 still works: the walk is not what is tested";
  }
};

}  // namespace

int main(int argc, char** argv) {
  // Before any thread: a filter binds the thread that sets it and those it
  // starts later.
  if (!openat2AnswersEnosys() && !refuseOpenat2()) {
    fprintf(stderr, "no seccomp filter: %s\n", strerror(errno));
  }
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new WithoutOpenat2);
  return RUN_ALL_TESTS();
}
