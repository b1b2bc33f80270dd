#pragma once
// Signals, Opus packets, sound files and signal comparison for the audio tests.

#include <gtest/gtest.h>
#include <opus/opus.h>
#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

namespace qv::test {

// One device period (kFrameSamples at kSampleRate) in milliseconds.
inline constexpr int64_t kPeriodMs = 20;

// A sine of the given frequency at 48 kHz (or another rate), from sample start.
inline std::vector<float> make_tone(double hz, float amplitude, size_t count, size_t start = 0, int rate = 48000) {
  std::vector<float> samples(count);
  for (size_t i = 0; i < count; ++i) {
    const double t = static_cast<double>(start + i) / rate;
    samples[i] = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * t));
  }
  return samples;
}

// Makes Opus packets as a remote talker would.
class PacketMaker {
 public:
  PacketMaker() {
    int error = OPUS_OK;
    encoder_ = opus_encoder_create(48000, 1, OPUS_APPLICATION_VOIP, &error);
    if (error != OPUS_OK) throw std::runtime_error("opus encoder");
  }
  ~PacketMaker() { opus_encoder_destroy(encoder_); }
  PacketMaker(const PacketMaker&) = delete;
  PacketMaker& operator=(const PacketMaker&) = delete;

  // One packet of frame_size samples (120, 240, 480, 960, 1920 or 2880) of a tone.
  std::vector<uint8_t> packet(int frame_size = 960, float amplitude = 0.3f) {
    const std::vector<float> pcm = make_tone(440.0, amplitude, static_cast<size_t>(frame_size), position_);
    position_ += static_cast<size_t>(frame_size);
    std::vector<uint8_t> out(1500);
    const int bytes = opus_encode_float(encoder_, pcm.data(), frame_size, out.data(), static_cast<int>(out.size()));
    if (bytes <= 0) throw std::runtime_error("opus encode");
    out.resize(static_cast<size_t>(bytes));
    return out;
  }

 private:
  OpusEncoder* encoder_ = nullptr;
  size_t position_ = 0;
};

// Writes interleaved samples with libsndfile; format is e.g.
// SF_FORMAT_WAV | SF_FORMAT_FLOAT.
inline void write_sound_file(const std::filesystem::path& path, int format, int rate, int channels,
                             const std::vector<float>& interleaved) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file) throw std::runtime_error(std::string("sf_open for writing: ") + sf_strerror(nullptr));
  const sf_count_t frames = static_cast<sf_count_t>(interleaved.size() / static_cast<size_t>(channels));
  const sf_count_t written = sf_writef_float(file, interleaved.data(), frames);
  sf_close(file);
  if (written != frames) throw std::runtime_error("sf_writef_float");
}

inline constexpr int kMp3Format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;

// The largest normalised cross-correlation of reference against signal over
// lags 0..max_lag (signal delayed against reference).
inline double best_correlation(const std::vector<float>& reference, const std::vector<float>& signal, size_t max_lag,
                               size_t* best_lag = nullptr) {
  double best = -1.0;
  for (size_t lag = 0; lag <= max_lag && lag + reference.size() <= signal.size(); ++lag) {
    double dot = 0.0, energy_a = 0.0, energy_b = 0.0;
    for (size_t i = 0; i < reference.size(); ++i) {
      const auto a = static_cast<double>(reference[i]);
      const auto b = static_cast<double>(signal[lag + i]);
      dot += a * b;
      energy_a += a * a;
      energy_b += b * b;
    }
    if (energy_a <= 0.0 || energy_b <= 0.0) continue;
    const double correlation = dot / std::sqrt(energy_a * energy_b);
    if (correlation > best) {
      best = correlation;
      if (best_lag) *best_lag = lag;
    }
  }
  return best;
}

// Names the rows of a parameterised table after their name field.
struct CaseName {
  template <typename Param>
  std::string operator()(const ::testing::TestParamInfo<Param>& row) const {
    return row.param.name;
  }
};

inline double rms(const float* samples, size_t count) {
  double sum = 0.0;
  for (size_t i = 0; i < count; ++i) sum += static_cast<double>(samples[i]) * static_cast<double>(samples[i]);
  return count ? std::sqrt(sum / static_cast<double>(count)) : 0.0;
}

}  // namespace qv::test
