// Talkers as the engine meets them, on the manual clock and the fake
// backend: spurts whose end of talk overtakes their last packet, and how many
// talkers a relaying server can make the engine hold.

#include <gtest/gtest.h>

#include <vector>

#include "audio/audio_engine.h"
#include "audio/tests/audio_test_util.h"
#include "audio/tests/fake_audio_backend.h"
#include "tests/support/manual_clock.h"

namespace qv {
namespace {

constexpr size_t kPeriod = kFrameSamples;

class TalkersTest : public ::testing::Test {
 protected:
  TalkersTest() {
    auto backend = std::make_unique<test::FakeAudioBackend>();
    backend_ = backend.get();
    engine_ = std::make_unique<AudioEngine>(std::move(backend));
  }

  void packet(uint16_t talker, uint16_t sequence) {
    const std::vector<uint8_t> bytes = maker_.packet();
    engine_->on_voice(talker, sequence, bytes.data(), bytes.size());
  }

  // One playback period through the device; true when anything was heard.
  bool play_period() {
    std::vector<float> out(kPeriod);
    EXPECT_TRUE(backend_->run_playback(out.data(), out.size()));
    return test::rms(out.data(), out.size()) > 0.0;
  }

  test::ScopedManualClock clock_;
  test::PacketMaker maker_;
  test::FakeAudioBackend* backend_ = nullptr;
  std::unique_ptr<AudioEngine> engine_;
};

// What one spurt sounded like: the period (counted from its first packet)
// in which it was first heard, and how many periods were heard.
struct Heard {
  int first_period = -1;
  int periods = 0;
};

// Spurts of ten packets, one every 20 ms, each followed by its end of talk
// (which carries the next number) 5 ms before the spurt's last packet. The
// straggler is stale: it must neither grow the buffer's depth (the stream
// runs dry right after it) nor wait in the buffer to play in front of the
// next spurt.
TEST_F(TalkersTest, AnEndOfTalkBeforeTheLastPacketChangesNothingForTheNextSpurt) {
  ASSERT_TRUE(engine_->start());
  constexpr uint16_t kSpeaker = 7;
  constexpr uint16_t kPackets = 10;
  uint16_t sequence = 100;
  std::vector<Heard> spurts;
  for (int spurt = 0; spurt < 5; ++spurt) {
    Heard heard;
    int period = 0;
    const auto play = [&] {
      if (play_period()) {
        if (heard.first_period < 0) heard.first_period = period;
        ++heard.periods;
      }
      ++period;
    };
    for (uint16_t i = 0; i + 1 < kPackets; ++i) {
      packet(kSpeaker, static_cast<uint16_t>(sequence + i));
      play();
      clock_.advance(test::kPeriodMs);
    }
    engine_->on_voice(kSpeaker, static_cast<uint16_t>(sequence + kPackets), nullptr, 0);
    clock_.advance(5);
    packet(kSpeaker, static_cast<uint16_t>(sequence + kPackets - 1));
    clock_.advance(test::kPeriodMs - 5);
    // Play the rest out, then a second of silence before the next spurt.
    for (int i = 0; i < 50; ++i) {
      play();
      clock_.advance(test::kPeriodMs);
    }
    spurts.push_back(heard);
    sequence = static_cast<uint16_t>(sequence + kPackets + 1);
  }

  for (size_t i = 0; i < spurts.size(); ++i) {
    SCOPED_TRACE("spurt " + std::to_string(i));
    // Heard once the buffer holds its initial depth of three frames.
    EXPECT_EQ(spurts[i].first_period, static_cast<int>(kInitialDepthFrames) - 1);
    // The nine packets before the end of talk, and nothing else.
    EXPECT_EQ(spurts[i].periods, kPackets - 1);
  }
}

TEST_F(TalkersTest, ThreeHundredTalkersGetAtMost128Streams) {
  for (uint16_t talker = 1; talker <= 300; ++talker) packet(talker, 0);
  EXPECT_EQ(engine_->stream_count(), kMaxVoiceStreams);
  EXPECT_TRUE(engine_->has_stream(128));
  EXPECT_FALSE(engine_->has_stream(129)) << "the first 128 talkers keep their streams";

  // None has been silent for a second: still no room, however many try.
  clock_.advance(kStreamEvictionSilenceMs - 1);
  for (uint16_t talker = 301; talker <= 600; ++talker) packet(talker, 0);
  EXPECT_EQ(engine_->stream_count(), kMaxVoiceStreams);
  EXPECT_FALSE(engine_->has_stream(301));
}

// Talker n of the first 128 spoke last at n ms; a new talker takes the
// place of the one silent longest, once that one has been silent for 1 s.
TEST_F(TalkersTest, ANewTalkerTakesThePlaceOfTheOneSilentLongest) {
  const int64_t start = clock_.now();
  for (uint16_t talker = 1; talker <= kMaxVoiceStreams; ++talker) {
    clock_.set(start + talker);
    packet(talker, 0);
  }
  // Talker 1 ends its talk at 50 ms: an end of talk is a packet too.
  clock_.set(start + 50);
  engine_->on_voice(1, 1, nullptr, 0);

  struct Arrival {
    int64_t at_ms;
    uint16_t talker;
    bool gets_a_stream;
    uint16_t evicted;  // 0: none
  };
  constexpr int64_t kSecond = kStreamEvictionSilenceMs;
  const Arrival arrivals[] = {
      {1 + kSecond, 500, false, 0},                                // talker 2, silent longest, is 1 ms short
      {2 + kSecond, 500, true, 2},  {2 + kSecond, 501, false, 0},  // now talker 3 is 1 ms short
      {3 + kSecond, 501, true, 3},  {50 + kSecond, 502, true, 4},  // talker 1 spoke at 50 ms, after talkers 4 to 49
  };
  for (const Arrival& arrival : arrivals) {
    SCOPED_TRACE("talker " + std::to_string(arrival.talker) + " at " + std::to_string(arrival.at_ms) + " ms");
    clock_.set(start + arrival.at_ms);
    packet(arrival.talker, 0);
    EXPECT_EQ(engine_->has_stream(arrival.talker), arrival.gets_a_stream);
    if (arrival.evicted != 0) {
      EXPECT_FALSE(engine_->has_stream(arrival.evicted));
    }
    EXPECT_EQ(engine_->stream_count(), kMaxVoiceStreams);
  }
  EXPECT_TRUE(engine_->has_stream(1));
  EXPECT_TRUE(engine_->has_stream(5));
}

// A talker that lost its place keeps its local mute when it comes back.
TEST_F(TalkersTest, ATalkerThatLostItsPlaceKeepsItsMute) {
  ASSERT_TRUE(engine_->start());
  engine_->set_client_muted(1, true);
  const int64_t start = clock_.now();
  for (uint16_t talker = 1; talker <= kMaxVoiceStreams; ++talker) {
    clock_.set(start + talker);
    packet(talker, 0);
  }
  clock_.set(start + 2 + kStreamEvictionSilenceMs);
  packet(500, 0);
  ASSERT_FALSE(engine_->has_stream(1));

  // Back a little later, in talker 2's place, with enough to be heard.
  clock_.set(start + 3 + kStreamEvictionSilenceMs);
  for (uint16_t sequence = 1; sequence <= kInitialDepthFrames + 1; ++sequence) packet(1, sequence);
  ASSERT_TRUE(engine_->has_stream(1));
  ASSERT_FALSE(engine_->has_stream(2));
  EXPECT_FALSE(play_period()) << "talker 1 came back unmuted";
  engine_->set_client_muted(1, false);
  EXPECT_TRUE(play_period()) << "what it sent is heard once unmuted";
}

}  // namespace
}  // namespace qv
