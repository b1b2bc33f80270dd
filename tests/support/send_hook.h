#pragma once
// Puts the test program in front of the C library's sendto, so a test can
// hold a thread inside one of its sends and do something while it waits,
// without timing. The program defines qv::test::on_sendto; the real send
// runs after it. Include this header in exactly one source file.

#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/types.h>

namespace qv::test {
// Called on the sending thread before every sendto.
void on_sendto(const sockaddr* destination, socklen_t length);
}  // namespace qv::test

extern "C" ssize_t sendto(int socket, const void* data, size_t size, int flags, const sockaddr* destination,
                          socklen_t length) {
  using Send = ssize_t (*)(int, const void*, size_t, int, const sockaddr*, socklen_t);
  static const auto next = reinterpret_cast<Send>(dlsym(RTLD_NEXT, "sendto"));
  qv::test::on_sendto(destination, length);
  return next(socket, data, size, flags, destination, length);
}
