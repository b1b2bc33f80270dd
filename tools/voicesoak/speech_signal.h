#pragma once
// A speech-like test signal: words of voiced syllables (a buzz of harmonics
// on a wandering pitch, each syllable with its own swell) separated by
// pauses. The words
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

// Pauses beyond the sender's voice-activation hold (350 ms) and a full
// jitter buffer, so each word is a talk spurt of its own.
inline constexpr double kSpurtPauseMin = 0.7;
inline constexpr double kSpurtPauseMax = 1.1;
// A talker who hardly stops: pauses within the hold, one spurt throughout.
inline constexpr double kBreathPauseMin = 0.15;
inline constexpr double kBreathPauseMax = 0.25;

// seconds of signal from a fixed seed (the same words on every run), with
// pauses between pause_min and pause_max seconds, words peaking at peak.
Speech make_speech(double seconds, uint64_t seed, double pause_min = kSpurtPauseMin, double pause_max = kSpurtPauseMax,
                   double peak = 0.25);

}  // namespace qv::soak
