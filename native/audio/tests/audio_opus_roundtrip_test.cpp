// A tone through the whole voice path: captured, decided, encoded, received
// as a talker's packets, decoded, buffered and mixed.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/audio_engine.h"
#include "audio/tests/audio_test_util.h"
#include "audio/tests/fake_audio_backend.h"
#include "tests/support/manual_clock.h"

namespace qv {
namespace {

// Feeds a sine through one engine in both directions, so that what it encodes comes back to it as
// talker 9. Each 960-sample block is captured, popped, checked for transmission, encoded, passed
// to on_voice and mixed before the next one starts, and the mixed periods are collected in order.
// The result is then judged twice: by shape, at the best delay, and by level.
struct RoundTripCase {
  const char* name;
  double hz;
  float amplitude;
};

void PrintTo(const RoundTripCase& row, std::ostream* os) { *os << row.name; }

class OpusRoundTripTest : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(OpusRoundTripTest, TheMixedOutputFollowsTheCapturedTone) {
  const RoundTripCase& c = GetParam();
  test::ScopedManualClock clock;
  AudioEngine engine(std::make_unique<test::FakeAudioBackend>());
  engine.input_mode = 2;
  const size_t frames = 60;
  const std::vector<float> input = test::make_tone(c.hz, c.amplitude, frames * 960);
  std::vector<float> output;
  std::vector<float> frame;
  std::vector<uint8_t> packet(1024);
  std::vector<float> period(960);
  uint16_t sequence = 0;
  for (size_t i = 0; i < frames; ++i) {
    engine.on_capture(input.data() + i * 960, 960);
    ASSERT_TRUE(engine.pop_capture_frame(frame));
    ASSERT_TRUE(engine.should_transmit(frame));
    const int bytes = engine.encode_frame(frame, packet.data(), 1024);
    ASSERT_GT(bytes, 0);
    engine.on_voice(9, sequence++, packet.data(), static_cast<size_t>(bytes));
    engine.mix_playback(period.data(), 960);
    output.insert(output.end(), period.begin(), period.end());
    // 960 samples at 48 kHz last 20 ms, so the clock keeps pace with the audio.
    clock.advance(20);
  }
  // Compare a stretch of the steady tone against the output at every delay
  // up to the jitter buffer plus the codec's look-ahead.
  const std::vector<float> reference(input.begin() + 10 * 960, input.begin() + 14 * 960);
  // Starts at the same frame 10 as the reference, so the lag found is the delay of the whole path,
  // searched up to 3,840 samples or 80 ms.
  const std::vector<float> later(output.begin() + 10 * 960, output.end());
  size_t lag = 0;
  const double correlation = test::best_correlation(reference, later, 4 * 960, &lag);
  EXPECT_GT(correlation, 0.95) << "best delay " << lag;
  const double amplitude = static_cast<double>(c.amplitude);
  // A sine's RMS is its amplitude over the square root of 2: 0.5 gives about 0.354, accepted
  // within 0.05.
  EXPECT_NEAR(test::rms(output.data() + 20 * 960, 960), amplitude / std::sqrt(2.0), 0.1 * amplitude);
}

INSTANTIATE_TEST_SUITE_P(Tones, OpusRoundTripTest,
                         ::testing::Values(RoundTripCase{"a_440_hz", 440.0, 0.5f},
                                           RoundTripCase{"a_1_khz_quiet", 1000.0, 0.05f},
                                           RoundTripCase{"a_3_khz", 3000.0, 0.3f}),
                         test::CaseName());

}  // namespace
}  // namespace qv
