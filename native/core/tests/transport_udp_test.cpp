// Two transports over real loopback UDP sockets. Each side drops datagrams
// from anyone but its peer, as the session does, so the v4-mapped address
// match is on the path of every datagram.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/tests/socket_addresses.h"
#include "core/tests/transport_link.h"
#include "core/transport.h"
#include "tests/support/manual_clock.h"

namespace qv {
namespace {

class TransportUdp : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test::open_loopback_endpoint(client_end)) << client_end.socket.last_error();
    ASSERT_TRUE(test::open_loopback_endpoint(server_end)) << server_end.socket.last_error();
  }

  // Runs both sides' network loops turn by turn until every command has
  // crossed both ways and been acknowledged, a side fails, or max_turns pass;
  // on_turn runs each turn after the commands are queued, before reading.
  void exchange(Transport& client, Transport& server, size_t commands, int max_turns,
                const std::function<void()>& on_turn = {}) {
    client.set_session_keys(keys.client);
    server.set_session_keys(keys.server);
    test::CommandStream upstream("up", commands);
    test::CommandStream downstream("down", commands);
    upstream.listen(server);
    downstream.listen(client);
    for (int turn = 0; turn < max_turns && !client.failed() && !server.failed(); ++turn) {
      if (upstream.done() && downstream.done() && client.pending_count(0) == 0 && server.pending_count(1) == 0) break;
      upstream.feed(client, 0, 32);
      downstream.feed(server, 1, 32);
      if (on_turn) on_turn();
      server_end.socket.wait_readable(1);
      received_datagrams += test::deliver_waiting(server_end.socket, client_end.address, server);
      client_end.socket.wait_readable(1);
      received_datagrams += test::deliver_waiting(client_end.socket, server_end.address, client);
      clock.advance(10);
      client.tick(clock.now());
      server.tick(clock.now());
    }
    EXPECT_FALSE(client.failed()) << client.failure_reason();
    EXPECT_FALSE(server.failed()) << server.failure_reason();
    EXPECT_EQ(upstream.received, upstream.texts);
    EXPECT_EQ(downstream.received, downstream.texts);
    EXPECT_EQ(client.pending_count(0), 0u);
    EXPECT_EQ(server.pending_count(1), 0u);
  }

  test::ScopedManualClock clock;
  const test::KeyPairing keys = test::make_key_pairing();
  test::LoopbackEndpoint client_end;
  test::LoopbackEndpoint server_end;
  int received_datagrams = 0;
};

TEST_F(TransportUdp, CommandsCrossLoopbackThroughTheSocketConstructor) {
  // The server names the client in the plain IPv4 form, as a resolver without
  // v4-mapped results returns it: its sends and its sender check must still
  // work against the mapped form the socket reports.
  client_end.address = test::ipv4_address("127.0.0.1", client_end.address.port());
  Transport client(&client_end.socket, server_end.address, kDirectionClient);
  Transport server(&server_end.socket, client_end.address, kDirectionServer);
  exchange(client, server, 40, 20000);
}

TEST_F(TransportUdp, CommandsSurviveSeededLossDuplicationAndReorderingOnLoopback) {
  // Impaired on the way out: the delay lines hold datagrams back for a few
  // turns, then they go through the real sockets.
  test::Impairment client_impairment(11, 0.2, 0.2, 0.2);
  test::Impairment server_impairment(12, 0.2, 0.2, 0.2);
  test::DelayLine client_line;
  test::DelayLine server_line;
  Transport client(test::impaired_sender(client_impairment, client_line), server_end.address, kDirectionClient);
  Transport server(test::impaired_sender(server_impairment, server_line), client_end.address, kDirectionServer);
  exchange(client, server, 80, 40000, [&] {
    client_line.advance(
        [&](const Bytes& d) { client_end.socket.send_to(server_end.address, d.data(), static_cast<int>(d.size())); });
    server_line.advance(
        [&](const Bytes& d) { server_end.socket.send_to(client_end.address, d.data(), static_cast<int>(d.size())); });
  });
  EXPECT_GT(client_impairment.lost(), 0);
  EXPECT_GT(server_impairment.duplicated(), 0);
  EXPECT_GT(received_datagrams, 0);
}

}  // namespace
}  // namespace qv
