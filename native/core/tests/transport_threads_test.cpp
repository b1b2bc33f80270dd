// A client and a server transport, each driven by its own network thread
// over its own loopback socket, as a client and an in-process server run in
// one program. Each transport is touched only by its thread; what the test
// shares between threads is the clock and the results read after joining.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/tests/transport_link.h"
#include "core/transport.h"
#include "tests/support/manual_clock.h"

namespace qv {
namespace {

// One network thread's loop: wait, read what the peer sent, send, tick.
// Each turn moves the shared test clock on by one millisecond.
void run_side(test::LoopbackEndpoint& self, const SocketAddress& peer_address, const SessionKeys& keys,
              uint8_t direction, test::CommandStream& outgoing, int channel, test::CommandStream& incoming,
              std::atomic<size_t>& delivered, const std::atomic<bool>& stop, test::ScopedManualClock& clock,
              std::string& failure) {
  Transport transport(&self.socket, peer_address, direction);
  transport.set_session_keys(keys);
  incoming.listen(transport);
  while (!stop.load() && !transport.failed()) {
    self.socket.wait_readable(5);
    test::deliver_waiting(self.socket, peer_address, transport);
    outgoing.feed(transport, channel, 32);
    clock.advance(1);
    transport.tick(clock.now());
    delivered.store(incoming.received.size());
  }
  failure = transport.failure_reason();
}

TEST(TransportThreads, ClientAndServerOnTheirOwnThreadsExchangeEveryCommand) {
  test::ScopedManualClock clock;
  const test::KeyPairing keys = test::make_key_pairing();
  test::LoopbackEndpoint client_side;
  test::LoopbackEndpoint server_side;
  ASSERT_TRUE(test::open_loopback_endpoint(client_side)) << client_side.socket.last_error();
  ASSERT_TRUE(test::open_loopback_endpoint(server_side)) << server_side.socket.last_error();

  test::CommandStream upstream("up", 60);
  test::CommandStream downstream("down", 60);
  std::atomic<bool> stop{false};
  std::string client_failure;
  std::string server_failure;
  std::atomic<int> finished{0};
  std::atomic<size_t> delivered_up{0};
  std::atomic<size_t> delivered_down{0};

  std::thread client([&] {
    run_side(client_side, server_side.address, keys.client, kDirectionClient, upstream, 0, downstream, delivered_down,
             stop, clock, client_failure);
    finished.fetch_add(1);
  });
  std::thread server([&] {
    run_side(server_side, client_side.address, keys.server, kDirectionServer, downstream, 1, upstream, delivered_up,
             stop, clock, server_failure);
    finished.fetch_add(1);
  });

  // Each stream's received list belongs to its receiving thread until the
  // join; the main thread watches only the published counts.
  const size_t expected = upstream.texts.size();
  while (finished.load() == 0 && (delivered_up.load() < expected || delivered_down.load() < expected) &&
         clock.now() < test::ScopedManualClock::kStart + 60000) {
    std::this_thread::yield();
  }
  stop.store(true);
  client.join();
  server.join();

  EXPECT_EQ(client_failure, "");
  EXPECT_EQ(server_failure, "");
  EXPECT_EQ(upstream.received, upstream.texts);
  EXPECT_EQ(downstream.received, downstream.texts);
}

}  // namespace
}  // namespace qv
