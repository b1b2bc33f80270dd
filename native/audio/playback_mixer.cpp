// The playback side of the engine: the mixer the playback callback runs and
// the sound queue that sound files feed.

#include <algorithm>
#include <mutex>

#include "audio/audio_engine.h"
#include "audio/sound_file.h"
#include "audio/voice_stream.h"
#include "core/clock.h"

namespace qv {
namespace {

constexpr auto kUnity = [](size_t) { return 1.0f; };

// Tries before the playback thread sleeps on the mix lock: about 100 us.
constexpr int kMixLockSpins = 2000;

void spin_pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// The network thread holds the mix lock only to copy a packet's samples in,
// a few microseconds at a time, but once the playback thread sleeps on the
// lock, waking it again can take milliseconds on a busy machine. So it spins
// for a while first, and sleeps only if the holder was itself put to sleep.
void lock_for_mixing(std::mutex& mutex) {
  for (int i = 0; i < kMixLockSpins; ++i) {
    if (mutex.try_lock()) return;
    spin_pause();
  }
  mutex.lock();
}

}  // namespace

void AudioEngine::mix_playback(float* output, uint32_t frames) {
  if (!output || frames == 0) return;
  const size_t count = frames;
  std::fill_n(output, count, 0.0f);
  // While muted the talkers play on unheard, their queues at their depth,
  // so unmuting plays what is said then; sounds and the microphone test
  // wait for the output to come back.
  if (output_muted.load()) {
    mix_streams(output, count);
    std::fill_n(output, count, 0.0f);
    voice_was_muted_ = true;
    return;
  }
  const float volume = output_volume.load();
  mix_streams(output, count);
  if (voice_was_muted_) {
    // The talkers come back mid-word: faded in, not with a click.
    const size_t fade = std::min(count, kFadeSamples);
    for (size_t i = 0; i < fade; ++i) output[i] *= static_cast<float>(i) / static_cast<float>(fade);
    voice_was_muted_ = false;
  }
  if (loopback.load()) {
    std::lock_guard lock(loopback_mutex_);
    loopback_queue_.pop_add(output, std::min(count, loopback_queue_.size()), kUnity);
  }
  {
    std::lock_guard lock(sound_mutex_);
    sound_queue_.pop_add(output, std::min(count, sound_queue_.size()), kUnity);
  }
  for (size_t i = 0; i < count; ++i) output[i] *= volume;
  output_limiter_.apply(output, count);
}

void AudioEngine::mix_streams(float* output, size_t frames) {
  lock_for_mixing(mix_mutex_);
  std::lock_guard lock(mix_mutex_, std::adopt_lock);
  const int64_t now = monotonic_ms();
  // The decoders belong to the receiving side. It holds them only while a
  // packet is being decoded, and that packet is about to fill the queue
  // anyway, so the mixer never waits for them: it tries once per period.
  std::unique_lock decoders(receive_mutex_, std::defer_lock);
  for (auto& entry : streams_) {
    VoiceStream& stream = *entry.second;
    if (stream.needs_playout_concealment(frames) && (decoders.owns_lock() || decoders.try_lock())) {
      stream.conceal_playout(frames, now);
    }
    stream.mix_into(output, frames, now);
  }
}

bool AudioEngine::play_file(const std::string& path, float volume) {
  // Sounds queued with no device to play them would all burst out at the
  // next connection.
  if (!sound_playable()) return false;
  std::vector<float> samples;
  {
    std::lock_guard lock(sound_cache_mutex_);
    const std::vector<float>& decoded = sound_cache_.samples(path);
    if (decoded.empty()) return false;
    samples = scale_sound(decoded, volume);
  }
  // Looked at again: the device may have closed while the file decoded.
  std::lock_guard lock(sound_mutex_);
  if (!sound_playable_) return false;
  sound_queue_.push(samples.data(), samples.size());
  return true;
}

bool AudioEngine::sound_playable() {
  std::lock_guard lock(sound_mutex_);
  return sound_playable_;
}

void AudioEngine::set_sound_playable(bool playable) {
  std::lock_guard lock(sound_mutex_);
  sound_playable_ = playable;
}

}  // namespace qv
