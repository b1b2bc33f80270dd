// Two transports, a client and a server, joined by an in-memory link that
// loses, duplicates and reorders datagrams. Whatever the link does, every
// command must arrive exactly once and in order on both channels.
#include "core/tests/transport_link.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/transport.h"
#include "tests/support/manual_clock.h"

namespace qv {
namespace {

// Runs a client and a server transport in one thread, turn by turn: feed commands or voice, move
// the manual clock, pump the link, then tick both sides so their timers see the new time. What one
// side sends waits in the link until a pump hands it to the other, whose handlers record it. The
// parameterised test compares the recorded texts with those sent, one row of seed and rates per
// run; the second test looks for repeated voice frames.
struct LinkRun {
  const char* name;
  uint32_t seed;
  double loss;
  double duplicate;
  double reorder;
  size_t commands;  // per direction
};

// GoogleTest finds this by argument type and prints the row's name in messages instead of its raw
// bytes.
void PrintTo(const LinkRun& row, std::ostream* os) { *os << row.name; }

class TransportLinkTest : public ::testing::TestWithParam<LinkRun> {};

TEST_P(TransportLinkTest, CommandsArriveExactlyOnceAndInOrderBothWays) {
  const LinkRun& run = GetParam();
  test::ScopedManualClock clock;
  const test::KeyPairing keys = test::make_key_pairing();
  // Both senders hold references into the link, so it is declared before the transports and
  // outlives them.
  test::MemoryLink link(run.seed, run.loss, run.duplicate, run.reorder);
  Transport client(link.client_sender(), SocketAddress{}, kDirectionClient);
  Transport server(link.server_sender(), SocketAddress{}, kDirectionServer);
  client.set_session_keys(keys.client);
  server.set_session_keys(keys.server);
  std::string lost;
  client.lost_handler = [&lost](const std::string& reason) { lost += "client: " + reason; };
  server.lost_handler = [&lost](const std::string& reason) { lost += "server: " + reason; };

  test::CommandStream upstream("up", run.commands);      // client to server, channel 0
  test::CommandStream downstream("down", run.commands);  // server to client, channel 1
  upstream.listen(server);
  downstream.listen(client);

  int turns = 0;
  // The bound turns a stalled exchange into failed expectations instead of an endless loop: 100000
  // turns of 10 ms are 1000 seconds of manual time.
  for (; turns < 100000 && lost.empty(); ++turns) {
    // Having every text delivered is not enough to stop: the last acknowledgement may have been
    // lost, leaving its piece pending.
    if (upstream.done() && downstream.done() && client.pending_count(0) == 0 && server.pending_count(1) == 0) break;
    // A text is added only while fewer than 64 pieces wait. The longest, 12000 bytes, makes 11
    // pieces, so at most 63 + 11 = 74 are pending, far below the window of 1024.
    upstream.feed(client, 0, 64);
    downstream.feed(server, 1, 64);
    clock.advance(10);
    link.pump(client, server);
    client.tick(clock.now());
    server.tick(clock.now());
  }

  EXPECT_EQ(lost, "");
  EXPECT_EQ(upstream.received, upstream.texts);
  EXPECT_EQ(downstream.received, downstream.texts);
  EXPECT_EQ(client.pending_count(0), 0u);
  EXPECT_EQ(server.pending_count(1), 0u);
  EXPECT_TRUE(client.channel(1).reorder.empty());
  EXPECT_TRUE(server.channel(0).reorder.empty());
  EXPECT_TRUE(client.have_rtt());
  // The clean row has zero rates and would count nothing here.
  if (run.loss > 0) {
    EXPECT_GT(link.to_server_impairment().lost(), 0);
    EXPECT_GT(link.to_client_impairment().duplicated(), 0);
    EXPECT_GT(link.to_server_impairment().delayed(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Links, TransportLinkTest,
                         ::testing::Values(LinkRun{"clean", 1, 0.0, 0.0, 0.0, 300},
                                           LinkRun{"lossy_seed_7", 7, 0.2, 0.2, 0.2, 400},
                                           LinkRun{"lossy_seed_1234", 1234, 0.2, 0.2, 0.2, 400},
                                           LinkRun{"thirty_percent_each", 99, 0.3, 0.3, 0.3, 150}),
                         [](const ::testing::TestParamInfo<LinkRun>& row) { return std::string(row.param.name); });

// Voice is unreliable: every copy the link delivers is either new or dropped,
// never played twice, and pings keep both sides alive through a quiet minute.
TEST(TransportLink, DuplicatedVoiceIsPlayedOnceAndPingsKeepAQuietLinkAlive) {
  test::ScopedManualClock clock;
  const test::KeyPairing keys = test::make_key_pairing();
  test::MemoryLink link(42, 0.2, 0.5, 0.2);
  Transport client(link.client_sender(), SocketAddress{}, kDirectionClient);
  Transport server(link.server_sender(), SocketAddress{}, kDirectionServer);
  client.set_session_keys(keys.client);
  server.set_session_keys(keys.server);
  std::vector<uint8_t> heard;
  server.voice_handler = [&heard](uint8_t, const uint8_t* data, size_t length) {
    ASSERT_EQ(length, 1u);
    heard.push_back(data[0]);
  };

  // 200 frames keep the one-byte payload unique (0 to 199), so an equal byte in heard means a
  // repeated frame.
  for (int frame = 0; frame < 200; ++frame) {
    const uint8_t payload = static_cast<uint8_t>(frame);
    client.send_voice(PacketType::Voice0, &payload, 1);
    clock.advance(20);
    link.pump(client, server);
    client.tick(clock.now());
    server.tick(clock.now());
  }
  // This is twice the 30-second silence limit, so the link survives only if pings or their answers
  // get through.
  for (int turn = 0; turn < 6000; ++turn) {  // one quiet minute
    clock.advance(10);
    link.pump(client, server);
    client.tick(clock.now());
    server.tick(clock.now());
  }

  EXPECT_FALSE(client.failed()) << client.failure_reason();
  EXPECT_FALSE(server.failed()) << server.failure_reason();
  std::vector<uint8_t> sorted = heard;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "a frame was played twice";
  // A loss of 0.2 leaves about 160 of the 200 frames; 120 allows for an unlucky sequence.
  EXPECT_GT(heard.size(), 120u);
  EXPECT_TRUE(client.have_rtt());
  EXPECT_TRUE(server.have_rtt());
}

}  // namespace
}  // namespace qv
