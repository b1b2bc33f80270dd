// The capture side of the engine: the capture callback's body, the level
// measure and the frames the network thread takes.

#include <algorithm>

#include "audio/audio_engine.h"
#include "audio/sample_math.h"

namespace qv {

void AudioEngine::on_capture(const float* input, uint32_t frames) {
  if (!input || frames == 0) return;
  const float gain = input_muted.load() ? 0.0f : input_volume.load();
  // Only the newest samples of a block longer than the queue could stay in
  // it, so only they are kept; the level still covers the whole block.
  const size_t count = frames;
  const size_t kept = std::min(count, capture_block_.size());
  const size_t first_kept = count - kept;
  double sum_of_squares = 0.0;
  for (size_t i = 0; i < count; ++i) {
    const float sample = clamp_sample(input[i] * gain);
    sum_of_squares += static_cast<double>(sample) * static_cast<double>(sample);
    if (i >= first_kept) capture_block_[i - first_kept] = sample;
  }
  const float level = sum_of_squares_to_db(sum_of_squares, count);
  input_level_db.store(level);
  bool frame_ready = false;
  {
    std::lock_guard lock(capture_mutex_);
    capture_queue_.push(capture_block_.data(), kept);
    frame_ready = capture_queue_.size() >= kFrameSamples;
  }
  if (frame_ready && frame_listener_ && frame_wants_sender(level)) frame_listener_();
}

float AudioEngine::level_db(const float* samples, size_t count) {
  double sum_of_squares = 0.0;
  for (size_t i = 0; i < count; ++i)
    sum_of_squares += static_cast<double>(samples[i]) * static_cast<double>(samples[i]);
  return sum_of_squares_to_db(sum_of_squares, count);
}

bool AudioEngine::pop_capture_frame(std::vector<float>& frame) {
  std::lock_guard lock(capture_mutex_);
  if (capture_queue_.size() < kFrameSamples) return false;
  frame.resize(kFrameSamples);
  capture_queue_.pop(frame.data(), kFrameSamples);
  if (loopback.load()) {
    std::lock_guard loopback_lock(loopback_mutex_);
    loopback_queue_.push(frame.data(), kFrameSamples);
  }
  return true;
}

}  // namespace qv
