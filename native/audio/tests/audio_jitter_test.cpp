// The jitter buffer of one talker through the engine over time: packets
// arrive on a schedule of 20 ms periods on the test clock, the mixer plays
// one period after each arrival, and what it played shows the buffer's depth
// (how many periods a spurt waits before it sounds) and its gaps.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "audio/audio_engine.h"
#include "audio/tests/audio_test_util.h"
#include "audio/tests/fake_audio_backend.h"
#include "tests/support/manual_clock.h"

namespace qv {
namespace {

constexpr uint16_t kTalker = 7;

// A talk spurt: frames packets, one a period from start, then (unless the
// talker just stops) the end of talk. A hold of n periods from packet i
// keeps packets i..i+n-1 back until they all come at once, as after a sender
// or a network that stalled.
struct Hold {
  int from = 0;
  int periods = 0;
};

struct Spurt {
  int start = 0;
  int frames = 50;
  std::vector<Hold> holds;
  bool end_of_talk = true;
};

// From period from to period to, the network holds each packet for up to
// most_periods periods, each on its own, so later packets can overtake it.
struct JitterBurst {
  int from = 0;
  int to = 0;
  int most_periods = 6;
};

struct Played {
  std::vector<bool> audible;  // per period: any sample not exactly zero
};

class JitterTimeline {
 public:
  JitterTimeline() : engine_(std::make_unique<test::FakeAudioBackend>()) {}

  void add_jitter(JitterBurst burst) { bursts_.push_back(burst); }

  // Plays the spurts, one after the other, through the engine.
  Played play(const std::vector<Spurt>& spurts) {
    std::map<int, std::vector<std::vector<uint8_t>>> arrivals;  // period -> payloads (empty: end of talk)
    std::map<int, std::vector<uint16_t>> sequences;
    int last_period = 0;
    for (const Spurt& spurt : spurts) {
      const int payloads = spurt.end_of_talk ? spurt.frames + 1 : spurt.frames;
      for (int i = 0; i < payloads; ++i) {
        int period = spurt.start + i;
        for (const Hold& hold : spurt.holds) {
          if (i >= hold.from && i < hold.from + hold.periods) period = spurt.start + hold.from + hold.periods;
        }
        for (const JitterBurst& burst : bursts_) {
          if (period >= burst.from && period < burst.to) period += std::uniform_int_distribution(0, burst.most_periods)(random_);
        }
        arrivals[period].push_back(i < spurt.frames ? maker_.packet() : std::vector<uint8_t>{});
        sequences[period].push_back(sequence_++);
        last_period = std::max(last_period, period);
      }
    }
    Played played;
    std::vector<float> out(kFrameSamples);
    for (int period = 0; period <= last_period + 20; ++period) {
      clock_.advance(test::kPeriodMs);
      const auto& payloads = arrivals[period];
      for (size_t i = 0; i < payloads.size(); ++i) {
        engine_.on_voice(kTalker, sequences[period][i], payloads[i].data(), payloads[i].size());
      }
      engine_.mix_playback(out.data(), static_cast<uint32_t>(out.size()));
      played.audible.push_back(std::any_of(out.begin(), out.end(), [](float s) { return s != 0.0f; }));
    }
    return played;
  }

 private:
  test::ScopedManualClock clock_;
  test::PacketMaker maker_;
  AudioEngine engine_;
  uint16_t sequence_ = 0;
  std::vector<JitterBurst> bursts_;
  std::mt19937 random_{7};
};

// Periods a spurt waited before it sounded: its depth in frames, when the
// first packets came in time.
int start_wait(const Played& played, const Spurt& spurt) {
  for (int period = spurt.start; period < static_cast<int>(played.audible.size()); ++period) {
    if (played.audible[static_cast<size_t>(period)]) return period - spurt.start + 1;
  }
  return -1;
}

// Periods of exact silence between a spurt's first and last sound.
int silent_periods_inside(const Played& played, const Spurt& spurt, int next_start) {
  const auto begin = played.audible.begin() + spurt.start;
  const auto end =
      played.audible.begin() + std::min<ptrdiff_t>(next_start, static_cast<ptrdiff_t>(played.audible.size()));
  const auto first = std::find(begin, end, true);
  const auto last = std::find(std::make_reverse_iterator(end), std::make_reverse_iterator(first), true).base();
  return static_cast<int>(std::count(first, last, false));
}

// Spurts of a second with a second's pause between them.
std::vector<Spurt> spurts_every_two_seconds(int count) {
  std::vector<Spurt> spurts;
  for (int i = 0; i < count; ++i) spurts.push_back(Spurt{i * 100, 50, {}});
  return spurts;
}

std::vector<int> start_waits(const Played& played, const std::vector<Spurt>& spurts) {
  std::vector<int> waits;
  for (const Spurt& spurt : spurts) waits.push_back(start_wait(played, spurt));
  return waits;
}

int audible_periods(const Played& played) {
  return static_cast<int>(std::count(played.audible.begin(), played.audible.end(), true));
}

TEST(JitterDepth, AfterTwoHiccupsTheDelayComesBackToThreeFramesOneAtATime) {
  std::vector<Spurt> spurts = spurts_every_two_seconds(20);
  // The first two spurts each wait for a packet held 100 ms mid-word.
  spurts[0].holds = {{20, 5}};
  spurts[1].holds = {{20, 5}};
  JitterTimeline timeline;
  const std::vector<int> waits = start_waits(timeline.play(spurts), spurts);
  ASSERT_EQ(waits.size(), 20u);
  ASSERT_EQ(waits[0], 3);
  EXPECT_EQ(waits[1], 4) << "the first hiccup added a frame";
  EXPECT_EQ(waits[2], 5) << "the second one another";
  EXPECT_EQ(waits.back(), 3) << "36 s of calm talk gave both back";
  for (size_t i = 3; i < waits.size(); ++i) {
    EXPECT_GE(waits[i - 1] - waits[i], 0) << "spurt " << i;
    EXPECT_LE(waits[i - 1] - waits[i], 1) << "spurt " << i << ": one frame at a time";
  }
  // The calm starts with the second hiccup (second 2.4): the first frame
  // comes back at the end of the first spurt to end 5 s later (the spurt of
  // second 8, ending at 9.1), the next one 5 s after that.
  EXPECT_EQ(waits[4], 5);
  EXPECT_EQ(waits[5], 4);
  EXPECT_EQ(waits[7], 4);
  EXPECT_EQ(waits[8], 3);
}

TEST(JitterDepth, SteadyJitterKeepsTheDepthItNeeds) {
  // Every spurt loses 60 ms to a hold twice in its second: the depth that
  // covers it is in use all the time, so it must not be given back, however
  // long the talk goes on without running dry.
  std::vector<Spurt> spurts = spurts_every_two_seconds(25);
  for (Spurt& spurt : spurts) spurt.holds = {{15, 3}, {35, 3}};
  JitterTimeline timeline;
  const std::vector<int> waits = start_waits(timeline.play(spurts), spurts);
  ASSERT_EQ(waits[0], 3);
  ASSERT_GT(waits[1], 3) << "the holds made it deepen";
  for (size_t i = 2; i < waits.size(); ++i) EXPECT_EQ(waits[i], waits[1]) << "spurt " << i;
}

TEST(JitterDepth, ALowQueueAfterTheLastDepthChangeOnlyPostponesTheReturn) {
  std::vector<Spurt> spurts = spurts_every_two_seconds(20);
  // A 100 ms hold makes the buffer one frame deeper; in the next spurt a
  // 60 ms hold takes its queue down to the last frame without running dry.
  spurts[0].holds = {{20, 5}};
  spurts[1].holds = {{20, 3}};
  JitterTimeline timeline;
  const std::vector<int> waits = start_waits(timeline.play(spurts), spurts);
  ASSERT_EQ(waits[1], 4) << "the hold added a frame";
  ASSERT_EQ(waits[2], 4) << "the low queue kept it";
  EXPECT_EQ(waits.back(), 3) << "34 s of calm talk after the low queue gave the frame back";
}

// What a listener hears of a spurt whose packets do not all come in time.
struct GapCase {
  const char* name;
  Spurt spurt;
  int least_audible;  // periods that sound
  int most_audible;
};

class JitterGapTest : public ::testing::TestWithParam<GapCase> {};

TEST_P(JitterGapTest, TheTalkerIsHeardWithoutSilenceInside) {
  const GapCase& c = GetParam();
  JitterTimeline timeline;
  const Played played = timeline.play({c.spurt});
  EXPECT_EQ(silent_periods_inside(played, c.spurt, static_cast<int>(played.audible.size())), 0);
  EXPECT_GE(audible_periods(played), c.least_audible);
  EXPECT_LE(audible_periods(played), c.most_audible);
}

INSTANTIATE_TEST_SUITE_P(Spurts, JitterGapTest,
                         ::testing::Values(
                             // Every packet still plays, after the concealment that stood in for it.
                             GapCase{"a_packet_80_ms_late_mid_word", Spurt{0, 50, {{20, 4}}}, 51, 54},
                             GapCase{"the_packets_of_a_200_ms_stall", Spurt{0, 50, {{20, 10}}}, 51, 60},
                             // A lost end of talk: the concealment stops after at most 10 frames.
                             GapCase{"a_talker_that_stops_without_its_end_of_talk", Spurt{0, 30, {}, false}, 31, 40},
                             // The end of talk says the queue ran out because the talk did.
                             GapCase{"a_spurt_that_ends_with_its_end_of_talk", Spurt{0, 30, {}}, 30, 30}),
                         test::CaseName());

}  // namespace
}  // namespace qv
