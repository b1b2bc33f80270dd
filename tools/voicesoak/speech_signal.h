#pragma once
// A speech-like test signal: words of voiced syllables (a buzz of harmonics
// on a wandering pitch, each syllable with its own swell) separated by
// pauses long enough for voice activation to end the talk spurt. The words
// never hold a run of exact zeros, so any such run in what a listener plays
// inside a word is a dropout.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv::soak {

struct Word {
  size_t begin = 0;   // first sample
  size_t length = 0;  // samples
};

struct Speech {
  std::vector<float> samples;  // 48 kHz mono
  std::vector<Word> words;
};

// seconds of signal from a fixed seed: the same words on every run.
Speech make_speech(double seconds, uint64_t seed);

}  // namespace qv::soak
