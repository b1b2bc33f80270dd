#pragma once
// Per-sample helpers shared by the capture path, the mixer and the sound
// files.

#include <cmath>
#include <cstddef>

#include "audio/audio_constants.h"

namespace qv {

// Clamps to [-1, 1]; a sample that is not a number becomes silence instead of
// reaching the device or the encoder.
inline float clamp_sample(float sample) {
  if (std::isnan(sample)) return 0.0f;
  return sample < -1.0f ? -1.0f : (sample > 1.0f ? 1.0f : sample);
}

// Level in dB of a block from its sum of squares: -96 when empty or when the
// RMS is at or below 1e-7.
inline float sum_of_squares_to_db(double sum_of_squares, size_t count) {
  if (count == 0) return kSilenceDb;
  const double rms = std::sqrt(sum_of_squares / static_cast<double>(count));
  if (rms <= kLevelRmsFloor) return kSilenceDb;
  return static_cast<float>(20.0 * std::log10(rms));
}

}  // namespace qv
