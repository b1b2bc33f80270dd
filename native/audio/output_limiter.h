#pragma once
// The last stage of the playback mix: a limiter that keeps any number of
// loud sources under full scale. Below its ceiling, once recovered, it hands
// every sample on bit for bit, so one talker and quiet rooms are untouched;
// above it the gain drops at once to the ceiling and comes back slowly, so
// loud mixes get quieter instead of clipping.

#include <cstddef>

namespace qv {

class OutputLimiter {
 public:
  // Limits count samples in place; a sample that is not a number becomes
  // silence, an infinite one the ceiling.
  void apply(float* samples, size_t count);

 private:
  float gain_ = 1.0f;
};

}  // namespace qv
