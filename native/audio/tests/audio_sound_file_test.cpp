// Sound files as the mixer gets them: mono, 48 kHz, scaled, clamped and cut
// at the 10 s limit in whole chunks. The files are written by the test.

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <fstream>
#include <vector>

#include "audio/audio_constants.h"
#include "audio/sound_file.h"
#include "audio/tests/audio_test_util.h"
#include "tests/support/temp_dir.h"

namespace qv {
namespace {

// Zero crossings per second of a signal at 48 kHz: twice its frequency.
double crossings_per_second(const std::vector<float>& samples, size_t from, size_t to) {
  // Only a change of sign between neighbours counts, and 0.0 ranks with the positive values, so a
  // sample landing exactly on zero is not counted twice. A 1000 Hz tone over samples 4800 to 91200
  // lasts 1.8 s and crosses about 3600 times: 3600 * 48000 / 86400 = 2000. The caller must keep
  // from below to, and to within the vector.
  size_t crossings = 0;
  for (size_t i = from + 1; i < to; ++i) {
    if ((samples[i - 1] < 0.0f) != (samples[i] < 0.0f)) ++crossings;
  }
  return static_cast<double>(crossings) * 48000.0 / static_cast<double>(to - from);
}

// gtest builds a new fixture object for each test, so every parameter row has its own dir_ and
// rows can share a file name such as a.wav.
class SoundFileTest : public ::testing::Test {
 protected:
  std::string path(const char* name) const { return (dir_ / name).string(); }
  test::TempDir dir_;
};

struct FormatCase {
  const char* name;
  const char* file;
  int format;
  int rate;
  double tolerance;  // per sample, against the tone as written
};

// gtest finds this by argument-dependent lookup and prints the row's name in failure messages
// instead of its raw bytes.
void PrintTo(const FormatCase& row, std::ostream* os) { *os << row.name; }

class SoundFormatTest : public SoundFileTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(SoundFormatTest, DecodesAToneAt48kHz) {
  const FormatCase& c = GetParam();
  const std::string file = path(c.file);
  const size_t seconds = 2;
  // The length follows the file's own rate, so each row holds two seconds: 44100 samples at 22050
  // Hz must still decode to 96000.
  test::write_sound_file(file, c.format, c.rate, 1,
                         test::make_tone(1000.0, 0.5f, seconds * static_cast<size_t>(c.rate), 0, c.rate));
  const std::vector<float> decoded = decode_sound_file(file, 1.0f);
  // Resampling keeps the duration; the MP3 decoder trims the encoder's padding.
  ASSERT_EQ(decoded.size(), 96000u);
  // The checks leave out the first and last 4800 samples (0.1 s), so effects at the ends of the
  // tone do not count against a codec or the resampler.
  EXPECT_NEAR(crossings_per_second(decoded, 4800, 91200), 2000.0, 5.0);
  // A sine's RMS is its peak over the square root of 2, here about 0.354, so a wrong gain shows
  // even in rows without a per-sample check.
  EXPECT_NEAR(test::rms(decoded.data() + 4800, 86400), 0.5 / std::sqrt(2.0), 0.02);
  // Zero turns off the per-sample comparison. The MP3 rows use it because the codec is lossy,
  // leaving length, pitch and level to judge them.
  if (c.tolerance > 0.0) {
    const std::vector<float> expected = test::make_tone(1000.0, 0.5f, decoded.size());
    for (size_t i = 4800; i < 91200; ++i) ASSERT_NEAR(decoded[i], expected[i], c.tolerance) << i;
  }
}

// A 16-bit step is 1/32768, about 0.00003, so 1e-4 allows roughly three steps. Resampled rows get
// a far wider tolerance.
INSTANTIATE_TEST_SUITE_P(
    Formats, SoundFormatTest,
    ::testing::Values(FormatCase{"wav_float_48k", "a.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 1e-7},
                      FormatCase{"wav_pcm16_48k", "a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 1e-4},
                      FormatCase{"wav_pcm16_44k1", "a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 0.01},
                      FormatCase{"flac_48k", "a.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 48000, 1e-4},
                      FormatCase{"flac_22k05", "a.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 22050, 0.02},
                      FormatCase{"mp3_48k", "a.mp3", test::kMp3Format, 48000, 0.0},
                      FormatCase{"mp3_44k1", "a.mp3", test::kMp3Format, 44100, 0.0}),
    test::CaseName());

// The 2000 interleaved values make 1000 frames, each averaging (0.2 + 0.6) / 2 = 0.4. A sum would
// give 0.8, and taking one channel 0.2 or 0.6.
TEST_F(SoundFileTest, ChannelsAreAveraged) {
  const std::string file = path("stereo.wav");
  std::vector<float> interleaved;
  for (int i = 0; i < 1000; ++i) {
    interleaved.push_back(0.2f);
    interleaved.push_back(0.6f);
  }
  test::write_sound_file(file, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 2, interleaved);
  const std::vector<float> decoded = decode_sound_file(file, 1.0f);
  ASSERT_EQ(decoded.size(), 1000u);
  EXPECT_FLOAT_EQ(decoded[0], 0.4f);
  EXPECT_FLOAT_EQ(decoded[999], 0.4f);
}

struct VolumeCase {
  const char* name;
  float sample;
  float volume;
  float expected;
};

void PrintTo(const VolumeCase& row, std::ostream* os) { *os << row.name; }

class SoundVolumeTest : public SoundFileTest, public ::testing::WithParamInterface<VolumeCase> {};

TEST_P(SoundVolumeTest, ScalesAndClampsEverySample) {
  const VolumeCase& c = GetParam();
  const std::string file = path("v.wav");
  test::write_sound_file(file, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 1, std::vector<float>(100, c.sample));
  const std::vector<float> decoded = decode_sound_file(file, c.volume);
  ASSERT_EQ(decoded.size(), 100u);
  // Exact equality works because every expected value is a power of two or zero. It also rejects a
  // NaN result, since NaN equals nothing.
  EXPECT_EQ(decoded[50], c.expected);
}

// Clamping comes after scaling: 0.5 * 4 = 2 becomes 1. A float file can itself hold 3.0, so
// clamping is needed at volume 1 too, and a NaN volume must yield silence.
INSTANTIATE_TEST_SUITE_P(Volumes, SoundVolumeTest,
                         ::testing::Values(VolumeCase{"half", 0.5f, 0.5f, 0.25f},
                                           VolumeCase{"clamped_high", 0.5f, 4.0f, 1.0f},
                                           VolumeCase{"clamped_low", -0.5f, 4.0f, -1.0f},
                                           VolumeCase{"loud_float_file_clamped", 3.0f, 1.0f, 1.0f},
                                           VolumeCase{"zero_volume", 0.5f, 0.0f, 0.0f},
                                           VolumeCase{"volume_not_a_number", 0.5f, std::nanf(""), 0.0f}),
                         test::CaseName());

// input_samples counts at the file's rate, decoded at 48 kHz.
struct LengthCase {
  const char* name;
  int rate;
  size_t input_samples;
  size_t decoded;
};

void PrintTo(const LengthCase& row, std::ostream* os) { *os << row.name; }

class SoundLengthTest : public SoundFileTest, public ::testing::WithParamInterface<LengthCase> {};

TEST_P(SoundLengthTest, ReadingStopsAtTheChunkThatReachesTenSeconds) {
  const LengthCase& c = GetParam();
  const std::string file = path("long.wav");
  test::write_sound_file(file, SF_FORMAT_WAV | SF_FORMAT_PCM_16, c.rate, 1, std::vector<float>(c.input_samples, 0.25f));
  EXPECT_EQ(decode_sound_file(file, 1.0f).size(), c.decoded);
}

// Ten seconds is 480000 samples, and 118 chunks of 4096 make 483328. The 118th chunk is the one
// that reaches the limit, so it is kept whole and nothing follows it. The limit applies after
// resampling: 529200 samples at 44.1 kHz become 576000 and are cut at the same point.
INSTANTIATE_TEST_SUITE_P(Lengths, SoundLengthTest,
                         ::testing::Values(LengthCase{"exactly_the_limit", 48000, 480000, 480000},
                                           LengthCase{"inside_the_last_chunk", 48000, 483000, 483000},
                                           LengthCase{"a_whole_last_chunk", 48000, 483328, 483328},
                                           LengthCase{"one_past_118_chunks", 48000, 483329, 483328},
                                           LengthCase{"twelve_seconds", 48000, 576000, 483328},
                                           LengthCase{"twelve_seconds_at_44k1", 44100, 529200, 483328}),
                         test::CaseName());

TEST_F(SoundFileTest, NothingToPlayGivesNothing) {
  EXPECT_TRUE(decode_sound_file(path("missing.wav"), 1.0f).empty());
  EXPECT_TRUE(decode_sound_file(dir_.path().string(), 1.0f).empty()) << "a folder";

  // The text begins with a real WAV tag, so the file fails on its contents rather than on its
  // first four bytes.
  const std::string garbage = path("garbage.wav");
  std::ofstream(garbage) << "RIFF this is not a sound file at all";
  EXPECT_TRUE(decode_sound_file(garbage, 1.0f).empty());

  // Unlike the garbage, this is a well-formed file with no samples.
  const std::string empty = path("empty.wav");
  test::write_sound_file(empty, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 1, {});
  EXPECT_TRUE(decode_sound_file(empty, 1.0f).empty());
}

TEST_F(SoundFileTest, ATruncatedFileGivesWhatItHolds) {
  const std::string file = path("cut.wav");
  test::write_sound_file(file, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 1, std::vector<float>(10000, 0.25f));
  // The header still announces 10000 samples, but only 5000 of two bytes each remain, so the
  // result must follow what is actually read.
  std::filesystem::resize_file(file, 44 + 2 * 5000);  // header plus half the data
  const std::vector<float> decoded = decode_sound_file(file, 1.0f);
  EXPECT_EQ(decoded.size(), 5000u);
}

}  // namespace
}  // namespace qv
