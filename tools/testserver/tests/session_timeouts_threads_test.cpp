// Time-outs, the puzzle's stop and a lossy link, with the manual clock
// standing in for the seconds a real connection would wait.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/manual_clock.h"
#include "tools/testserver/tests/session_harness.h"

namespace qv::test {
namespace {

using ::testing::ElementsAre;

TEST(SessionTimeoutTest, SilentServerEndsTheAttemptAfterTwentyHellos) {
  ScopedManualClock clock;
  testserver::ServerOptions options = loopback_options();
  options.silent = true;
  auto server = start_server(options);
  Client client;
  EventLog log(client);
  ASSERT_TRUE(client.connect("127.0.0.1", server->port(), "guest", "", test_identity()));
  for (int hello = 1; hello <= 20; ++hello) {
    ASSERT_TRUE(eventually([&] { return server->datagrams_read() >= hello; })) << "hello " << hello;
    EXPECT_EQ(client.status(), kConnecting);
    clock.advance(501);
  }
  ASSERT_TRUE(log.wait_for("notifyconnectstatus status=0"));
  EXPECT_THAT(log.events(), ElementsAre("notifyconnectstatus status=1",
                                        "notifyconnecterror id=1 msg=the\\sserver\\sdid\\snot\\srespond",
                                        "notifyconnectstatus status=0"));
  EXPECT_EQ(server->datagrams_read(), 20);
}

TEST(SessionTimeoutTest, ServerFallingSilentLosesTheConnection) {
  ScopedManualClock clock;
  auto server = start_server();
  Client client;
  EventLog log(client);
  ASSERT_TRUE(client.connect("127.0.0.1", server->port(), "guest", "", test_identity()));
  ASSERT_TRUE(log.wait_for("welcome"));
  log.clear();
  server->set_silent(true);
  // Datagrams still on their way may refresh the client's silence clock once;
  // each step is a whole time-out, so the first step after them ends it.
  ASSERT_TRUE(eventually([&] {
    clock.advance(30001);
    std::this_thread::sleep_for(10ms);
    return client.status() == kDisconnected;
  }));
  ASSERT_TRUE(log.wait_for("notifyconnectstatus status=0"));
  EXPECT_THAT(log.events(),
              ElementsAre("notifyconnectionlost reasonmsg=connection\\stimed\\sout", "notifyconnectstatus status=0"));
}

TEST(SessionTimeoutTest, DisconnectDuringThePuzzleGivesUpQuietly) {
  // 40 bits cannot be reached within the try budget: the whole budget would run.
  testserver::ServerOptions options = loopback_options();
  options.difficulty = 40;
  auto server = start_server(options);
  Client client;
  EventLog log(client);
  ASSERT_TRUE(client.connect("127.0.0.1", server->port(), "guest", "", test_identity()));
  ASSERT_TRUE(eventually([&] { return server->challenges_sent() >= 1; }));
  // Let the client get into the puzzle; nothing is measured.
  std::this_thread::sleep_for(100ms);
  client.disconnect("give up");
  EXPECT_THAT(log.events(), ElementsAre("notifyconnectstatus status=1", "notifyconnectstatus status=0"));
  EXPECT_EQ(server->responses_read(), 0);
}

TEST(SessionLossyLinkTest, LossDuplicationAndReorderingLoseNothing) {
  ScopedManualClock clock;
  testserver::ServerOptions options = loopback_options();
  options.faults = testserver::LinkFaults{0.2, 0.2, 0.2, 7};
  auto server = start_server(options);
  Client client;
  EventLog log(client);
  ASSERT_TRUE(client.connect("127.0.0.1", server->port(), "guest", "", test_identity()));
  ASSERT_TRUE(log.wait_for("welcome"));
  log.clear();

  constexpr int kCommands = 150;
  std::vector<std::string> upward;
  std::vector<std::string> downward;
  for (int i = 0; i < kCommands; ++i) {
    // Every tenth command takes several pieces.
    const std::string filler = i % 10 == 0 ? std::string(3000, 'f') : "";
    upward.push_back("up i=" + std::to_string(i) + filler);
    downward.push_back("down i=" + std::to_string(i) + filler);
    ASSERT_TRUE(client.queue_command(upward.back()));
    server->send_command(1, downward.back());
  }
  ASSERT_TRUE(eventually(
      [&] {
        clock.advance(40);
        std::this_thread::sleep_for(2ms);
        return server->commands_from(1).size() >= kCommands + 1 && log.events().size() >= kCommands;
      },
      60s));
  std::vector<std::string> received = server->commands_from(1);
  received.erase(received.begin());  // clientinit
  EXPECT_EQ(received, upward);
  EXPECT_EQ(log.events(), downward);
  EXPECT_EQ(client.status(), kConnected);
}

}  // namespace
}  // namespace qv::test
