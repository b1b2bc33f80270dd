/*
 * Converts between host names, socket addresses and their texts. Resolving runs through lookup,
 * which picks one result and stores it by way of from_addrinfo, where plain IPv4 becomes v4-mapped
 * IPv6. Equality applies the same mapping to both sides, and the text functions undo it, so a
 * mapped address reads as dotted IPv4.
 */
#include "core/socket_address.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace qv {
namespace {

// The storage viewed as either family. memcpy keeps the reads free of
// aliasing and alignment assumptions.
sockaddr_in6 as_ipv6(const SocketAddress& address) {
  sockaddr_in6 v6{};
  std::memcpy(&v6, &address.storage, sizeof v6);
  return v6;
}

sockaddr_in as_ipv4(const SocketAddress& address) {
  sockaddr_in v4{};
  std::memcpy(&v4, &address.storage, sizeof v4);
  return v4;
}

bool is_v4_mapped(const in6_addr& address) {
  static constexpr uint8_t kPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  return std::memcmp(address.s6_addr, kPrefix, sizeof kPrefix) == 0;
}

bool valid_ipv6(const SocketAddress& address) {
  // The length must cover the whole structure, so that as_ipv6 does not report fields that were
  // never filled in.
  return address.storage.ss_family == AF_INET6 && address.length >= static_cast<int32_t>(sizeof(sockaddr_in6));
}

bool valid_ipv4(const SocketAddress& address) {
  return address.storage.ss_family == AF_INET && address.length >= static_cast<int32_t>(sizeof(sockaddr_in));
}

SocketAddress from_addrinfo(const addrinfo& info) {
  SocketAddress out;
  // A result too large for the storage stays empty, which lookup then reports as a failure.
  if (info.ai_addrlen > sizeof out.storage) return out;
  std::memcpy(&out.storage, info.ai_addr, info.ai_addrlen);
  out.length = static_cast<int32_t>(info.ai_addrlen);
  return to_v4_mapped(out);
}

// Owns the resolver's list, so every return from lookup frees it. The head stays null when nothing
// was allocated, and then nothing is freed.
struct AddrinfoList {
  addrinfo* head = nullptr;
  ~AddrinfoList() {
    if (head != nullptr) freeaddrinfo(head);
  }
};

// First IPv6 result, else the first result; empty when none.
bool lookup(const std::string& host, const std::string& service, int family, int flags, SocketAddress& out) {
  addrinfo hints{};
  hints.ai_family = family;
  hints.ai_socktype = SOCK_DGRAM;
  hints.ai_protocol = IPPROTO_UDP;
  // The service is always a decimal port here, so no service name needs looking up.
  hints.ai_flags = flags | AI_NUMERICSERV;
  AddrinfoList list;
  if (getaddrinfo(host.c_str(), service.c_str(), &hints, &list.head) != 0 || list.head == nullptr) return false;
  const addrinfo* chosen = list.head;
  for (const addrinfo* info = list.head; info != nullptr; info = info->ai_next) {
    if (info->ai_family == AF_INET6) {
      chosen = info;
      break;
    }
  }
  // Copies the chosen entry out, because the list is freed when this function returns.
  out = from_addrinfo(*chosen);
  return !out.empty();
}

}  // namespace

uint16_t SocketAddress::port() const {
  if (valid_ipv6(*this)) return ntohs(as_ipv6(*this).sin6_port);
  if (valid_ipv4(*this)) return ntohs(as_ipv4(*this).sin_port);
  return 0;
}

bool SocketAddress::operator==(const SocketAddress& other) const {
  // An empty address equals only another empty one.
  if (empty() || other.empty()) return empty() && other.empty();
  const SocketAddress a = to_v4_mapped(*this);
  const SocketAddress b = to_v4_mapped(other);
  if (!valid_ipv6(a) || !valid_ipv6(b)) {
    // Neither form is known: only the very same bytes are the same address.
    return a.length == b.length && std::memcmp(&a.storage, &b.storage, static_cast<size_t>(a.length)) == 0;
  }
  const sockaddr_in6 x = as_ipv6(a);
  const sockaddr_in6 y = as_ipv6(b);
  return x.sin6_port == y.sin6_port && std::memcmp(&x.sin6_addr, &y.sin6_addr, sizeof x.sin6_addr) == 0;
}

SocketAddress to_v4_mapped(const SocketAddress& address) {
  if (!valid_ipv4(address)) return address;
  const sockaddr_in v4 = as_ipv4(address);
  sockaddr_in6 v6{};
  v6.sin6_family = AF_INET6;
  // Both port fields are in network order, so the value is copied without conversion.
  v6.sin6_port = v4.sin_port;
  v6.sin6_addr.s6_addr[10] = 0xFF;
  v6.sin6_addr.s6_addr[11] = 0xFF;
  std::memcpy(&v6.sin6_addr.s6_addr[12], &v4.sin_addr, sizeof v4.sin_addr);
  SocketAddress out;
  std::memcpy(&out.storage, &v6, sizeof v6);
  out.length = static_cast<int32_t>(sizeof v6);
  return out;
}

bool resolve_address(const std::string& host, uint16_t port, SocketAddress& out) {
  out = SocketAddress{};
  const std::string service = std::to_string(port);
  // The first pass asks for IPv6 results plus IPv4 ones already mapped by the resolver. If it
  // yields nothing, the second takes either family, and from_addrinfo does the mapping.
  if (lookup(host, service, AF_INET6, AI_V4MAPPED | AI_ALL, out)) return true;
  return lookup(host, service, AF_UNSPEC, 0, out);
}

// errno is read as the argument, before building the text can change it.
std::string socket_error_text() { return socket_error_text(errno); }

std::string socket_error_text(int error_number) {
  return std::system_category().message(error_number) + " (" + std::to_string(error_number) + ")";
}

std::string address_text(const SocketAddress& address) {
  char text[INET6_ADDRSTRLEN] = {};
  if (valid_ipv6(address)) {
    const sockaddr_in6 v6 = as_ipv6(address);
    if (is_v4_mapped(v6.sin6_addr)) {
      return inet_ntop(AF_INET, &v6.sin6_addr.s6_addr[12], text, sizeof text) != nullptr ? text : "";
    }
    return inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text) != nullptr ? text : "";
  }
  if (valid_ipv4(address)) {
    const sockaddr_in v4 = as_ipv4(address);
    return inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text) != nullptr ? text : "";
  }
  return "";
}

std::string endpoint_text(const SocketAddress& address) {
  const std::string text = address_text(address);
  if (text.empty()) return "<invalid>";
  const std::string port = std::to_string(address.port());
  // Only IPv6 text contains a colon; the brackets keep its own colons apart from the one before
  // the port.
  if (text.find(':') == std::string::npos) return text + ":" + port;
  return "[" + text + "]:" + port;
}

}  // namespace qv
