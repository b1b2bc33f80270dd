// Voice over a real connection with SDL's dummy driver: what the client
// sends, what the server relays, and what a listener's engine plays.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "audio/tests/audio_test_util.h"
#include "audio/tests/fake_audio_backend.h"
#include "core/packet.h"
#include "tools/testserver/tests/session_harness.h"
#include "tools/testserver/tests/tapped_audio_backend.h"

namespace qv::test {
namespace {

constexpr int32_t kContinuous = 2;
constexpr int32_t kPushToTalk = 1;
constexpr float kHeard = 0.05f;

uint16_t sequence_of(const Bytes& payload) { return read_u16_be(payload.data()); }

// A client whose engine plays into a tap: tests hear what it plays.
struct Listener : Session {
  explicit Listener(std::shared_ptr<AudioTap> shared_tap = std::make_shared<AudioTap>(),
                    testserver::ServerOptions options = loopback_options())
      : Session(std::move(options), std::make_unique<TappedAudioBackend>(shared_tap)), tap(std::move(shared_tap)) {}
  std::shared_ptr<AudioTap> tap;
};

std::vector<Bytes> tone_frames(int count) {
  PacketMaker maker;
  std::vector<Bytes> frames;
  for (int frame = 0; frame < count; ++frame) frames.push_back(maker.packet());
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

// A talker says a spurt of tone frames from first_sequence on. No end of
// talk: that would let the stream take any sequence next.
void talk(testserver::TestServer& server, uint16_t talker, uint16_t first_sequence, const std::vector<Bytes>& frames) {
  uint16_t sequence = first_sequence;
  for (const Bytes& frame : frames) server.send_voice(1, relayed(sequence++, talker, frame));
}

TEST(SessionVoiceTest, SequenceNumbersRunOnAndTalkEndsWithThreeBytes) {
  Session session;
  testserver::TestServer& server = *session.server;
  session.client.audio().input_mode.store(kContinuous);
  ASSERT_TRUE(session.connect());
  ASSERT_TRUE(session.log.wait_for("welcome"));
  ASSERT_TRUE(eventually([&] { return server.voice_from(1).size() >= 5; }));

  session.client.audio().input_mode.store(kPushToTalk);
  ASSERT_TRUE(eventually([&] { return server.voice_from(1).back().size() == 3; }));
  const size_t spurt = server.voice_from(1).size();
  session.client.audio().input_mode.store(kContinuous);
  ASSERT_TRUE(eventually([&] { return server.voice_from(1).size() > spurt; }));

  const std::vector<Bytes> voice = server.voice_from(1);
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
  Listener talker(std::make_shared<AudioTap>(), options);
  talker.client.audio().input_mode.store(kContinuous);
  ASSERT_TRUE(talker.connect("127.0.0.1", "talker"));
  ASSERT_TRUE(talker.log.wait_for("welcome"));
  // Silence goes round first: nothing is heard until the tone starts.
  ASSERT_TRUE(eventually([&] { return talker.server->voice_from(1).size() >= 10; }));
  EXPECT_LT(talker.tap->loudest_played.load(), kHeard);
  talker.tap->tone.store(true);
  EXPECT_TRUE(eventually([&] { return talker.tap->loudest_played.load() > kHeard; }));
}

TEST(SessionVoiceTest, UserleftDropsTheTalkersStream) {
  Listener listener;
  testserver::TestServer& server = *listener.server;
  AudioEngine& engine = listener.client.audio();
  ASSERT_TRUE(listener.connect("127.0.0.1", "listener"));
  ASSERT_TRUE(listener.log.wait_for("welcome"));
  const std::vector<Bytes> frames = tone_frames(15);
  AudioTap& tap = *listener.tap;
  const auto heard_then_quiet = [&] {
    return eventually([&] { return tap.loudest_played.load() > kHeard; }) &&
           eventually([&] { return tap.silent_blocks_in_a_row.load() >= 10; });
  };

  talk(server, 7, 1000, frames);
  ASSERT_TRUE(heard_then_quiet());
  EXPECT_EQ(engine.stream_count(), 1u);

  // Frames from behind the stream's last sequence are late for the stream that
  // still exists: 25 played blocks (half a second of output) stay silent.
  tap.reset_loudest();
  talk(server, 7, 990, frames);
  const int blocks = tap.played_blocks.load();
  ASSERT_TRUE(eventually([&] { return tap.played_blocks.load() >= blocks + 25; }));
  EXPECT_LT(tap.loudest_played.load(), kHeard);

  // Once the talker has left, the same numbers start a new stream and are heard.
  server.send_command(1, "userleft clid=7");
  ASSERT_TRUE(listener.log.wait_for("userleft clid=7"));
  EXPECT_EQ(engine.stream_count(), 0u);
  talk(server, 7, 990, frames);
  EXPECT_TRUE(heard_then_quiet());
}

TEST(SessionVoiceTest, UserleftReadsEveryRecord) {
  Listener listener;
  testserver::TestServer& server = *listener.server;
  AudioEngine& engine = listener.client.audio();
  ASSERT_TRUE(listener.connect());
  ASSERT_TRUE(listener.log.wait_for("welcome"));
  const std::vector<Bytes> frames = tone_frames(1);
  const auto say = [&](std::initializer_list<uint16_t> talkers, size_t streams) {
    for (const uint16_t talker : talkers) talk(server, talker, 1, frames);
    return eventually([&] { return engine.stream_count() == streams; });
  };
  const auto leave = [&](const std::string& command) {
    server.send_command(1, command);
    return listener.log.wait_for(command);
  };

  ASSERT_TRUE(say({5, 7, 9}, 3));
  ASSERT_TRUE(leave("userleft clid=5|clid=7"));
  EXPECT_EQ(engine.stream_count(), 1u) << "talkers 5 and 7 are gone, 9 stays";

  // A record without "clid" takes record 0's again; an id of 0 names nobody.
  ASSERT_TRUE(say({5, 7}, 3));
  ASSERT_TRUE(leave("userleft clid=5|reason=x"));
  EXPECT_EQ(engine.stream_count(), 2u);
  ASSERT_TRUE(leave("userleft clid=0"));
  EXPECT_EQ(engine.stream_count(), 2u);
}

TEST(SessionVoiceTest, AVoicePayloadNeedsItsFiveHeaderBytes) {
  Session session;
  ASSERT_TRUE(session.connect());
  ASSERT_TRUE(session.log.wait_for("welcome"));
  // Sequence 1, talker 3, then the byte that is not read: one short of a header.
  session.server->send_voice(1, {0, 1, 0, 3});
  // The whole header and nothing after it: talker 4's end of talk.
  session.server->send_voice(1, {0, 1, 0, 4, 0});
  // On a clean loopback link the datagrams arrive in the order they were sent.
  session.server->send_command(1, "marker");
  ASSERT_TRUE(session.log.wait_for("marker"));
  EXPECT_EQ(session.client.audio().stream_count(), 1u) << "only talker 4 has a stream";
}

}  // namespace
}  // namespace qv::test

namespace qv::test {
namespace {

// A server left running keeps no more of the voice it carries than it was
// asked to: every frame of a long talk reaches it, and what it keeps stays
// at the bound (the newest frames) or at nothing.
TEST(SessionVoiceLogTest, ALongTalkKeepsTheServersVoiceLogBounded) {
  struct Row {
    const char* name;
    size_t kept;
  };
  constexpr int kFrames = 300;
  for (const Row& row : {Row{"the newest forty", 40}, Row{"none, as a server left running", 0}}) {
    SCOPED_TRACE(row.name);
    testserver::ServerOptions options = loopback_options();
    options.kept_voice_payloads = row.kept;
    auto* audio = new FakeAudioBackend;  // owned by the client's engine
    Session session(options, std::unique_ptr<AudioBackend>(audio));
    session.client.audio().input_mode.store(kContinuous);
    ASSERT_TRUE(session.connect());
    ASSERT_TRUE(session.log.wait_for("welcome"));
    std::vector<float> frame(kFrameSamples, 0.25f);
    for (int sent = 1; sent <= kFrames; ++sent) {
      ASSERT_TRUE(audio->run_capture(frame.data(), frame.size()));
      // One frame at a time, so none waits long enough to be pushed out of the capture queue.
      ASSERT_TRUE(eventually([&] { return session.server->voice_payloads_read() == sent; })) << "frame " << sent;
    }
    const std::vector<Bytes> kept = session.server->voice_from(1);
    ASSERT_EQ(kept.size(), row.kept);
    EXPECT_EQ(session.server->voice_times_from(1).size(), row.kept);
    for (size_t i = 0; i < kept.size(); ++i) {
      EXPECT_EQ(sequence_of(kept[i]), kFrames - row.kept + i) << "payload " << i;
    }
  }
}

}  // namespace
}  // namespace qv::test
