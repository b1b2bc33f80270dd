#pragma once
// What a listener heard of the speech: for each word, when it started to
// sound (its mouth-to-ear delay) and the runs of exact digital silence inside
// it. Both sides carry the monotonic time at which each 960-sample block
// crossed the device boundary (written into the talker's capture, read from
// the listener's playback).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/voicesoak/speech_signal.h"

namespace qv::soak {

struct TimedBlocks {
  std::vector<float> samples;
  std::vector<double> block_ms;  // one time per 960 samples
  double time_of(size_t sample) const;
};

struct Dropout {
  double at_ms = 0.0;  // when the silence began on the listener's side
  double length_ms = 0.0;
};

struct HeardWord {
  double spoken_ms = 0.0;  // when its first sample went into the talker's capture
  bool heard = false;
  double delay_ms = 0.0;  // mouth to ear
  std::vector<Dropout> dropouts;
};

// Runs of exact zeros shorter than this are not counted.
inline constexpr size_t kMinDropoutSamples = 240;  // 5 ms

// spoken: the talker's capture input, sample 0 being speech.samples[0];
// heard: the listener's playback.
std::vector<HeardWord> analyse(const Speech& speech, const TimedBlocks& spoken, const TimedBlocks& heard);

}  // namespace qv::soak
