// Time-outs, the puzzle's stop and a lossy link, with the manual clock
// standing in for the seconds a real connection would wait.
//
// This program puts itself in front of libsodium's BLAKE2b so a test can
// hold the client at its first puzzle hash: it then knows the client is
// inside the puzzle, instead of sleeping and hoping so.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "tests/support/hash_hook.h"
#include "tests/support/manual_clock.h"
#include "tools/testserver/tests/session_harness.h"

namespace {

// The seed of every challenge in the puzzle tests; a puzzle hash is this
// seed followed by an 8-byte counter.
const std::vector<uint8_t> kSeed(32, 0x44);

// Holds the first hash of the armed puzzle until the test releases it.
class PuzzleLatch {
 public:
  void arm() {
    std::lock_guard lock(mutex_);
    armed_ = true;
    entered_ = released_ = false;
  }
  // Any thread, on every hash.
  void hashing(const unsigned char* input, unsigned long long length) {
    if (length != kSeed.size() + 8 || std::memcmp(input, kSeed.data(), kSeed.size()) != 0) return;
    hashes_.fetch_add(1);
    std::unique_lock lock(mutex_);
    if (!armed_) return;
    armed_ = false;
    entered_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return released_; });
  }
  bool wait_until_entered() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return entered_; });
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  // Puzzle hashes over the seed so far, on any thread.
  uint64_t hashes() const { return hashes_.load(); }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool armed_ = false;
  bool entered_ = false;
  bool released_ = false;
  std::atomic<uint64_t> hashes_{0};
};

PuzzleLatch g_puzzle;

}  // namespace

void qv::test::on_hash(const unsigned char* in, unsigned long long in_length) { g_puzzle.hashing(in, in_length); }

namespace qv::test {
namespace {

using ::testing::AnyOf;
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
  // Silence can also swallow the acknowledgement of the last reliable packet;
  // when a datagram still on its way refreshed the silence clock, that packet
  // fails first. Either way the loss is told once, then the status.
  EXPECT_THAT(session.log.events(),
              ElementsAre(AnyOf("notifyconnectionlost reasonmsg=connection\\stimed\\sout",
                                "notifyconnectionlost reasonmsg=packet\\sdelivery\\sfailed"),
                          "notifyconnectstatus status=0"));
}

// The puzzle runs inside the handshake handler, where nothing is received:
// that time is not the server's silence. The clock passes the time-out while
// the client is in the puzzle, and the connection is made all the same.
TEST(SessionTimeoutTest, TimeSpentOnThePuzzleIsNotSilence) {
  ScopedManualClock clock;
  testserver::ServerOptions options = loopback_options();
  options.difficulty = 8;
  options.puzzle_seed = kSeed;
  Session session(options);
  g_puzzle.arm();
  ASSERT_TRUE(session.connect());
  const bool in_puzzle = g_puzzle.wait_until_entered();
  if (in_puzzle) clock.advance(30'001);
  g_puzzle.release();
  ASSERT_TRUE(in_puzzle);
  // Made, or lost at once if the puzzle's time counted as silence.
  ASSERT_TRUE(eventually([&] {
    return session.log.events().size() >= kConnectionMade.size() || session.client.status() == kDisconnected;
  }));
  EXPECT_EQ(session.log.events(), kConnectionMade);
}

TEST(SessionTimeoutTest, DisconnectDuringThePuzzleGivesUpQuietly) {
  // 40 bits cannot be reached within the try budget: the whole budget would run.
  testserver::ServerOptions options = loopback_options();
  options.difficulty = 40;
  options.puzzle_seed = kSeed;
  Session session(options);
  const uint64_t hashes_before = g_puzzle.hashes();
  g_puzzle.arm();
  ASSERT_TRUE(session.connect());
  const bool in_puzzle = g_puzzle.wait_until_entered();
  g_puzzle.release();
  ASSERT_TRUE(in_puzzle);
  session.client.disconnect("give up");
  // The network thread is gone: a puzzle that ran to its end would have
  // spent the whole budget before the call could return.
  EXPECT_LT(g_puzzle.hashes() - hashes_before, kPuzzleTryBudget);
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
