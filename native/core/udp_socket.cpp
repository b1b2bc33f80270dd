// POSIX implementation of the socket layer.
#include "core/udp_socket.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/wire_constants.h"

namespace qv {
namespace {

// Wraps one non-blocking IPv6 datagram socket that also carries IPv4 traffic. Opening creates,
// configures and binds the descriptor, and the receive, send and wait calls then work on it until
// it is closed. They share the handle, where -1 means closed and makes each of them return its
// failure value without a system call. Since receiving does not block, a caller sleeps in one of
// the poll-based waits and then reads.
bool is_nothing_waiting(int error_number) { return error_number == EAGAIN || error_number == EWOULDBLOCK; }

// An interrupted call, or an ICMP report about an earlier send, which must
// not end the connection; a datagram may still be waiting behind it.
bool is_passing_error(int error_number) {
  return error_number == EINTR || error_number == ECONNREFUSED || error_number == ECONNRESET ||
         error_number == ENETRESET;
}

void set_int_option(int handle, int level, int name, int value) {
  // Best effort: a refused option does not stop the opening.
  (void)setsockopt(handle, level, name, &value, sizeof value);
}

bool is_any_host(const std::string& host) { return host.empty() || host == "0.0.0.0" || host == "::"; }

}  // namespace

UdpSocket::~UdpSocket() { close(); }

// Closes an earlier socket first, so opening again does not leak its descriptor. Port 0 leaves the
// choice of port to the system.
bool UdpSocket::open(const std::string& host, uint16_t port) {
  close();
  handle_ = ::socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  if (handle_ < 0) {
    last_error_ = "socket(): " + socket_error_text();
    handle_ = -1;
    return false;
  }
  // Must come before bind, because the system refuses to change this option on a bound socket.
  set_int_option(handle_, IPPROTO_IPV6, IPV6_V6ONLY, 0);
  set_int_option(handle_, SOL_SOCKET, SO_RCVBUF, kSocketBufferBytes);
  set_int_option(handle_, SOL_SOCKET, SO_SNDBUF, kSocketBufferBytes);
  const int status_flags = fcntl(handle_, F_GETFL, 0);
  if (status_flags >= 0) (void)fcntl(handle_, F_SETFL, status_flags | O_NONBLOCK);

  SocketAddress bind_address;
  if (is_any_host(host)) {
    sockaddr_in6 any{};
    any.sin6_family = AF_INET6;
    any.sin6_addr = in6addr_any;
    any.sin6_port = htons(port);
    std::memcpy(&bind_address.storage, &any, sizeof any);
    bind_address.length = static_cast<int32_t>(sizeof any);
  } else if (!resolve_address(host, port, bind_address)) {
    last_error_ = "cannot resolve bind address " + host;
    close();
    return false;
  }

  if (::bind(handle_, reinterpret_cast<const sockaddr*>(&bind_address.storage),
             static_cast<socklen_t>(bind_address.length)) != 0) {
    // The error text is built before close(), whose own system call may overwrite errno.
    last_error_ = "bind(): " + socket_error_text();
    close();
    return false;
  }
  return true;
}

bool UdpSocket::open_any() { return open(std::string(), 0); }

// Harmless to repeat, since the handle becomes -1. It leaves last_error_ alone, so the reason
// recorded by a failing open survives.
void UdpSocket::close() {
  if (handle_ >= 0) ::close(handle_);
  handle_ = -1;
}

int UdpSocket::receive_from(uint8_t* buffer, int capacity, SocketAddress& source) {
  if (handle_ < 0) return kReceiveFailed;
  source = SocketAddress{};
  socklen_t source_length = sizeof source.storage;
  // MSG_TRUNC makes the kernel report the datagram's real length, so one
  // larger than the buffer is seen and dropped rather than read cut short.
  const ssize_t received = ::recvfrom(handle_, buffer, capacity > 0 ? static_cast<size_t>(capacity) : 0, MSG_TRUNC,
                                      reinterpret_cast<sockaddr*>(&source.storage), &source_length);
  if (received < 0) {
    // Saved at once, as later calls may change errno.
    const int error_number = errno;
    source = SocketAddress{};
    if (is_nothing_waiting(error_number)) return kNothingWaiting;
    if (is_passing_error(error_number)) return kDropped;
    last_error_ = "recvfrom(): " + socket_error_text(error_number);
    return kReceiveFailed;
  }
  // With a capacity of 1200, a 1500-byte datagram makes recvfrom return 1500 and is dropped. An
  // empty datagram would return 0, which callers read as kNothingWaiting, so it becomes kDropped
  // too.
  if (received == 0 || received > capacity) {
    source = SocketAddress{};
    return kDropped;
  }
  source.length = static_cast<int32_t>(source_length);
  return static_cast<int>(received);
}

bool UdpSocket::send_to(const SocketAddress& destination, const uint8_t* data, int length) {
  if (handle_ < 0 || destination.empty() || length < 0) return false;
  // The socket is IPv6; an IPv4 destination must travel in its mapped form.
  const SocketAddress target = to_v4_mapped(destination);
  const ssize_t sent =
      ::sendto(handle_, data, static_cast<size_t>(length), 0, reinterpret_cast<const sockaddr*>(&target.storage),
               static_cast<socklen_t>(target.length));
  // A failed send gives -1, which never equals the non-negative length. last_error_ is not updated
  // here.
  return sent == length;
}

bool UdpSocket::wait_readable(int timeout_ms) {
  if (handle_ < 0) return false;
  pollfd entry{};
  entry.fd = handle_;
  entry.events = POLLIN;
  // poll also counts an entry that has only an error flag set, so POLLIN is tested separately.
  return ::poll(&entry, 1, timeout_ms) > 0 && (entry.revents & POLLIN) != 0;
}

bool UdpSocket::wait_readable_or_woken(int timeout_ms, Wakeup& wakeup) {
  if (handle_ < 0) return false;
  pollfd entries[2]{};
  entries[0].fd = handle_;
  entries[0].events = POLLIN;
  entries[1].fd = wakeup.fd();  // poll skips a negative descriptor
  entries[1].events = POLLIN;
  if (::poll(entries, 2, timeout_ms) <= 0) return false;
  // Left uncleared, the signal would make the next poll return at once.
  if ((entries[1].revents & POLLIN) != 0) wakeup.clear();
  // True does not say which of the two came, so a following receive_from may return
  // kNothingWaiting.
  return ((entries[0].revents | entries[1].revents) & POLLIN) != 0;
}

// Empties out first, so a failure before the address is read leaves no stale one behind.
bool UdpSocket::local_address(SocketAddress& out) const {
  out = SocketAddress{};
  if (handle_ < 0) return false;
  socklen_t length = sizeof out.storage;
  if (::getsockname(handle_, reinterpret_cast<sockaddr*>(&out.storage), &length) != 0) return false;
  out.length = static_cast<int32_t>(length);
  return true;
}

}  // namespace qv
