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
  Session session(options);
  ASSERT_TRUE(session.connect());
  // The first turn reads the transport's starting estimate: no round trip yet.
  ASSERT_TRUE(eventually([&] { return session.client.ping_ms() == 200; }));
  for (int hello = 1; hello <= 20; ++hello) {
    ASSERT_TRUE(eventually([&] { return session.server->datagrams_read() >= hello; })) << "hello " << hello;
    EXPECT_EQ(session.client.status(), kConnecting);
    clock.advance(501);
  }
  ASSERT_TRUE(session.log.wait_for("notifyconnectstatus status=0"));
  EXPECT_THAT(session.log.events(), ElementsAre("notifyconnectstatus status=1",
                                                "notifyconnecterror id=1 msg=the\\sserver\\sdid\\snot\\srespond",
                                                "notifyconnectstatus status=0"));
  EXPECT_EQ(session.server->datagrams_read(), 20);
}

TEST(SessionTimeoutTest, ServerFallingSilentLosesTheConnection) {
  ScopedManualClock clock;
  Session session;
  ASSERT_TRUE(session.connect());
  ASSERT_TRUE(session.log.wait_for("welcome"));
  session.log.clear();
  session.server->set_silent(true);
  // Datagrams still on their way may refresh the client's silence clock once;
  // each step is a whole time-out, so the first step after them ends it.
  ASSERT_TRUE(eventually([&] {
    clock.advance(30001);
    std::this_thread::sleep_for(10ms);
    return session.client.status() == kDisconnected;
  }));
  ASSERT_TRUE(session.log.wait_for("notifyconnectstatus status=0"));
  EXPECT_THAT(session.log.events(),
              ElementsAre("notifyconnectionlost reasonmsg=connection\\stimed\\sout", "notifyconnectstatus status=0"));
}

// The puzzle runs inside the handshake handler, where nothing is received:
// that time is not the server's silence. The clock passes the time-out while
// the client hashes, and the connection is made all the same.
TEST(SessionTimeoutTest, TimeSpentOnThePuzzleIsNotSilence) {
  ScopedManualClock clock;
  testserver::ServerOptions options = loopback_options();
  // With this seed the first counter that reaches 22 bits is 3,257,243, so
  // the client hashes for a good part of a second.
  options.difficulty = 22;
  options.puzzle_seed = std::vector<uint8_t>(32, 0x44);
  Session session(options);
  ASSERT_TRUE(session.connect());
  ASSERT_TRUE(eventually([&] { return session.server->challenges_sent() >= 1; }));
  // Steps of a third of the time-out, each once the client has had time to
  // take the challenge in and while its response has not arrived; normally
  // no step falls after the handler returned, never three.
  int steps = 0;
  for (; steps < 4; ++steps) {
    std::this_thread::sleep_for(40ms);
    if (session.server->responses_read() > 0) break;
    clock.advance(10'001);
  }
  // Made, or lost at once if the puzzle's time counted as silence.
  ASSERT_TRUE(eventually([&] {
    return session.log.events().size() >= kConnectionMade.size() || session.client.status() == kDisconnected;
  }));
  EXPECT_EQ(session.log.events(), kConnectionMade);
  EXPECT_GE(steps, 3) << "the puzzle was over before the clock passed the time-out: nothing was tried";
}

TEST(SessionTimeoutTest, DisconnectDuringThePuzzleGivesUpQuietly) {
  // 40 bits cannot be reached within the try budget: the whole budget would run.
  testserver::ServerOptions options = loopback_options();
  options.difficulty = 40;
  Session session(options);
  ASSERT_TRUE(session.connect());
  ASSERT_TRUE(eventually([&] { return session.server->challenges_sent() >= 1; }));
  // Let the client get into the puzzle; nothing is measured.
  std::this_thread::sleep_for(100ms);
  session.client.disconnect("give up");
  EXPECT_THAT(session.log.events(), ElementsAre("notifyconnectstatus status=1", "notifyconnectstatus status=0"));
  EXPECT_EQ(session.server->responses_read(), 0);
}

TEST(SessionLossyLinkTest, LossDuplicationAndReorderingLoseNothing) {
  ScopedManualClock clock;
  testserver::ServerOptions options = loopback_options();
  options.faults = testserver::LinkFaults{0.2, 0.2, 0.2, 7};
  Session session(options);
  ASSERT_TRUE(session.connect());
  ASSERT_TRUE(session.log.wait_for("welcome"));
  session.log.clear();

  constexpr int kCommands = 150;
  std::vector<std::string> upward;
  std::vector<std::string> downward;
  for (int i = 0; i < kCommands; ++i) {
    // Every tenth command takes several pieces.
    const std::string filler = i % 10 == 0 ? std::string(3000, 'f') : "";
    upward.push_back("up i=" + std::to_string(i) + filler);
    downward.push_back("down i=" + std::to_string(i) + filler);
    ASSERT_TRUE(session.client.queue_command(upward.back()));
    session.server->send_command(1, downward.back());
  }
  ASSERT_TRUE(eventually(
      [&] {
        clock.advance(40);
        std::this_thread::sleep_for(2ms);
        return session.server->commands_from(1).size() >= kCommands + 1 && session.log.events().size() >= kCommands;
      },
      60s));
  std::vector<std::string> received = session.server->commands_from(1);
  received.erase(received.begin());  // clientinit
  EXPECT_EQ(received, upward);
  EXPECT_EQ(session.log.events(), downward);
  EXPECT_EQ(session.client.status(), kConnected);
}

}  // namespace
}  // namespace qv::test
