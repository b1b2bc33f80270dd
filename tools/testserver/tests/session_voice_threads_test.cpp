// Voice over a real connection with SDL's dummy driver: what the client
// sends, what the server relays, and what a listener's engine plays.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/packet.h"
#include "tools/testserver/tests/session_harness.h"
#include "tools/testserver/tests/tapped_audio_backend.h"

namespace qv::test {
namespace {

constexpr int32_t kContinuous = 2;
constexpr int32_t kPushToTalk = 1;
constexpr float kHeard = 0.05f;

uint16_t sequence_of(const Bytes& payload) { return read_u16_be(payload.data()); }

struct Listener {
  std::shared_ptr<AudioTap> tap = std::make_shared<AudioTap>();
  Client client{std::make_unique<TappedAudioBackend>(tap)};
  EventLog log{client};
};

// Opus frames of a tone, made by an engine of the test's own.
std::vector<Bytes> tone_frames(int count) {
  AudioEngine encoder;
  EXPECT_TRUE(encoder.ensure_encoder());
  std::vector<Bytes> frames;
  std::vector<float> samples(960);
  double phase = 0.0;
  for (int frame = 0; frame < count; ++frame) {
    for (float& sample : samples) {
      sample = 0.5f * static_cast<float>(std::sin(phase));
      phase += 2.0 * std::numbers::pi * 440.0 / 48000.0;
    }
    uint8_t opus[1024];
    const int length = encoder.encode_frame(samples, opus, sizeof opus);
    EXPECT_GT(length, 0);
    frames.emplace_back(opus, opus + length);
  }
  return frames;
}

Bytes relayed(uint16_t sequence, uint16_t talker, const Bytes& opus) {
  Bytes payload;
  put_u16_be(payload, sequence);
  put_u16_be(payload, talker);
  put_u8(payload, 0);
  payload.insert(payload.end(), opus.begin(), opus.end());
  return payload;
}

// Talker 7 says a spurt of tone frames from first_sequence on. No end of
// talk: that would let the stream take any sequence next.
void talk(testserver::TestServer& server, uint16_t first_sequence, const std::vector<Bytes>& frames) {
  uint16_t sequence = first_sequence;
  for (const Bytes& frame : frames) server.send_voice(1, relayed(sequence++, 7, frame));
}

TEST(SessionVoiceTest, SequenceNumbersRunOnAndTalkEndsWithThreeBytes) {
  auto server = start_server();
  Client client;
  EventLog log(client);
  client.audio().input_mode.store(kContinuous);
  ASSERT_TRUE(client.connect("127.0.0.1", server->port(), "guest", "", test_identity()));
  ASSERT_TRUE(log.wait_for("welcome"));
  ASSERT_TRUE(eventually([&] { return server->voice_from(1).size() >= 5; }));

  client.audio().input_mode.store(kPushToTalk);
  ASSERT_TRUE(eventually([&] { return server->voice_from(1).back().size() == 3; }));
  const size_t spurt = server->voice_from(1).size();
  client.audio().input_mode.store(kContinuous);
  ASSERT_TRUE(eventually([&] { return server->voice_from(1).size() > spurt; }));

  const std::vector<Bytes> voice = server->voice_from(1);
  for (size_t i = 0; i < voice.size(); ++i) {
    ASSERT_GE(voice[i].size(), 3u);
    EXPECT_EQ(sequence_of(voice[i]), i) << "payload " << i;
    EXPECT_EQ(voice[i][2], 0) << "payload " << i;
    // Exactly one end of talk, at the switch; silent frames after it sent nothing.
    EXPECT_EQ(voice[i].size() == 3, i == spurt - 1) << "payload " << i;
  }
}

// The dummy driver opens one device each way per process, so one client
// talks and, with the server echoing its voice, listens to itself.
TEST(SessionVoiceTest, RelayedVoiceIsPlayedByTheEngine) {
  testserver::ServerOptions options = loopback_options();
  options.echo_voice = true;
  auto server = start_server(options);
  Listener talker;
  talker.client.audio().input_mode.store(kContinuous);
  ASSERT_TRUE(talker.client.connect("127.0.0.1", server->port(), "talker", "", test_identity()));
  ASSERT_TRUE(talker.log.wait_for("welcome"));
  // Silence goes round first: nothing is heard until the tone starts.
  ASSERT_TRUE(eventually([&] { return server->voice_from(1).size() >= 10; }));
  EXPECT_LT(talker.tap->loudest_played.load(), kHeard);
  talker.tap->tone.store(true);
  EXPECT_TRUE(eventually([&] { return talker.tap->loudest_played.load() > kHeard; }));
}

TEST(SessionVoiceTest, UserleftDropsTheTalkersStream) {
  auto server = start_server();
  Listener listener;
  ASSERT_TRUE(listener.client.connect("127.0.0.1", server->port(), "listener", "", test_identity()));
  ASSERT_TRUE(listener.log.wait_for("welcome"));
  const std::vector<Bytes> frames = tone_frames(15);
  AudioTap& tap = *listener.tap;
  const auto heard_then_quiet = [&] {
    return eventually([&] { return tap.loudest_played.load() > kHeard; }) &&
           eventually([&] { return tap.silent_blocks_in_a_row.load() >= 10; });
  };

  talk(*server, 1000, frames);
  ASSERT_TRUE(heard_then_quiet());

  // Frames from behind the stream's last sequence are late for the stream that
  // still exists: 25 played blocks (half a second of output) stay silent.
  tap.reset_loudest();
  talk(*server, 990, frames);
  const int blocks = tap.played_blocks.load();
  ASSERT_TRUE(eventually([&] { return tap.played_blocks.load() >= blocks + 25; }));
  EXPECT_LT(tap.loudest_played.load(), kHeard);

  // Once the talker has left, the same numbers start a new stream and are heard.
  server->send_command(1, "userleft clid=7");
  ASSERT_TRUE(listener.log.wait_for("userleft clid=7"));
  talk(*server, 990, frames);
  EXPECT_TRUE(heard_then_quiet());
}

}  // namespace
}  // namespace qv::test
