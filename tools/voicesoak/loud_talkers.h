#pragma once
// Loud talkers at once through one listener's mixer, in this process: each
// talker's speech is encoded as its client would, every packet arrives in
// time, and what the mixer plays is counted at full scale.

#include <cstddef>

namespace qv::soak {

struct LoudMix {
  size_t clipped = 0;        // output samples at +-1.0
  size_t clipped_plain = 0;  // samples of the plain sum at +-1.0 or beyond: what a clamp clips
  size_t touched = 0;        // output samples that differ from the plain sum
  float peak = 0.0f;         // of the output
  float sum_peak = 0.0f;
};

// talkers speaking for seconds, their words peaking at peak.
LoudMix mix_loud_talkers(int talkers, double seconds, float peak);

}  // namespace qv::soak
