// The jitter buffer of one talker through the engine over time: packets
// arrive on a schedule of 20 ms periods on the test clock, the mixer plays
// one period after each arrival, and what it played shows the buffer's depth
// (how many periods a spurt waits before it sounds) and its gaps.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <ostream>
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
  // The listener's output is muted from period from until period to.
  void mute_output(int from, int to) {
    muted_from_ = from;
    muted_to_ = to;
  }
  // Within a spurt, after every talk periods the talker pauses for pause
  // periods: packets of silence, sent on as voice activation sends them.
  void pause_every(int talk, int pause) {
    talk_periods_ = talk;
    pause_periods_ = pause;
  }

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
          if (period >= burst.from && period < burst.to)
            period += std::uniform_int_distribution(0, burst.most_periods)(random_);
        }
        const bool pausing = pause_periods_ > 0 && i % (talk_periods_ + pause_periods_) >= talk_periods_;
        arrivals[period].push_back(i < spurt.frames ? maker_.packet(960, pausing ? 0.0f : 0.3f)
                                                    : std::vector<uint8_t>{});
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
      engine_.output_muted = period >= muted_from_ && period < muted_to_;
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
  int talk_periods_ = 0;
  int pause_periods_ = 0;
  int muted_from_ = 0;
  int muted_to_ = 0;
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

// The talker's delay when it stops: the periods from its last packet to the
// last one heard, that packet's own included (the depth, when the packets
// came in time).
int delay_at_end(const Played& played, const Spurt& last) {
  const auto heard = std::find(played.audible.rbegin(), played.audible.rend(), true);
  const int last_heard = static_cast<int>(played.audible.rend() - heard) - 1;
  return last_heard - (last.start + last.frames - 1) + 1;
}

int audible_periods(const Played& played) {
  return static_cast<int>(std::count(played.audible.begin(), played.audible.end(), true));
}

TEST(JitterDepth, AfterTwoHiccupsTheDelayComesBackToThreeFramesAfterACalm) {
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
  // The calm starts with the second hiccup (second 2.4). The spurt of second
  // 8 is the first to play 5 s later: the frames its queue never used go,
  // and the next spurt starts at the initial depth.
  EXPECT_EQ(waits[3], 5);
  EXPECT_EQ(waits[4], 5);
  for (size_t i = 5; i < waits.size(); ++i) EXPECT_EQ(waits[i], 3) << "spurt " << i;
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

// A disturbance from the start of the talk, then calm: the delay rises, then
// follows the network back down within 10 s, whether the talker talks in
// spurts or almost without a pause.
struct RecoveryCase {
  const char* name;
  bool continuous;        // else a spurt of a second every two seconds
  int disturbed_periods;  // from the start
  bool stalls;            // a 100 ms stall each second, else each packet held 0-120 ms
};

void PrintTo(const RecoveryCase& c, std::ostream* out) { *out << c.name; }

class JitterRecoveryTest : public ::testing::TestWithParam<RecoveryCase> {
 protected:
  // The talk until stop (a period), disturbed as the case says; its delay
  // when it stops.
  static int delay_when_stopping_at(const RecoveryCase& c, int stop) {
    std::vector<Spurt> spurts;
    if (c.continuous) {
      spurts.push_back(Spurt{0, stop, {}});
      for (int at = 25; c.stalls && at < c.disturbed_periods; at += 50) spurts.back().holds.push_back({at, 5});
    } else {
      for (int start = 0; start + 50 <= stop; start += 100) {
        spurts.push_back(Spurt{start, 50, {}});
        if (c.stalls && start < c.disturbed_periods) spurts.back().holds = {{20, 5}};
      }
    }
    JitterTimeline timeline;
    // Near-continuous: 0.2 s pauses after 1.2 s of talk, too short to end the
    // spurt; the last packet always falls in talk.
    timeline.pause_every(60, 10);
    if (!c.stalls) timeline.add_jitter({0, c.disturbed_periods, 6});
    return delay_at_end(timeline.play(spurts), spurts.back());
  }
};

TEST_P(JitterRecoveryTest, TheDelayIsBackToItsCalmDepthTenSecondsAfterTheDisturbance) {
  const RecoveryCase& c = GetParam();
  const RecoveryCase calm{c.name, c.continuous, 0, c.stalls};
  const int calm_delay = delay_when_stopping_at(calm, c.disturbed_periods + 500);
  ASSERT_GE(calm_delay, 2);
  EXPECT_GT(delay_when_stopping_at(c, c.disturbed_periods), calm_delay) << "the disturbance deepened the buffer";
  EXPECT_EQ(delay_when_stopping_at(c, c.disturbed_periods + 500), calm_delay);
}

INSTANTIATE_TEST_SUITE_P(Disturbances, JitterRecoveryTest,
                         ::testing::Values(RecoveryCase{"spurts_after_30_s_of_jitter", false, 1500, false},
                                           RecoveryCase{"spurts_after_30_s_of_stalls", false, 1500, true},
                                           RecoveryCase{"continuous_talk_after_20_s_of_jitter", true, 1000, false},
                                           RecoveryCase{"continuous_talk_after_20_s_of_stalls", true, 1000, true}),
                         test::CaseName());

// The listener mutes the output for 1.6 s of a talker's 3 s of talk and
// unmutes it: the talker is heard at once, as late as before, not from where
// the mute began.
TEST(JitterOutputMute, UnmutingPlaysWhatTheTalkerSaysNow) {
  const Spurt talk{0, 150, {}};
  JitterTimeline calm;
  const int calm_delay = delay_at_end(calm.play({talk}), talk);
  JitterTimeline muted;
  muted.mute_output(20, 100);
  const Played played = muted.play({talk});
  EXPECT_TRUE(played.audible[100]) << "heard in the first period after the mute";
  EXPECT_EQ(delay_at_end(played, talk), calm_delay);
}

// What a listener hears of a spurt whose packets do not all come in time.
struct GapCase {
  const char* name;
  Spurt spurt;
  int least_audible;  // periods that sound
  int most_audible;
};

void PrintTo(const GapCase& row, std::ostream* os) { *os << row.name; }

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
                             // A lost end of talk: the concealment stops after at most 10 frames,
                             // and its last one fades out in the period after it.
                             GapCase{"a_talker_that_stops_without_its_end_of_talk", Spurt{0, 30, {}, false}, 31, 41},
                             // The end of talk says the queue ran out because the talk did.
                             GapCase{"a_spurt_that_ends_with_its_end_of_talk", Spurt{0, 30, {}}, 30, 30}),
                         test::CaseName());

}  // namespace
}  // namespace qv
