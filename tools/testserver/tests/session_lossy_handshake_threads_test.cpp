// The handshake over a link that loses datagrams: the client's response goes
// out again until the server shows it has the keys, and an attempt that never
// got "connected" ends as one the server did not answer. A proxy between the
// client and the test server drops what each test picks; the manual clock
// stands in for the seconds of waiting.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <numeric>

#include "core/packet.h"
#include "core/wire_constants.h"
#include "tests/support/manual_clock.h"
#include "tools/testserver/datagram_proxy.h"
#include "tools/testserver/tests/session_harness.h"

namespace qv::test {
namespace {

using ::testing::ElementsAre;
using Way = testserver::DatagramProxy::Way;

const std::vector<std::string> kServerDidNotRespond = {"notifyconnectstatus status=1",
                                                       "notifyconnecterror id=1 msg=the\\sserver\\sdid\\snot\\srespond",
                                                       "notifyconnectstatus status=0"};

bool is_packet_of_type(const uint8_t* data, size_t length, uint8_t type) {
  PacketHeader header;
  return peek_header(data, length, header) && header.type == type;
}

bool is_response(Way way, const uint8_t* data, size_t length) {
  return way == Way::kToServer && is_packet_of_type(data, length, PacketType::Handshake) &&
         length > kPacketHeaderSize && data[kPacketHeaderSize] == kHandshakeResponse;
}

// A session whose client reaches its server only through a proxy.
struct ProxiedSession {
  explicit ProxiedSession(testserver::DatagramProxy::DropRule drop) : proxy(session.server->port(), std::move(drop)) {
    EXPECT_TRUE(proxy.start()) << proxy.error();
  }
  bool connect() { return session.client.connect("127.0.0.1", proxy.port(), "guest", "", test_identity()); }

  Session session;
  testserver::DatagramProxy proxy;
};

std::string joined(const std::vector<std::string>& events) {
  return std::accumulate(events.begin(), events.end(), std::string(),
                         [](std::string all, const std::string& event) { return all + event + "\n"; });
}

TEST(LossyHandshakeTest, AResponseThatNeverArrivesIsSentTwentyTimesThenTheAttemptEnds) {
  ScopedManualClock clock;
  std::atomic<int> responses{0};
  ProxiedSession proxied([&](Way way, const uint8_t* data, size_t length) {
    if (!is_response(way, data, length)) return false;
    responses.fetch_add(1);
    return true;
  });
  ASSERT_TRUE(proxied.connect());
  for (int sent = 1; sent <= kMaxHandshakeSends; ++sent) {
    ASSERT_TRUE(eventually([&] { return responses.load() >= sent; })) << "response " << sent;
    EXPECT_EQ(responses.load(), sent) << "sent again before its time";
    EXPECT_EQ(proxied.session.client.status(), kConnecting);
    clock.advance(kHandshakeResendMs + 1);
  }
  ASSERT_TRUE(proxied.session.log.wait_for("notifyconnectstatus status=0"));
  EXPECT_EQ(proxied.session.log.events(), kServerDidNotRespond);
  EXPECT_EQ(responses.load(), kMaxHandshakeSends);
  EXPECT_EQ(proxied.session.server->responses_read(), 0);
}

TEST(LossyHandshakeTest, ALostResponseIsSentAgainAndTheConnectionIsMade) {
  ScopedManualClock clock;
  std::atomic<int> responses{0};
  ProxiedSession proxied([&](Way way, const uint8_t* data, size_t length) {
    return is_response(way, data, length) && responses.fetch_add(1) == 0;
  });
  ASSERT_TRUE(proxied.connect());
  ASSERT_TRUE(eventually([&] { return responses.load() == 1; }));
  clock.advance(kHandshakeResendMs + 1);
  ASSERT_TRUE(proxied.session.log.wait_for("welcome"));
  EXPECT_EQ(proxied.session.log.events(), kConnectionMade);
  EXPECT_EQ(proxied.session.server->responses_read(), 1);
  // The server's sealed packets have come: nothing more to resend. A resend
  // would leave in the turn that sends the goodbye, before it.
  clock.advance(10 * kHandshakeResendMs);
  proxied.session.client.disconnect("done");
  ASSERT_TRUE(eventually([&] {
    const std::vector<std::string> commands = proxied.session.server->commands_from(1);
    return !commands.empty() && commands.back().rfind("disconnect", 0) == 0;
  }));
  EXPECT_EQ(responses.load(), 2);
}

TEST(LossyHandshakeTest, AnAttemptThatNeverHearsConnectedEndsAsNotAnswered) {
  ScopedManualClock clock;
  // The server's pings arrive; its commands, "connected" among them, do not.
  ProxiedSession proxied([](Way way, const uint8_t* data, size_t length) {
    return way == Way::kToClient && is_packet_of_type(data, length, PacketType::Reliable1);
  });
  ASSERT_TRUE(proxied.connect());
  ASSERT_TRUE(eventually([&] { return proxied.proxy.dropped(Way::kToClient) > 0; }));
  ASSERT_TRUE(eventually([&] {
    clock.advance(kTransportTimeoutMs + 1);
    std::this_thread::sleep_for(10ms);
    return proxied.session.client.status() == kDisconnected;
  }));
  ASSERT_TRUE(proxied.session.log.wait_for("notifyconnectstatus status=0"));
  EXPECT_EQ(proxied.session.log.events(), kServerDidNotRespond);
}

TEST(LossyHandshakeTest, TwentyConnectsInARowSucceedWithATenthToAFifthOfDatagramsLostBothWays) {
  struct Row {
    const char* name;
    double loss;
    uint64_t seed;
  };
  for (const Row& row :
       {Row{"a tenth lost", 0.1, 11}, Row{"a fifth lost", 0.2, 7}, Row{"a fifth, another seed", 0.2, 23}}) {
    SCOPED_TRACE(row.name);
    ScopedManualClock clock;
    ProxiedSession proxied(testserver::seeded_loss(row.loss, row.seed));
    for (int attempt = 1; attempt <= 20; ++attempt) {
      proxied.session.log.clear();
      ASSERT_TRUE(proxied.connect());
      // The clock runs about twenty times faster than real time: a hello
      // every 25 ms, the response's resends as often, a lost attempt's 30 s in 1.5 s.
      ASSERT_TRUE(eventually(
          [&] {
            clock.advance(20);
            std::this_thread::sleep_for(1ms);
            return proxied.session.client.status() != kConnecting;
          },
          60s));
      ASSERT_EQ(proxied.session.client.status(), kConnected) << "connect " << attempt << ":\n"
                                                             << joined(proxied.session.log.events());
      proxied.session.client.disconnect("next");
    }
    EXPECT_GT(proxied.proxy.dropped(Way::kToServer), 0);
    EXPECT_GT(proxied.proxy.dropped(Way::kToClient), 0);
  }
}

}  // namespace
}  // namespace qv::test
