// The jitter buffer of one talker: concealment, late packets, trimming, the
// fades of the mixer and how its depth adapts.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "audio/tests/audio_test_util.h"
#include "audio/voice_stream.h"

namespace qv {
namespace {

// Checks one talker's stream from packet to mixed output, with time passed in as plain
// milliseconds. Packets go through receive(): decode() stages decoded and concealed samples,
// hand_over() moves them to the samples queue, and mix_into() adds one period from that queue to
// the output. Tests of packets and sequence numbers use real Opus data and count samples, while
// most mixer tests push constant values and set the public fields directly, so that each output
// sample can be worked out. Each test has its own stream, and a stream's calls must come in the
// order of its packets and periods.
std::unique_ptr<VoiceStream> new_stream() {
  auto stream = VoiceStream::create(StreamSettings{});
  EXPECT_NE(stream, nullptr);
  return stream;
}

// One packet as the engine hands it on: decoded, then handed to the mixer.
void receive(VoiceStream& stream, uint16_t sequence, const uint8_t* data, size_t length, int64_t now) {
  // The result of decode() tells whether samples were staged, not whether the packet was good: an
  // undecodable packet after a gap still brings concealed frames, and these must be queued.
  if (stream.decode(sequence, data, length, now)) stream.hand_over();
}

// One packet of a sequence: an audio packet or the end of talk, with its number.
struct Step {
  // An end of talk uses up a number of its own, the one after the spurt's last audio packet.
  uint16_t sequence;
  bool end_of_talk = false;
};
constexpr Step end_of_talk(uint16_t sequence) { return Step{sequence, true}; }

struct SequenceCase {
  const char* name;
  std::vector<Step> steps;
  // Decoded and concealed frames together, in units of kFrameSamples.
  size_t queued_frames;
  uint16_t last_sequence;
};

void PrintTo(const SequenceCase& row, std::ostream* os) { *os << row.name; }

class StreamSequenceTest : public ::testing::TestWithParam<SequenceCase> {};

// Nothing is mixed here, so the queue's size is the sum of what each step added.
TEST_P(StreamSequenceTest, QueuesDecodedAndConcealedFrames) {
  const SequenceCase& c = GetParam();
  test::PacketMaker maker;
  auto stream = new_stream();
  for (const Step& step : c.steps) {
    if (step.end_of_talk) {
      // Null data with length zero is how an end of talk is passed in.
      receive(*stream, step.sequence, nullptr, 0, 0);
    } else {
      const std::vector<uint8_t> packet = maker.packet();
      receive(*stream, step.sequence, packet.data(), packet.size(), 0);
    }
  }
  EXPECT_EQ(stream->samples.size(), c.queued_frames * kFrameSamples);
  EXPECT_EQ(stream->last_sequence, c.last_sequence);
}

// A step from 10 to 13 misses two numbers: 1 + 2 concealed + 1 = 4 frames. Concealment stops at 10
// frames, so 10 to 40 gives 12. Distances up to 200 count as a gap or a late packet, 201 and more
// as a new start that conceals nothing. They are taken modulo 65536: 65535 to 1 is a step of 2
// with one number missing, and 65534 after 2 is 4 behind, so late. After an end of talk a jump
// ahead conceals nothing.
INSTANTIATE_TEST_SUITE_P(
    Sequences, StreamSequenceTest,
    ::testing::Values(SequenceCase{"first_packet_conceals_nothing", {{500}}, 1, 500},
                      SequenceCase{"next_in_order", {{10}, {11}}, 2, 11},
                      SequenceCase{"gap_of_3_conceals_2", {{10}, {13}}, 4, 13},
                      SequenceCase{"gap_of_30_conceals_10", {{10}, {40}}, 12, 40},
                      SequenceCase{"gap_of_12_conceals_at_most_10", {{10}, {22}}, 12, 22},
                      SequenceCase{"gap_of_200_is_concealed", {{10}, {210}}, 12, 210},
                      SequenceCase{"gap_of_201_is_a_new_start", {{10}, {211}}, 2, 211},
                      SequenceCase{"gap_of_240_is_a_new_start", {{10}, {250}}, 2, 250},
                      SequenceCase{"wrap_65535_to_1_conceals_1", {{65535}, {1}}, 3, 1},
                      SequenceCase{"repeat_is_dropped", {{10}, {10}}, 1, 10},
                      SequenceCase{"late_packet_is_dropped", {{10}, {12}, {11}}, 3, 12},
                      SequenceCase{"late_packet_does_not_make_a_gap", {{10}, {12}, {11}, {13}}, 4, 13},
                      SequenceCase{"late_by_200_is_dropped", {{210}, {10}}, 1, 210},
                      SequenceCase{"late_across_the_wrap_is_dropped", {{2}, {65534}}, 1, 2},
                      SequenceCase{"back_by_201_is_a_new_start", {{211}, {10}}, 2, 10},
                      SequenceCase{"after_end_of_talk_no_concealment", {{10}, end_of_talk(11), {40}}, 2, 40},
                      SequenceCase{"next_spurt_after_end_of_talk_plays", {{10}, end_of_talk(11), {12}}, 2, 12},
                      SequenceCase{"straggler_after_end_of_talk_is_dropped", {{9}, end_of_talk(11), {10}}, 1, 11},
                      SequenceCase{"late_end_of_talk_is_dropped", {{10}, {12}, end_of_talk(11), {13}}, 4, 13},
                      SequenceCase{"end_of_talk_first_then_its_spurt_is_stale", {end_of_talk(20), {19}}, 0, 20},
                      SequenceCase{
                          "far_behind_end_of_talk_is_a_new_start", {{10}, end_of_talk(11), {65000}}, 2, 65000}),
    test::CaseName());

// Builds a queue of a given length from packets of 960, 480 and 120 samples.
void fill_with_packets(VoiceStream& stream, test::PacketMaker& maker, uint16_t& sequence,
                       const std::vector<int>& frame_sizes) {
  for (const int size : frame_sizes) {
    const std::vector<uint8_t> packet = maker.packet(size);
    // The numbers run on without a gap, also across calls because sequence is a reference, so no
    // concealed frames enter the count.
    receive(stream, sequence++, packet.data(), packet.size(), 0);
  }
}

TEST(StreamTrim, AQueueAt14400IsKept) {
  test::PacketMaker maker;
  auto stream = new_stream();
  uint16_t sequence = 1;
  // 15 * 960 = 14400 samples, or 300 ms: a queue of exactly this length is not cut.
  fill_with_packets(*stream, maker, sequence, std::vector<int>(15, 960));
  EXPECT_EQ(stream->samples.size(), 14400u);
}

TEST(StreamTrim, AQueueOf15000IsCutBackToItsDepth) {
  test::PacketMaker maker;
  auto stream = new_stream();
  uint16_t sequence = 1;
  std::vector<int> sizes(14, 960);
  sizes.push_back(480);
  sizes.push_back(120);
  fill_with_packets(*stream, maker, sequence, sizes);
  // Still below the limit, so the cut checked next is the work of the one packet that follows.
  ASSERT_EQ(stream->samples.size(), 14040u);
  fill_with_packets(*stream, maker, sequence, {960});
  // The cut goes in whole frames and leaves at least the depth: 15000 - 2880 = 12120 samples are
  // too many, which holds 12 whole frames, or 11520, and 3480 stay.
  EXPECT_EQ(stream->samples.size(), 3480u);  // 11520 dropped
}

TEST(StreamTrim, TheCutKeepsTheNewestSamples) {
  auto stream = new_stream();
  // Queue numbered samples directly, then let a packet trigger the trim.
  std::vector<float> numbered(14400);
  // Each value is its own index, which a float holds exactly at this size, so the sample at the
  // front tells how many were dropped.
  for (size_t i = 0; i < numbered.size(); ++i) numbered[i] = static_cast<float>(i);
  // Pushing directly skips the trim and leaves the sequence unset. The packet below is therefore a
  // first packet, conceals nothing and brings the queue to 14400 + 960 = 15360.
  stream->samples.push(numbered.data(), numbered.size());
  test::PacketMaker maker;
  const std::vector<uint8_t> packet = maker.packet();
  receive(*stream, 1, packet.data(), packet.size(), 0);
  ASSERT_EQ(stream->samples.size(), 15360u - 12480u);
  // 15360 - 2880 = 12480 is exactly 13 frames, so the queue is left at its depth and starts with
  // sample 12480: the oldest went.
  EXPECT_EQ(stream->samples.at(0), 12480.0f);
}

struct BoundCase {
  const char* name;
  uint16_t sequence_step;        // 11: every packet follows a gap of 10 lost
  std::vector<uint8_t> payload;  // empty: a good packet of 960 samples
  int frame_size;                // for a good packet
};

void PrintTo(const BoundCase& row, std::ostream* os) { *os << row.name; }

class StreamBoundTest : public ::testing::TestWithParam<BoundCase> {};

// Any remote talker can send such packets: whatever they hold, the queue
// stays within the trim threshold after every one of them.
TEST_P(StreamBoundTest, QueueStaysBounded) {
  const BoundCase& c = GetParam();
  test::PacketMaker maker;
  auto stream = new_stream();
  uint16_t sequence = 100;
  size_t largest = 0;
  for (int i = 0; i < 200; ++i) {
    const std::vector<uint8_t> payload = c.payload.empty() ? maker.packet(c.frame_size) : c.payload;
    receive(*stream, sequence, payload.data(), payload.size(), 0);
    sequence = static_cast<uint16_t>(sequence + c.sequence_step);
    largest = std::max(largest, stream->samples.size());
    ASSERT_LE(stream->samples.size(), kStreamTrimThreshold) << "after packet " << i;
  }
  // Without this a stream that dropped every packet would pass, since an empty queue is within the
  // bound as well.
  EXPECT_GT(largest, 10 * kFrameSamples) << "the packets should have queued concealed audio";
}

// A step of 11 adds 10 concealed frames and one decoded, 10560 samples a packet, so the third good
// packet already forces a cut: 960 + 2 * 10560 = 22080. Without gaps the queue climbs by 960 to
// 14400, and the 16th packet cuts it.
INSTANTIATE_TEST_SUITE_P(Packets, StreamBoundTest,
                         ::testing::Values(BoundCase{"gaps_with_good_packets", 11, {}, 960},
                                           BoundCase{"gaps_with_undecodable_packets", 11, {0x03}, 0},
                                           BoundCase{"gaps_with_60ms_packets", 11, {}, 2880},
                                           BoundCase{"gaps_of_5_with_garbage", 6, {0xff, 0xff, 0xff, 0xff}, 0},
                                           BoundCase{"no_gaps_good_packets", 1, {}, 960}),
                         test::CaseName());

TEST(StreamDecode, UndecodablePacketsAddNothingButMoveTheSequence) {
  auto stream = new_stream();
  const uint8_t invalid[] = {0x03};
  receive(*stream, 7, invalid, sizeof invalid, 0);
  EXPECT_EQ(stream->samples.size(), 0u);
  EXPECT_TRUE(stream->have_sequence);
  // The number counts as received although nothing was queued, so packet 8 would follow in order
  // and not after a gap.
  EXPECT_EQ(stream->last_sequence, 7);
}

TEST(StreamDecode, EndOfTalkRefreshesThePacketTimeAndKeepsItsNumber) {
  auto stream = new_stream();
  receive(*stream, 41, nullptr, 0, 1234);
  EXPECT_EQ(stream->last_packet_ms, 1234);
  EXPECT_TRUE(stream->have_sequence);
  EXPECT_EQ(stream->last_sequence, 41);
  // With the talk over, an empty queue is the expected end of the spurt and not a loss to be
  // concealed.
  EXPECT_FALSE(stream->concealing);
  EXPECT_TRUE(stream->talk_ended);
}

TEST(StreamDecode, NothingReachesTheQueueBeforeTheHandOver) {
  test::PacketMaker maker;
  auto stream = new_stream();
  const std::vector<uint8_t> first = maker.packet();
  receive(*stream, 1, first.data(), first.size(), 0);
  const std::vector<uint8_t> after_gap = maker.packet();
  // From 1 to 4 two numbers are missing: two concealed frames and one decoded wait beside the
  // queue, which grows from one frame to four at the hand-over.
  ASSERT_TRUE(stream->decode(4, after_gap.data(), after_gap.size(), 20));
  EXPECT_EQ(stream->samples.size(), kFrameSamples) << "decoding and concealing stage their samples aside";
  // The arrival time is set by decode() already, without waiting for hand_over().
  EXPECT_EQ(stream->last_packet_ms, 20);
  stream->hand_over();
  EXPECT_EQ(stream->samples.size(), 4 * kFrameSamples);
  // A packet that brings no samples leaves nothing to hand over.
  const uint8_t undecodable[] = {0x03};
  EXPECT_FALSE(stream->decode(5, undecodable, sizeof undecodable, 40));
  // The undecodable packet has used up number 5, so a good packet with the same number is refused.
  EXPECT_FALSE(stream->decode(5, after_gap.data(), after_gap.size(), 40)) << "a repeat";
  EXPECT_FALSE(stream->decode(6, nullptr, 0, 60)) << "an end of talk";
}

// ---- Mixing one stream ----

std::unique_ptr<VoiceStream> stream_with(size_t count, float value) {
  auto stream = new_stream();
  const std::vector<float> samples(count, value);
  // Bypasses decoding: such a stream has no sequence and no packet time unless the test sets them.
  stream->samples.push(samples.data(), samples.size());
  return stream;
}

TEST(StreamMix, StaysSilentUntilItHoldsItsDepth) {
  // One sample short of the initial depth of three frames, 3 * 960 = 2880.
  auto stream = stream_with(2879, 0.5f);
  stream->have_sequence = true;
  std::vector<float> out(kFrameSamples, 0.0f);
  stream->mix_into(out.data(), out.size(), 0);
  EXPECT_EQ(test::rms(out.data(), out.size()), 0.0);
  EXPECT_FALSE(stream->playing);
  // Waiting takes nothing from the queue, so the start of the spurt is not lost.
  EXPECT_EQ(stream->samples.size(), 2879u);
}

TEST(StreamMix, StartsWithAFadeInOverTheFirst120Samples) {
  auto stream = stream_with(2880, 0.5f);
  std::vector<float> out(kFrameSamples, 0.0f);
  stream->mix_into(out.data(), out.size(), 0);
  EXPECT_TRUE(stream->playing);
  EXPECT_FALSE(stream->fade_in);
  EXPECT_EQ(out[0], 0.0f);
  // The weight of sample i is i / 120, so sample 60 has half of 0.5, and from sample 120 on the
  // value is full.
  EXPECT_FLOAT_EQ(out[60], 0.25f);
  EXPECT_FLOAT_EQ(out[119], 0.5f * 119.0f / 120.0f);
  EXPECT_FLOAT_EQ(out[120], 0.5f);
  EXPECT_FLOAT_EQ(out[959], 0.5f);
  EXPECT_EQ(stream->samples.size(), 2880u - kFrameSamples);
  // The next period goes on without a fade.
  std::fill(out.begin(), out.end(), 0.0f);
  // Cleared first because mix_into() adds to what the buffer holds.
  stream->mix_into(out.data(), out.size(), 0);
  EXPECT_FLOAT_EQ(out[0], 0.5f);
}

TEST(StreamMix, RunningDryFadesOutOverTheLast120Samples) {
  auto stream = stream_with(500, 0.5f);
  // Set as if already playing; 500 samples are below the depth and would not start the stream.
  stream->playing = true;
  stream->fade_in = false;
  std::vector<float> out(kFrameSamples, 0.0f);
  stream->mix_into(out.data(), out.size(), 0);
  EXPECT_FLOAT_EQ(out[379], 0.5f);
  EXPECT_FLOAT_EQ(out[380], 0.5f);  // weight 120/120
  // The fade covers the last 120 samples queued, 380 to 499, with weight (500 - i) / 120: here 60
  // / 120, at 499 just 1 / 120.
  EXPECT_FLOAT_EQ(out[440], 0.25f);
  EXPECT_FLOAT_EQ(out[499], 0.5f / 120.0f);
  EXPECT_EQ(out[500], 0.0f);
  EXPECT_FALSE(stream->playing);
  // The next start must fade in again, and playing is off, so the stream first has to fill up to
  // its depth.
  EXPECT_TRUE(stream->fade_in);
  EXPECT_TRUE(stream->samples.empty());
}

// The talker talks, the queue held just the last period, and the next one
// could not be concealed (the decoder was busy with the late packet): what
// played last fades out instead of stopping dead.
TEST(StreamMix, APeriodThatCannotBeConcealedFadesOutFromWhereTheLastOneStopped) {
  auto stream = stream_with(kFrameSamples, 0.5f);
  // Marks a talker who has been heard and has not ended the talk, so a queue that holds exactly
  // one period is played to its end without a fade.
  stream->have_sequence = true;
  stream->playing = true;
  stream->fade_in = false;
  stream->gain = 0.8f;
  std::vector<float> out(2 * kFrameSamples, 0.0f);
  stream->mix_into(out.data(), kFrameSamples, 0);
  ASSERT_FLOAT_EQ(out[kFrameSamples - 1], 0.4f) << "the talker goes on: no fade yet";
  // Both periods lie in one buffer, so the loop below also measures the step across their border.
  stream->mix_into(out.data() + kFrameSamples, kFrameSamples, 20);
  float largest_step = 0.0f;
  for (size_t i = 1; i < out.size(); ++i) largest_step = std::max(largest_step, std::fabs(out[i] - out[i - 1]));
  // From 0.5 * 0.8 = 0.4 down to zero over kFadeSamples, each step is 0.4 / 120, about 0.0033;
  // stopping dead would show a step of 0.4. The 1e-6 allows for float rounding.
  EXPECT_LE(largest_step, 0.4f / static_cast<float>(kFadeSamples) + 1e-6f);
  EXPECT_EQ(out[kFrameSamples + kFadeSamples], 0.0f);
  EXPECT_FALSE(stream->playing);
}

TEST(StreamMix, GainScalesTheStream) {
  auto stream = stream_with(5000, 0.5f);
  stream->gain = 0.5f;
  stream->playing = true;
  stream->fade_in = false;
  std::vector<float> out(kFrameSamples, 0.1f);
  stream->mix_into(out.data(), out.size(), 0);
  // 0.1 + 0.5 * 0.5 = 0.35. Sample 500 lies clear of any fade, as the queue holds far more than
  // one period.
  EXPECT_FLOAT_EQ(out[500], 0.35f);  // added to what was there
}

TEST(StreamMix, MutedStreamDrainsSilently) {
  auto stream = stream_with(5000, 0.5f);
  stream->muted = true;
  std::vector<float> out(kFrameSamples, 0.0f);
  stream->mix_into(out.data(), out.size(), 0);
  EXPECT_EQ(test::rms(out.data(), out.size()), 0.0);
  // A muted stream uses up its queue at the playing rate, so audio does not pile up while it is
  // muted.
  EXPECT_EQ(stream->samples.size(), 5000u - kFrameSamples);
  EXPECT_FALSE(stream->playing);
}

// ---- A talk spurt shorter than the depth ----

TEST(StreamSpurt, AShortSpurtPlaysOnceItsEndOfTalkArrives) {
  test::PacketMaker maker;
  auto stream = new_stream();
  const std::vector<uint8_t> packet = maker.packet();
  receive(*stream, 1, packet.data(), packet.size(), 0);
  std::vector<float> out(kFrameSamples, 0.0f);
  stream->mix_into(out.data(), out.size(), 0);
  EXPECT_FALSE(stream->playing) << "one frame is below the depth while the talker goes on";

  // One frame is a third of the depth; the end of talk lifts the wait because no more packets will
  // fill the queue.
  receive(*stream, 2, nullptr, 0, 0);
  stream->mix_into(out.data(), out.size(), 0);
  EXPECT_GT(test::rms(out.data(), out.size()), 0.01);
  EXPECT_TRUE(stream->samples.empty()) << "the whole spurt played";
}

// ---- Depth ----

struct DepthCase {
  const char* name;
  // Each period of a case is mixed at this same distance from the packets, which all arrive at one
  // moment.
  int64_t since_last_packet_ms;
  bool end_of_talk_arrived;
  uint64_t depth_before;
  uint64_t depth_after;
};

void PrintTo(const DepthCase& row, std::ostream* os) { *os << row.name; }

class StreamDepthTest : public ::testing::TestWithParam<DepthCase> {};

TEST_P(StreamDepthTest, RunningDryAdaptsTheDepth) {
  const DepthCase& c = GetParam();
  test::PacketMaker maker;
  auto stream = new_stream();
  const int64_t packet_time = 5000;
  stream->depth_frames = c.depth_before;
  stream->calm_since_ms = packet_time;  // the depth was reached just now
  uint16_t sequence = 1;
  // Exactly the depth in frames, so playback starts with the first period and nothing is left over
  // at the end.
  for (uint64_t i = 0; i < c.depth_before; ++i) {
    const std::vector<uint8_t> packet = maker.packet();
    receive(*stream, sequence++, packet.data(), packet.size(), packet_time);
  }
  if (c.end_of_talk_arrived) receive(*stream, sequence, nullptr, 0, packet_time);
  std::vector<float> out(kFrameSamples);
  // While the talker goes on, the last frame alone is not yet dry (the next
  // period could be concealed): the period after it finds the queue empty.
  const uint64_t periods = c.end_of_talk_arrived ? c.depth_before : c.depth_before + 1;
  for (uint64_t i = 0; i < periods; ++i) {
    stream->mix_into(out.data(), out.size(), packet_time + c.since_last_packet_ms);
  }
  EXPECT_FALSE(stream->playing);
  EXPECT_EQ(stream->depth_frames, c.depth_after);
}

// Running dry less than 120 ms after the last packet adds one frame to the depth: 119 ms grows it
// from 3 to 4, 120 ms leaves it. It does not pass 10 frames, and after an end of talk it stays as
// it was, however recent the last packet.
INSTANTIATE_TEST_SUITE_P(Underruns, StreamDepthTest,
                         ::testing::Values(DepthCase{"dry_soon_after_a_packet_grows", 100, false, 3, 4},
                                           DepthCase{"dry_at_119_ms_grows", 119, false, 3, 4},
                                           DepthCase{"dry_at_120_ms_keeps", 120, false, 3, 3},
                                           DepthCase{"growth_stops_at_10", 0, false, 10, 10},
                                           DepthCase{"dry_after_end_of_talk_keeps", 0, true, 3, 3},
                                           DepthCase{"dry_after_end_of_talk_keeps_at_5", 40, true, 5, 5}),
                         test::CaseName());

// Depth given back while the talker talks leaves the queue only as a quiet
// frame (with the fade after it), and only when a frame to spare stays.
struct ShedCase {
  const char* name;
  size_t quiet;   // samples of near-silence at the front
  size_t queued;  // samples in all, the rest loud
  size_t left;    // after one period
};
void PrintTo(const ShedCase& row, std::ostream* os) { *os << row.name; }

class StreamShedTest : public ::testing::TestWithParam<ShedCase> {};

TEST_P(StreamShedTest, OnlyAQuietFrameIsShed) {
  const ShedCase& c = GetParam();
  auto stream = new_stream();
  std::vector<float> samples(c.queued, 0.5f);
  std::fill_n(samples.begin(), c.quiet, 0.001f);
  stream->samples.push(samples.data(), samples.size());
  stream->playing = true;
  stream->fade_in = false;
  stream->depth_frames = 3;
  // Asks for one frame to be given back, without going through a calm stretch first.
  stream->frames_to_shed = 1;
  stream->calm_since_ms = 1000;  // no calm yet: nothing more to give back
  std::vector<float> out(kFrameSamples, 0.0f);
  stream->mix_into(out.data(), out.size(), 1000);
  EXPECT_EQ(stream->samples.size(), c.left);
  // A period takes 960 samples in any case. If nothing more is gone the request must still stand
  // for a later period; if a second frame went, it is settled.
  EXPECT_EQ(stream->frames_to_shed, c.left == c.queued - kFrameSamples ? 1u : 0u);
}

// A frame can go if it and the 120 samples of the fade after it are quiet, 1080 in all: 3840 - 960
// shed - 960 played = 1920. With 960 quiet samples the fade would fall on loud ones, so 2880 stay.
// From 2879 samples, shedding a frame would leave 1919, less than the depth of 2880.
INSTANTIATE_TEST_SUITE_P(Queues, StreamShedTest,
                         ::testing::Values(ShedCase{"a_quiet_frame_and_fade_go", 1080, 3840, 1920},
                                           ShedCase{"a_loud_front_stays", 0, 3840, 2880},
                                           ShedCase{"a_quiet_frame_before_a_loud_fade_stays", 960, 3840, 2880},
                                           ShedCase{"a_queue_without_a_frame_to_spare_stays", 1080, 2879, 1919}),
                         test::CaseName());

// On a perfect network every spurt ends with its end of talk, so the depth
// and with it the latency stays where it started.
TEST(StreamDepth, PerfectSpurtsKeepTheInitialDepth) {
  test::PacketMaker maker;
  auto stream = new_stream();
  int64_t now = 0;
  uint16_t sequence = 0;
  std::vector<float> out(kFrameSamples);
  for (int spurt = 0; spurt < 20; ++spurt) {
    for (int frame = 0; frame < 10; ++frame) {
      const std::vector<uint8_t> packet = maker.packet();
      receive(*stream, sequence++, packet.data(), packet.size(), now);
      stream->mix_into(out.data(), out.size(), now);
      now += 20;
    }
    receive(*stream, sequence++, nullptr, 0, now);
    // Playback starts with the third packet, so two frames are still queued when the talk ends.
    // Five periods play them and then run dry, which after an end of talk must not count as an
    // underrun.
    for (int frame = 0; frame < 5; ++frame) {
      stream->mix_into(out.data(), out.size(), now);
      now += 20;
    }
    now += 1000;
  }
  // Had a spurt's end been taken for jitter, the depth would have grown by a frame at a time over
  // the 20 spurts.
  EXPECT_EQ(stream->depth_frames, kInitialDepthFrames);
}

}  // namespace
}  // namespace qv
