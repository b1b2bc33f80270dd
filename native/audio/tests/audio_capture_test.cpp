// The capture side: levels, input gain and mute, the bounded capture queue,
// frames for the network thread and the copy for the microphone test.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "audio/audio_engine.h"
#include "audio/tests/audio_test_util.h"
#include "audio/tests/fake_audio_backend.h"

namespace qv {
namespace {

// The engine is never started in these tests: they call on_capture and mix_playback themselves, so
// each block is handled on the test's own thread.
std::unique_ptr<AudioEngine> make_engine() {
  return std::make_unique<AudioEngine>(std::make_unique<test::FakeAudioBackend>());
}

// One block and the level it must read, in dB relative to a full-scale RMS of 1.
struct LevelCase {
  const char* name;
  std::vector<float> block;
  float expected_db;
};

// GoogleTest finds PrintTo through the namespace of its argument, so a failing case is shown by
// name instead of as raw bytes.
void PrintTo(const LevelCase& row, std::ostream* os) { *os << row.name; }

class LevelTest : public ::testing::TestWithParam<LevelCase> {};

TEST_P(LevelTest, MeasuresTheBlock) {
  const LevelCase& c = GetParam();
  EXPECT_NEAR(AudioEngine::level_db(c.block.data(), c.block.size()), c.expected_db, 0.001);
  // The capture path reports the same level for the block it queues.
  auto engine = make_engine();
  engine->on_capture(c.block.data(), static_cast<uint32_t>(c.block.size()));
  // An empty block gives on_capture nothing to measure, so only the static function is checked for
  // it.
  if (!c.block.empty()) {
    EXPECT_NEAR(engine->input_level_db.load(), c.expected_db, 0.001);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, LevelTest,
    ::testing::Values(LevelCase{"silence", std::vector<float>(960, 0.0f), -96.0f}, LevelCase{"empty", {}, -96.0f},
                      LevelCase{"half_scale", std::vector<float>(960, 0.5f), -6.0206f},
                      LevelCase{"full_scale", std::vector<float>(960, -1.0f), 0.0f},
                      LevelCase{"below_the_floor_is_reported", std::vector<float>(960, 1e-6f), -120.0f},
                      LevelCase{"rms_under_the_floor_reads_minus_96", std::vector<float>(960, 9e-8f), -96.0f},
                      LevelCase{"rms_just_over_the_floor", std::vector<float>(960, 1.01e-7f), -139.9136f},
                      LevelCase{"alternating_signs", {0.5f, -0.5f, 0.5f, -0.5f}, -6.0206f}),
    test::CaseName());

TEST(Level, StartsAtTheFloorAndKeepsItsLastValue) {
  auto engine = make_engine();
  EXPECT_EQ(engine->input_level_db.load(), -96.0f);
  const std::vector<float> loud(960, 0.5f);
  engine->on_capture(loud.data(), 960);
  // Neither a null block nor an empty one may touch the level, so the -6.02 dB of the loud block
  // must survive both calls.
  engine->on_capture(nullptr, 960);
  engine->on_capture(loud.data(), 0);
  EXPECT_NEAR(engine->input_level_db.load(), -6.0206f, 0.001);
}

// A constant input sample, the settings it is captured under and the value the queue must hold for
// it.
struct GainCase {
  const char* name;
  float volume;
  bool muted;
  float input;
  float queued;
};

void PrintTo(const GainCase& row, std::ostream* os) { *os << row.name; }

class CaptureGainTest : public ::testing::TestWithParam<GainCase> {};

TEST_P(CaptureGainTest, QueuesTheScaledClampedSample) {
  const GainCase& c = GetParam();
  auto engine = make_engine();
  engine->input_volume = c.volume;
  engine->input_muted = c.muted;
  const std::vector<float> block(960, c.input);
  engine->on_capture(block.data(), 960);
  std::vector<float> frame;
  ASSERT_TRUE(engine->pop_capture_frame(frame));
  // Exact comparison works because these inputs, volumes and results are all exact in binary
  // floating point. Checking both ends of the frame shows the gain reached the whole block.
  EXPECT_EQ(frame[0], c.queued);
  EXPECT_EQ(frame[959], c.queued);
  // The meter follows the mute: it reads silence although the raw input is far above it.
  if (c.muted) {
    EXPECT_EQ(engine->input_level_db.load(), -96.0f);
  }
}

// The product is clamped, not the input: 0.75 * 2 = 1.5 is queued as 1. Mute wins over any volume,
// and NaN is queued as 0.
INSTANTIATE_TEST_SUITE_P(
    Samples, CaptureGainTest,
    ::testing::Values(GainCase{"unity", 1.0f, false, 0.25f, 0.25f},
                      GainCase{"double_clamps_high", 2.0f, false, 0.75f, 1.0f},
                      GainCase{"double_clamps_low", 2.0f, false, -0.75f, -1.0f},
                      GainCase{"half", 0.5f, false, 0.5f, 0.25f}, GainCase{"muted_is_silence", 1.0f, true, 0.75f, 0.0f},
                      GainCase{"muted_ignores_volume", 3.0f, true, -0.5f, 0.0f},
                      GainCase{"not_a_number_is_silence", 1.0f, false, std::numeric_limits<float>::quiet_NaN(), 0.0f}),
    test::CaseName());

// Numbered samples show which ones the queue kept.
std::vector<float> ramp(size_t count, size_t first = 0) {
  // Dividing by 100000 keeps the numbers used here within [-1, 1], so the clamp leaves them alone
  // and a sample's value still tells its position.
  std::vector<float> samples(count);
  for (size_t i = 0; i < count; ++i) samples[i] = static_cast<float>(first + i) / 100000.0f;
  return samples;
}

struct QueueCase {
  const char* name;
  std::vector<size_t> block_sizes;  // captured one after another, numbered throughout
  size_t kept;                      // newest samples left in the queue
};

void PrintTo(const QueueCase& row, std::ostream* os) { *os << row.name; }

class CaptureQueueTest : public ::testing::TestWithParam<QueueCase> {};

TEST_P(CaptureQueueTest, KeepsTheNewestSamples) {
  const QueueCase& c = GetParam();
  auto engine = make_engine();
  size_t total = 0;
  for (const size_t size : c.block_sizes) {
    // Numbering goes on from the previous block, so a sample's value is its place in the whole
    // capture.
    const std::vector<float> block = ramp(size, total);
    engine->on_capture(block.data(), static_cast<uint32_t>(size));
    total += size;
  }
  std::vector<float> frame;
  std::vector<float> popped;
  while (engine->pop_capture_frame(frame)) popped.insert(popped.end(), frame.begin(), frame.end());
  // Only whole frames can be popped, so the kept count is rounded down to a multiple of 960; 11520
  // gives 12 frames.
  EXPECT_EQ(popped.size(), c.kept / 960 * 960);
  ASSERT_FALSE(popped.empty());
  // The first sample popped carries the number of samples dropped before it: 12000 captured with
  // 11520 kept starts at 480, or 0.0048.
  EXPECT_FLOAT_EQ(popped.front(), static_cast<float>(total - c.kept) / 100000.0f);
}

// The same 12000 samples arrive in small blocks and in one, since the result must not depend on
// how they are cut. The last case follows an oversized block with a normal one: 40960 - 11520 =
// 29440 is the oldest number left.
INSTANTIATE_TEST_SUITE_P(Captures, CaptureQueueTest,
                         ::testing::Values(QueueCase{"under_the_cap", {960, 960, 960}, 2880},
                                           QueueCase{"12000_in_blocks", std::vector<size_t>(25, 480), 11520},
                                           QueueCase{"12000_in_one_block", {12000}, 11520},
                                           QueueCase{"one_block_twice_the_cap", {23040}, 11520},
                                           QueueCase{"after_a_huge_block", {40000, 960}, 11520}),
                         test::CaseName());

TEST(CaptureFrame, WithFewerThan960SamplesNothingIsTaken) {
  auto engine = make_engine();
  const std::vector<float> block = ramp(959);
  engine->on_capture(block.data(), 959);
  // A size and value no frame would have, so that any write by the failed call shows.
  std::vector<float> frame(3, 7.0f);
  EXPECT_FALSE(engine->pop_capture_frame(frame));
  EXPECT_EQ(frame, std::vector<float>(3, 7.0f));
  // The 959 samples are still there: one more completes the frame.
  const float one = 0.5f;
  // The added sample must come last, after the 959 already waiting, which is why frame[0] is still
  // the ramp's 0 and frame[959] is 0.5.
  engine->on_capture(&one, 1);
  ASSERT_TRUE(engine->pop_capture_frame(frame));
  ASSERT_EQ(frame.size(), 960u);
  EXPECT_EQ(frame[0], 0.0f);
  EXPECT_EQ(frame[959], 0.5f);
  EXPECT_FALSE(engine->pop_capture_frame(frame));
}

TEST(CaptureLoopback, FramesTakenDuringTheTestArePlayedLocally) {
  auto engine = make_engine();
  engine->loopback = true;
  // The ramp starts at 1000, so no sample is 0 and silence cannot pass for the copy.
  const std::vector<float> block = ramp(960, 1000);
  engine->on_capture(block.data(), 960);
  std::vector<float> frame;
  ASSERT_TRUE(engine->pop_capture_frame(frame));
  std::vector<float> out(960);
  engine->mix_playback(out.data(), 960);
  EXPECT_EQ(out, block);
  engine->mix_playback(out.data(), 960);
  EXPECT_EQ(test::rms(out.data(), out.size()), 0.0) << "the copy plays once";
}

TEST(CaptureLoopback, KeepsTheNewest11520Samples) {
  auto engine = make_engine();
  engine->loopback = true;
  std::vector<float> frame;
  // Thirteen frames make 12480 samples, one frame more than the loopback queue holds. Popping in
  // each round keeps the capture queue, which has the same limit, from dropping anything itself.
  for (size_t i = 0; i < 13; ++i) {
    const std::vector<float> block = ramp(960, i * 960);
    engine->on_capture(block.data(), 960);
    ASSERT_TRUE(engine->pop_capture_frame(frame));
  }
  // One frame longer than the limit, so the end of the queue is visible: samples 960 to 12479
  // play, then silence.
  std::vector<float> out(11520 + 960);
  engine->mix_playback(out.data(), static_cast<uint32_t>(out.size()));
  EXPECT_FLOAT_EQ(out[0], 960.0f / 100000.0f);
  EXPECT_FLOAT_EQ(out[11519], 12479.0f / 100000.0f);
  EXPECT_EQ(out[11520], 0.0f);
}

// Switching the test off stops both copying and playing but does not empty the queue.
TEST(CaptureLoopback, WhatIsLeftWaitsUntilTheTestIsBack) {
  auto engine = make_engine();
  engine->loopback = true;
  const std::vector<float> block(960, 0.25f);
  engine->on_capture(block.data(), 960);
  std::vector<float> frame;
  ASSERT_TRUE(engine->pop_capture_frame(frame));
  engine->loopback = false;
  std::vector<float> out(960);
  engine->mix_playback(out.data(), 960);
  EXPECT_EQ(out[0], 0.0f);
  engine->on_capture(block.data(), 960);
  ASSERT_TRUE(engine->pop_capture_frame(frame));  // no copy while off
  engine->loopback = true;
  engine->mix_playback(out.data(), 960);
  EXPECT_EQ(out[500], 0.25f);
  // Silence here shows that just one frame was waiting; a copy of the frame taken while off would
  // play now.
  engine->mix_playback(out.data(), 960);
  EXPECT_EQ(out[500], 0.0f);
}

// Whether a whole captured frame wakes the sender, by the state it finds.
struct WakeCase {
  const char* name;
  // 0 is voice activation, 1 push to talk and 2 continuous; other values act as 0.
  int32_t input_mode;
  bool ptt_pressed;
  bool muted;
  bool loopback;
  bool transmitting;  // the sender's last decision
  float amplitude;
  bool wakes;
};
void PrintTo(const WakeCase& row, std::ostream* os) { *os << row.name; }

class SenderWakeTest : public ::testing::TestWithParam<WakeCase> {};

TEST_P(SenderWakeTest, OnlyFramesThatCanChangeWhatIsSentWakeTheSender) {
  const WakeCase& c = GetParam();
  auto engine = make_engine();
  int wakes = 0;
  // The count is read as soon as on_capture returns, so the listener has to run within that call.
  engine->set_frame_listener([&wakes] { ++wakes; });
  engine->input_mode = c.input_mode;
  engine->ptt_pressed = c.ptt_pressed;
  engine->input_muted = c.muted;
  engine->loopback = c.loopback;
  engine->transmitting = c.transmitting;
  // Exactly one whole frame, so at most one wake is expected.
  const std::vector<float> block(960, c.amplitude);
  engine->on_capture(block.data(), 960);
  EXPECT_EQ(wakes, c.wakes ? 1 : 0);
  // A frame that did not wake the sender is still there for its next turn.
  std::vector<float> frame;
  EXPECT_TRUE(engine->pop_capture_frame(frame));
}

// -40 dB is the default threshold: 0.001 reads -60 dB, 0.5 reads -6 dB.
INSTANTIATE_TEST_SUITE_P(
    States, SenderWakeTest,
    ::testing::Values(WakeCase{"voice_activation_quiet", 0, false, false, false, false, 0.001f, false},
                      WakeCase{"voice_activation_loud", 0, false, false, false, false, 0.5f, true},
                      WakeCase{"voice_activation_quiet_while_sending_ends_the_talk", 0, false, false, false, true,
                               0.001f, true},
                      WakeCase{"unknown_mode_acts_as_voice_activation", 7, false, false, false, false, 0.001f, false},
                      WakeCase{"push_to_talk_released", 1, false, false, false, false, 0.5f, false},
                      WakeCase{"push_to_talk_pressed", 1, true, false, false, false, 0.001f, true},
                      WakeCase{"continuous", 2, false, false, false, false, 0.0f, true},
                      WakeCase{"muted_continuous", 2, false, true, false, false, 0.5f, false},
                      WakeCase{"microphone_test_takes_every_frame", 0, false, false, true, false, 0.0f, true}),
    test::CaseName());

}  // namespace
}  // namespace qv
