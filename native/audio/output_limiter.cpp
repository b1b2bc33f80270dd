/*
 * Scales samples by one gain kept between calls, so a peak in one block can still quiet the next.
 */
#include "audio/output_limiter.h"

#include <algorithm>
#include <cmath>

#include "audio/audio_constants.h"

namespace qv {

void OutputLimiter::apply(float* samples, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    float& sample = samples[i];
    if (std::isnan(sample)) {
      sample = 0.0f;
    } else if (std::fabs(sample) * gain_ > kOutputCeiling) {
      // Dividing by infinity would make the gain zero, which the recovery's multiplication could
      // never raise again.
      gain_ = std::isinf(sample) ? gain_ : kOutputCeiling / std::fabs(sample);
      sample = std::copysign(kOutputCeiling, sample);
    } else if (gain_ < 1.0f) {
      sample *= gain_;
    }
    gain_ = std::min(1.0f, gain_ * kOutputGainRecovery);
  }
}

}  // namespace qv
