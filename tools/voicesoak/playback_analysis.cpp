#include "tools/voicesoak/playback_analysis.h"

#include <algorithm>
#include <cmath>

namespace qv::soak {
namespace {

constexpr size_t kBlock = 960;
constexpr double kSamplesPerMs = 48.0;
// Well above the decoder's rest noise and well below a syllable's ebb.
constexpr float kOnsetLevel = 0.01f;
// Shorter than any pause of the speech, even one the jitter buffer shortened
// by a few frames.
constexpr size_t kOnsetQuietSamples = 1920;  // 40 ms
// A word is looked for this long after it was spoken.
constexpr double kSearchMs = 1500.0;

// First sample of heard that the device took at or after time ms.
size_t first_sample_after(const TimedBlocks& heard, double ms) {
  const auto block = std::lower_bound(heard.block_ms.begin(), heard.block_ms.end(), ms);
  return static_cast<size_t>(block - heard.block_ms.begin()) * kBlock;
}

}  // namespace

double TimedBlocks::time_of(size_t sample) const {
  const size_t block = sample / kBlock;
  if (block >= block_ms.size()) return block_ms.empty() ? 0.0 : block_ms.back();
  return block_ms[block] + static_cast<double>(sample % kBlock) / kSamplesPerMs;
}

std::vector<HeardWord> analyse(const Speech& speech, const TimedBlocks& spoken, const TimedBlocks& heard) {
  std::vector<HeardWord> words;
  const size_t heard_end = std::min(heard.samples.size(), heard.block_ms.size() * kBlock);
  for (const Word& word : speech.words) {
    if ((word.begin + word.length) / kBlock >= spoken.block_ms.size()) break;
    HeardWord result;
    result.spoken_ms = spoken.time_of(word.begin);
    size_t at = first_sample_after(heard, result.spoken_ms);
    const size_t search_end = std::min(heard_end, first_sample_after(heard, result.spoken_ms + kSearchMs));
    // The word's onset follows a stretch below the onset level: in a talker
    // who hardly pauses, what sounds right after the word was spoken can
    // still be the word before it.
    size_t quiet = 0;
    while (at < search_end && (std::fabs(heard.samples[at]) < kOnsetLevel || quiet < kOnsetQuietSamples)) {
      quiet = std::fabs(heard.samples[at]) < kOnsetLevel ? quiet + 1 : 0;
      ++at;
    }
    if (at < search_end) {
      result.heard = true;
      result.delay_ms = heard.time_of(at) - result.spoken_ms;
      // The word as long as it was spoken, from where it began to sound:
      // a gap inside pushes the rest later, so the gap is inside this span.
      const size_t end = std::min(heard_end, at + word.length);
      size_t run = 0;
      for (size_t i = at; i <= end; ++i) {
        if (i < end && heard.samples[i] == 0.0f) {
          ++run;
          continue;
        }
        if (run >= kMinDropoutSamples) {
          result.dropouts.push_back({heard.time_of(i - run), static_cast<double>(run) / kSamplesPerMs});
        }
        run = 0;
      }
    }
    words.push_back(std::move(result));
  }
  return words;
}

}  // namespace qv::soak
