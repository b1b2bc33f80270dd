// The network thread sleeps until it has work: a datagram, a queued command,
// a whole captured frame or a timer coming due. Here the manual clock stands
// still once the connection is made and is put ten minutes back, so every
// deadline of the session and the transport lies ten minutes ahead and the
// thread may sleep that long: every turn it takes was asked for, and a
// wake-up that goes missing shows as a command or frame that never reaches
// the server (and as a disconnect that never returns).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "audio/tests/fake_audio_backend.h"
#include "tests/support/manual_clock.h"
#include "tools/testserver/tests/session_harness.h"

namespace qv::test {
namespace {

constexpr int64_t kTenMinutes = 10 * 60 * 1000;

class SessionWakeupTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(session_.connect());
    ASSERT_TRUE(session_.log.wait_for("welcome"));
    clock_.set(ScopedManualClock::kStart - kTenMinutes);
    // The thread still sleeps until a deadline reckoned before the clock
    // moved; this wakes it, and from now on it reckons with the new time.
    ASSERT_TRUE(session_.client.queue_command("settle"));
    ASSERT_TRUE(server_has("settle"));
  }

  bool server_has(const std::string& command) {
    return eventually([&] {
      const std::vector<std::string> got = session_.server->commands_from(1);
      return std::find(got.begin(), got.end(), command) != got.end();
    });
  }

  ScopedManualClock clock_{ScopedManualClock::kStart, 2 * kTenMinutes};
  FakeAudioBackend* audio_ = new FakeAudioBackend;  // owned by the client's engine
  Session session_{loopback_options(), std::unique_ptr<AudioBackend>(audio_)};
};

TEST_F(SessionWakeupTest, AQuietConnectionLetsTheThreadSleep) {
  // The acknowledgement of "settle" may still be on its way: one turn.
  const uint64_t before = session_.client.network_turns();
  // Not a wait for something to happen but the span in which nothing may: a
  // thread that looked for work every few milliseconds would turn dozens of
  // times in it.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
  while (std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_LE(session_.client.network_turns() - before, 1u);
  EXPECT_EQ(session_.client.status(), kConnected);
}

TEST_F(SessionWakeupTest, AQueuedCommandWakesTheSleepingThread) {
  for (const char* command : {"first", "second", "third"}) {
    ASSERT_TRUE(session_.client.queue_command(command));
    EXPECT_TRUE(server_has(command)) << command;
  }
}

TEST_F(SessionWakeupTest, AWholeCapturedFrameWakesTheSleepingThread) {
  session_.client.audio().input_mode.store(2);  // continuous: every frame goes out
  std::vector<float> block(kFrameSamples / 2, 0.25f);
  // A frame made of two blocks goes out once the second completes it.
  ASSERT_TRUE(audio_->run_capture(block.data(), block.size()));
  ASSERT_TRUE(audio_->run_capture(block.data(), block.size()));
  EXPECT_TRUE(eventually([&] { return session_.server->voice_from(1).size() == 1; }));
}

TEST_F(SessionWakeupTest, DisconnectWakesTheSleepingThread) {
  session_.client.disconnect("bye");
  EXPECT_EQ(session_.client.status(), kDisconnected);
  EXPECT_TRUE(server_has("disconnect msg=bye"));
}

}  // namespace
}  // namespace qv::test
