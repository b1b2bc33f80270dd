/*
 * Measures what the engine's mixing does to several loud voices at once. Each talker's speech is
 * encoded frame by frame, and the same packets go to two listening engines, one at normal volume
 * and one turned down. After every talker's frame is in, each engine mixes one frame, and the two
 * outputs are compared sample by sample to fill the result.
 */
#include "tools/voicesoak/loud_talkers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "audio/audio_engine.h"
#include "tools/voicesoak/speech_signal.h"

namespace qv::soak {
namespace {

constexpr float kPlainScale = 8.0f;

}  // namespace

LoudMix mix_loud_talkers(int talkers, double seconds, float peak) {
  std::vector<Speech> speeches;
  std::vector<std::unique_ptr<AudioEngine>> senders;
  for (int t = 0; t < talkers; ++t) {
    speeches.push_back(make_speech(seconds, 100 + static_cast<uint64_t>(t), kBreathPauseMin, kBreathPauseMax, peak));
    senders.push_back(std::make_unique<AudioEngine>());
    if (!senders.back()->ensure_encoder()) return {};
  }
  AudioEngine listener;
  // An eighth of the output volume keeps five loud talkers under the limit,
  // and scaling a float by a power of two is exact: eight times its output
  // is the plain sum.
  AudioEngine scaled_listener;
  scaled_listener.output_volume = 1.0f / kPlainScale;
  LoudMix result;
  std::vector<float> scaled(kFrameSamples);
  std::vector<float> frame(kFrameSamples);
  std::array<uint8_t, 1500> packet{};
  std::vector<float> out(kFrameSamples);
  // Needs at least one talker. Samples left over after the last whole frame are not used.
  const size_t frames = speeches.front().samples.size() / kFrameSamples;
  for (size_t f = 0; f < frames; ++f) {
    for (int t = 0; t < talkers; ++t) {
      const float* from = speeches[static_cast<size_t>(t)].samples.data() + f * kFrameSamples;
      frame.assign(from, from + kFrameSamples);
      const int bytes =
          senders[static_cast<size_t>(t)]->encode_frame(frame, packet.data(), static_cast<int>(packet.size()));
      if (bytes > 0) {
        for (AudioEngine* engine : {&listener, &scaled_listener}) {
          // Talker ids start at 1, and the frame number serves as the sequence, wrapping after
          // 65535.
          engine->on_voice(static_cast<uint16_t>(t + 1), static_cast<uint16_t>(f), packet.data(),
                           static_cast<size_t>(bytes));
        }
      }
    }
    listener.mix_playback(out.data(), static_cast<uint32_t>(out.size()));
    scaled_listener.mix_playback(scaled.data(), static_cast<uint32_t>(scaled.size()));
    for (size_t i = 0; i < out.size(); ++i) {
      // If the turned-down engine gives 0.175, the plain sum is 1.4 and counts as clipped_plain.
      // An output of 0.95 for the same sample counts as touched but not as clipped.
      const float plain = kPlainScale * scaled[i];
      if (std::fabs(out[i]) >= 1.0f) ++result.clipped;
      if (std::fabs(plain) >= 1.0f) ++result.clipped_plain;
      if (out[i] != plain) ++result.touched;
      result.peak = std::max(result.peak, std::fabs(out[i]));
      result.sum_peak = std::max(result.sum_peak, std::fabs(plain));
    }
  }
  return result;
}

}  // namespace qv::soak
