#pragma once
// One dual-stack, non-blocking UDP socket per connection. Used by one thread
// at a time; not copyable; destruction closes it.

#include <cstdint>
#include <string>

#include "core/socket_address.h"
#include "core/wakeup.h"

namespace qv {

class UdpSocket {
 public:
  UdpSocket() = default;
  ~UdpSocket();
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;

  // Opens an IPv6 socket that also carries IPv4 and binds it. An empty host,
  // "0.0.0.0" or "::" binds the IPv6 any-address. On false last_error() says
  // why ("socket(): ...", "cannot resolve bind address <host>", "bind(): ...")
  // and the socket is closed.
  bool open(const std::string& host, uint16_t port);
  // Any address, a port chosen by the system.
  bool open_any();
  void close();
  bool is_open() const { return handle_ >= 0; }

  // What receive_from returns besides a datagram's length.
  static constexpr int kNothingWaiting = 0;
  static constexpr int kReceiveFailed = -1;
  // One datagram or error report was taken and dropped; more may be waiting.
  static constexpr int kDropped = -2;

  // One datagram into buffer. Returns its length (at least 1);
  // kNothingWaiting; kDropped for an empty datagram, for one longer than
  // capacity (discarded, not cut short) and for errors that only echo an
  // earlier send (refused, reset) or an interrupted call; kReceiveFailed on
  // a closed socket or another error (last_error() set, except when closed).
  int receive_from(uint8_t* buffer, int capacity, SocketAddress& source);

  // True only when the whole datagram was accepted by the system. False for
  // a closed socket or an empty destination. A plain IPv4 destination is
  // sent to in its v4-mapped form.
  bool send_to(const SocketAddress& destination, const uint8_t* data, int length);

  // Waits up to timeout_ms for a datagram; false on time-out, error or a
  // closed socket.
  bool wait_readable(int timeout_ms);
  // Waits up to timeout_ms for a datagram or a signal of wakeup, and clears
  // the signal it woke for. False on time-out, error or a closed socket;
  // true when a datagram or a signal came.
  bool wait_readable_or_woken(int timeout_ms, Wakeup& wakeup);

  // The address the socket is bound to (its port after open_any()).
  bool local_address(SocketAddress& out) const;

  const std::string& last_error() const { return last_error_; }

 private:
  int handle_ = -1;
  std::string last_error_;
};

}  // namespace qv
