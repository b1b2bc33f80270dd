#pragma once
// A socket address of either family, resolving, and its texts. IPv4 results
// are kept in the v4-mapped IPv6 form, because that is how the dual-stack
// socket reports IPv4 senders; equality compares family, address and port
// rather than raw bytes, so the two forms of one endpoint match.
//
// This file and udp_socket.h declare the platform-neutral layer; the POSIX
// implementation sits in socket_address.cpp and udp_socket.cpp, and a
// Winsock twin would sit beside them with the same declarations.

#include <sys/socket.h>

#include <cstdint>
#include <string>

namespace qv {

struct SocketAddress {
  sockaddr_storage storage{};
  int32_t length = 0;  // bytes of storage in use; 0 means no address

  bool empty() const { return length == 0; }
  int family() const { return length == 0 ? AF_UNSPEC : storage.ss_family; }
  // Port in host order; 0 for no address or an unknown family.
  uint16_t port() const;

  // The same endpoint: both empty, or equal address and port once a plain
  // IPv4 address is read as its v4-mapped IPv6 form. Flow labels and scope
  // ids are not compared.
  bool operator==(const SocketAddress& other) const;
};

// A plain IPv4 address turned into its 28-byte v4-mapped IPv6 form; any
// other address unchanged.
SocketAddress to_v4_mapped(const SocketAddress& address);

// Resolves host and port with the system resolver, preferring IPv6 results
// and returning IPv4 ones v4-mapped. False (out empty) when nothing resolves.
bool resolve_address(const std::string& host, uint16_t port, SocketAddress& out);

// The calling thread's last socket error as "<message> (<number>)".
std::string socket_error_text();
std::string socket_error_text(int error_number);

// Dotted IPv4 text for IPv4 and v4-mapped addresses, the usual IPv6 text
// otherwise; empty for no address or an unknown family.
std::string address_text(const SocketAddress& address);

// "a.b.c.d:port", "[v6]:port", or "<invalid>" when there is no address text.
std::string endpoint_text(const SocketAddress& address);

}  // namespace qv
