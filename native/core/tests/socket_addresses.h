#pragma once
// Socket addresses built from literal texts, in the exact form a test names:
// plain IPv4 (16 bytes) or IPv6 (28 bytes), nothing mapped or resolved.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <cstdint>
#include <cstring>

#include "core/socket_address.h"

namespace qv::test {

inline SocketAddress ipv4_address(const char* text, uint16_t port) {
  sockaddr_in v4{};
  v4.sin_family = AF_INET;
  v4.sin_port = htons(port);
  EXPECT_EQ(inet_pton(AF_INET, text, &v4.sin_addr), 1) << text;
  SocketAddress out;
  std::memcpy(&out.storage, &v4, sizeof v4);
  out.length = sizeof v4;
  return out;
}

inline SocketAddress ipv6_address(const char* text, uint16_t port, uint32_t flow = 0, uint32_t scope = 0) {
  sockaddr_in6 v6{};
  v6.sin6_family = AF_INET6;
  v6.sin6_port = htons(port);
  v6.sin6_flowinfo = flow;
  v6.sin6_scope_id = scope;
  EXPECT_EQ(inet_pton(AF_INET6, text, &v6.sin6_addr), 1) << text;
  SocketAddress out;
  std::memcpy(&out.storage, &v6, sizeof v6);
  out.length = sizeof v6;
  return out;
}

}  // namespace qv::test
