/*
 * Lays words and pauses end to end in a silent buffer, noting where each word lies, then scales
 * the whole signal to the wanted peak. Every random choice comes from one seeded generator, in
 * order. An added or moved draw therefore changes all the speech after it.
 */
#include "tools/voicesoak/speech_signal.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace qv::soak {
namespace {

constexpr double kRate = 48000.0;

}  // namespace

Speech make_speech(double seconds, uint64_t seed, double pause_min, double pause_max, double peak) {
  std::mt19937_64 random(seed);
  const auto uniform = [&random](double low, double high) {
    return std::uniform_real_distribution<double>(low, high)(random);
  };
  Speech speech;
  const auto total = static_cast<size_t>(seconds * kRate);
  speech.samples.assign(total, 0.0f);
  size_t at = static_cast<size_t>(uniform(pause_min, pause_max) * kRate);
  double phase = 0.0;
  for (;;) {
    // The cast drops the fraction, so a word has 2, 3 or 4 syllables.
    const int syllables = static_cast<int>(uniform(2.0, 5.0));
    std::vector<size_t> lengths;
    size_t word_length = 0;
    for (int s = 0; s < syllables; ++s) {
      lengths.push_back(static_cast<size_t>(uniform(0.12, 0.26) * kRate));
      word_length += lengths.back();
    }
    // Lengths are drawn before any sample is written, so a word that does not fit is left out
    // whole.
    if (at + word_length >= total) break;
    speech.words.push_back({at, word_length});
    const double base_pitch = uniform(100.0, 220.0);
    size_t written = 0;
    for (size_t length : lengths) {
      const double pitch_slope = uniform(-0.3, 0.3);
      for (size_t i = 0; i < length; ++i) {
        const double t = static_cast<double>(i) / static_cast<double>(length);
        // Syllables swell and ebb but never reach zero inside the word.
        const double envelope = 0.15 + 0.85 * std::sin(std::numbers::pi * t);
        // At a base of 200 Hz, a slope of 0.3 glides from 170 to 230 Hz.
        const double pitch = base_pitch * (1.0 + pitch_slope * (t - 0.5));
        // Phase accumulates across syllables, so a pitch change causes no jump.
        phase += 2.0 * std::numbers::pi * pitch / kRate;
        double buzz = 0.0;
        for (int harmonic = 1; harmonic <= 12; ++harmonic) buzz += std::sin(harmonic * phase) / harmonic;
        speech.samples[at + written + i] = static_cast<float>(envelope * buzz);
      }
      written += length;
    }
    at += word_length + static_cast<size_t>(uniform(pause_min, pause_max) * kRate);
  }
  float loudest = 0.0f;
  for (float sample : speech.samples) loudest = std::max(loudest, std::fabs(sample));
  // Without a word all is zero, and the division must be skipped.
  if (loudest > 0.0f) {
    for (float& sample : speech.samples) sample *= static_cast<float>(peak) / loudest;
  }
  return speech;
}

}  // namespace qv::soak
