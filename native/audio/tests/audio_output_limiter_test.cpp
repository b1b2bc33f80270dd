// The limiter at the end of the playback mix: untouched below its ceiling,
// never at full scale above it, and untouched again once a loud stretch is
// over.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "audio/audio_constants.h"
#include "audio/output_limiter.h"
#include "audio/tests/audio_test_util.h"

namespace qv {
namespace {

// A second of a 220 Hz sine: its peak is its amplitude.
std::vector<float> sine_second(float amplitude) { return test::make_tone(220.0, amplitude, 48000); }

float loudest_of(const std::vector<float>& samples) {
  float most = 0.0f;
  for (float sample : samples) most = std::max(most, std::fabs(sample));
  return most;
}

struct LimiterCase {
  const char* name;
  float amplitude;
  bool untouched;
};
void PrintTo(const LimiterCase& row, std::ostream* os) { *os << row.name; }

class OutputLimiterLevelTest : public ::testing::TestWithParam<LimiterCase> {};

TEST_P(OutputLimiterLevelTest, PassesWhatIsBelowTheCeilingAndNeverReachesFullScale) {
  const LimiterCase& c = GetParam();
  const std::vector<float> in = sine_second(c.amplitude);
  std::vector<float> out = in;
  OutputLimiter limiter;
  limiter.apply(out.data(), out.size());
  if (c.untouched) {
    // Bit for bit, not merely close.
    EXPECT_EQ(out, in);
  } else {
    EXPECT_LE(loudest_of(out), kOutputCeiling);
    EXPECT_GT(loudest_of(out), 0.9f) << "turned down to the ceiling, not below it";
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, OutputLimiterLevelTest,
                         ::testing::Values(LimiterCase{"a_quiet_room", 0.05f, true},
                                           LimiterCase{"one_talker_at_minus_0_9_dbfs", 0.902f, true},
                                           LimiterCase{"just_under_the_ceiling", 0.965f, true},
                                           LimiterCase{"two_loud_talkers", 1.8f, false},
                                           LimiterCase{"five_loud_talkers", 4.5f, false}),
                         test::CaseName());

TEST(OutputLimiter, AfterALoudStretchTheOutputIsUntouchedAgainWithinASecond) {
  OutputLimiter limiter;
  std::vector<float> loud = sine_second(4.5f);
  limiter.apply(loud.data(), loud.size());
  const std::vector<float> quiet = test::make_tone(220.0, 0.3f, 2 * 48000);
  std::vector<float> out = quiet;
  limiter.apply(out.data(), out.size());
  EXPECT_LT(std::fabs(out[100]), std::fabs(quiet[100])) << "still recovering at first";
  const auto second = static_cast<std::ptrdiff_t>(48000);
  EXPECT_TRUE(std::equal(out.begin() + second, out.end(), quiet.begin() + second))
      << "from the second second on, bit for bit what came in";
}

}  // namespace
}  // namespace qv
