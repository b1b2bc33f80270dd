// Two transports over real loopback UDP sockets. Each side drops datagrams
// from anyone but its peer, as the session does, so the v4-mapped address
// match is on the path of every datagram.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/tests/transport_link.h"
#include "core/transport.h"
#include "core/udp_socket.h"
#include "tests/support/manual_clock.h"

namespace qv {
namespace {

struct Endpoint {
  UdpSocket socket;
  SocketAddress address;  // how the other side names this one: 127.0.0.1 and the port
};

void open_endpoint(Endpoint& endpoint) {
  ASSERT_TRUE(endpoint.socket.open_any()) << endpoint.socket.last_error();
  SocketAddress bound;
  ASSERT_TRUE(endpoint.socket.local_address(bound));
  ASSERT_TRUE(resolve_address("127.0.0.1", bound.port(), endpoint.address));
}

// The plain IPv4 form of an endpoint, as a resolver without v4-mapped
// results returns it; the socket reports the same sender v4-mapped.
SocketAddress plain_ipv4_loopback(uint16_t port) {
  sockaddr_in v4{};
  v4.sin_family = AF_INET;
  v4.sin_port = htons(port);
  v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  SocketAddress out;
  std::memcpy(&out.storage, &v4, sizeof v4);
  out.length = sizeof v4;
  return out;
}

// Reads every waiting datagram; those from the peer go to the transport.
int drain(Endpoint& self, const SocketAddress& peer, Transport& transport) {
  uint8_t buffer[kMaxDatagramSize];
  int delivered = 0;
  for (;;) {
    SocketAddress source;
    const int length = self.socket.receive_from(buffer, sizeof buffer, source);
    if (length <= 0) return delivered;
    if (!(source == peer)) continue;
    transport.on_datagram(buffer, static_cast<size_t>(length));
    ++delivered;
  }
}

TEST(TransportUdp, CommandsCrossLoopbackThroughTheSocketConstructor) {
  test::ScopedManualClock clock;
  const test::KeyPairing keys = test::make_key_pairing();
  Endpoint client_end;
  Endpoint server_end;
  open_endpoint(client_end);
  open_endpoint(server_end);
  // The server names the client in the plain IPv4 form: its sends and its
  // sender check must still work against the mapped form the socket reports.
  client_end.address = plain_ipv4_loopback(client_end.address.port());
  Transport client(&client_end.socket, server_end.address, kDirectionClient);
  Transport server(&server_end.socket, client_end.address, kDirectionServer);
  client.set_session_keys(keys.client);
  server.set_session_keys(keys.server);

  test::CommandStream upstream("up", 40);
  test::CommandStream downstream("down", 40);
  upstream.listen(server);
  downstream.listen(client);
  for (int turn = 0; turn < 20000 && !(upstream.done() && downstream.done()) && !client.failed() && !server.failed();
       ++turn) {
    upstream.feed(client, 0, 32);
    downstream.feed(server, 1, 32);
    server_end.socket.wait_readable(1);
    drain(server_end, client_end.address, server);
    client_end.socket.wait_readable(1);
    drain(client_end, server_end.address, client);
    clock.advance(10);
    client.tick(clock.now());
    server.tick(clock.now());
  }
  EXPECT_FALSE(client.failed()) << client.failure_reason();
  EXPECT_FALSE(server.failed()) << server.failure_reason();
  EXPECT_EQ(upstream.received, upstream.texts);
  EXPECT_EQ(downstream.received, downstream.texts);
}

TEST(TransportUdp, CommandsSurviveSeededLossDuplicationAndReorderingOnLoopback) {
  test::ScopedManualClock clock;
  const test::KeyPairing keys = test::make_key_pairing();
  Endpoint client_end;
  Endpoint server_end;
  open_endpoint(client_end);
  open_endpoint(server_end);

  // Impaired on the way out: the delay lines hold datagrams back for a few
  // turns, then they go through the real sockets.
  test::Impairment client_impairment(11, 0.2, 0.2, 0.2);
  test::Impairment server_impairment(12, 0.2, 0.2, 0.2);
  test::DelayLine client_line;
  test::DelayLine server_line;
  Transport client(test::impaired_sender(client_impairment, client_line), server_end.address, kDirectionClient);
  Transport server(test::impaired_sender(server_impairment, server_line), client_end.address, kDirectionServer);
  client.set_session_keys(keys.client);
  server.set_session_keys(keys.server);

  test::CommandStream upstream("up", 80);
  test::CommandStream downstream("down", 80);
  upstream.listen(server);
  downstream.listen(client);
  int received_datagrams = 0;
  for (int turn = 0; turn < 40000 && !client.failed() && !server.failed(); ++turn) {
    if (upstream.done() && downstream.done() && client.pending_count(0) == 0 && server.pending_count(1) == 0) break;
    upstream.feed(client, 0, 32);
    downstream.feed(server, 1, 32);
    client_line.advance(
        [&](const Bytes& d) { client_end.socket.send_to(server_end.address, d.data(), static_cast<int>(d.size())); });
    server_line.advance(
        [&](const Bytes& d) { server_end.socket.send_to(client_end.address, d.data(), static_cast<int>(d.size())); });
    server_end.socket.wait_readable(1);
    received_datagrams += drain(server_end, client_end.address, server);
    client_end.socket.wait_readable(1);
    received_datagrams += drain(client_end, server_end.address, client);
    clock.advance(10);
    client.tick(clock.now());
    server.tick(clock.now());
  }
  EXPECT_FALSE(client.failed()) << client.failure_reason();
  EXPECT_FALSE(server.failed()) << server.failure_reason();
  EXPECT_EQ(upstream.received, upstream.texts);
  EXPECT_EQ(downstream.received, downstream.texts);
  EXPECT_GT(client_impairment.lost(), 0);
  EXPECT_GT(server_impairment.duplicated(), 0);
  EXPECT_GT(received_datagrams, 0);
}

}  // namespace
}  // namespace qv
