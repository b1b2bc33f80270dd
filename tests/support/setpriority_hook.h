#pragma once
// Puts the test program in front of the C library's setpriority, so a test
// sees every priority request a thread makes and can play the system that
// refuses it, whoever runs the test. The program defines
// qv::test::on_setpriority; the real call runs after it when that says so.
// Include this header in exactly one source file.

#include <dlfcn.h>
#include <errno.h>
#include <sys/resource.h>

namespace qv::test {
// Called on the requesting thread. True lets the real call run; false fails
// it with EACCES, as the system answers a user without the right.
bool on_setpriority(int which, id_t who, int priority);
}  // namespace qv::test

extern "C" int setpriority(__priority_which_t which, id_t who, int priority) noexcept {
  using SetPriority = int (*)(__priority_which_t, id_t, int);
  static const auto next = reinterpret_cast<SetPriority>(dlsym(RTLD_NEXT, "setpriority"));
  if (!qv::test::on_setpriority(which, who, priority)) {
    errno = EACCES;
    return -1;
  }
  return next(which, who, priority);
}
