/*
 * Runs the engine's life cycle and keeps one voice stream per talker. Starting takes the audio
 * subsystem, then the encoder, then the devices; voice packets then find or create their talker's
 * stream, are decoded and handed over to the mix. Code that changes the stream map holds
 * receive_mutex_ and mix_mutex_, taken in that order, so holding either one is enough to read it.
 * The per-client settings are guarded by receive_mutex_ and outlive the streams.
 */
#include "audio/audio_engine.h"

#include "audio/voice_stream.h"
#include "core/clock.h"

namespace qv {

AudioEngine::AudioEngine() : AudioEngine(make_sdl_audio_backend()) {}

AudioEngine::AudioEngine(std::unique_ptr<AudioBackend> backend) : devices_(std::make_unique<AudioDevices>()) {
  devices_->backend = std::move(backend);
}

AudioEngine::~AudioEngine() {
  // The devices close first because their callbacks use this object; once they are closed, no
  // callback can still reach the streams or the encoder.
  close_devices();
  clear_streams();
  running_ = false;
  encoder_.reset();
  if (devices_->context_ready) devices_->backend->quit();
}

bool AudioEngine::start() {
  if (running_) return true;
  // The subsystem reference is taken once and kept through stop and failed starts, so a later
  // start skips init; the destructor gives it back.
  if (!devices_->context_ready) {
    if (!devices_->backend->init()) {
      last_error_ = "cannot initialise the audio backend";
      return false;
    }
    devices_->context_ready = true;
  }
  if (!ensure_encoder()) return false;
  if (!open_devices()) return false;
  running_ = true;
  return true;
}

void AudioEngine::stop() {
  close_devices();
  clear_streams();
  // With the playback device closed nothing drains these; kept, a muted
  // output's sounds or the microphone test's last frames would burst out
  // when the next connection opens it.
  {
    std::lock_guard lock(loopback_mutex_);
    loopback_queue_.clear();
  }
  {
    std::lock_guard lock(sound_mutex_);
    sound_queue_.clear();
  }
  running_ = false;
}

// While stopped, the id is only stored for the next start. While running, both devices are
// reopened, so playback is interrupted too, and true means that at least one opened, not
// necessarily the chosen one.
bool AudioEngine::set_input_device(const std::string& id) {
  if (id == input_device_id_) return true;
  input_device_id_ = id;
  return running_ ? reopen_devices() : true;
}

bool AudioEngine::set_output_device(const std::string& id) {
  if (id == output_device_id_) return true;
  output_device_id_ = id;
  return running_ ? reopen_devices() : true;
}

bool AudioEngine::reopen_devices() {
  close_devices();
  return open_devices();
}

void AudioEngine::on_voice(uint16_t client_id, uint16_t sequence, const uint8_t* data, size_t length) {
  const int64_t now = monotonic_ms();
  // Declared before the lock: a stream pushed out for a new talker is freed
  // after both locks are released.
  std::unique_ptr<VoiceStream> evicted;
  std::lock_guard receive_lock(receive_mutex_);
  const auto found = streams_.find(client_id);
  VoiceStream* stream = found != streams_.end() ? found->second.get() : stream_for_new_talker(client_id, now, evicted);
  if (stream == nullptr || !stream->decode(sequence, data, length, now)) return;
  // Decoding is done before mix_mutex_ is taken, so the mix lock is held only for the hand-over.
  std::lock_guard mix_lock(mix_mutex_);
  stream->hand_over();
}

VoiceStream* AudioEngine::stream_for_new_talker(uint16_t client_id, int64_t now,
                                                std::unique_ptr<VoiceStream>& evicted) {
  auto oldest = streams_.end();
  if (streams_.size() >= kMaxVoiceStreams) {
    for (auto it = streams_.begin(); it != streams_.end(); ++it) {
      if (oldest == streams_.end() || it->second->last_packet_ms.load() < oldest->second->last_packet_ms.load()) {
        oldest = it;
      }
    }
    // With 128 streams and the longest silent one quiet for 400 ms, the new talker is refused;
    // from 1000 ms on, it takes that place.
    if (oldest == streams_.end() || now - oldest->second->last_packet_ms.load() < kStreamEvictionSilenceMs) {
      return nullptr;
    }
  }
  const auto settings = stream_settings_.find(client_id);
  // Created before anything is evicted, so a failed creation costs no existing talker its stream.
  auto stream = VoiceStream::create(settings != stream_settings_.end() ? settings->second : StreamSettings{});
  if (!stream) return nullptr;
  VoiceStream* made = stream.get();
  std::lock_guard mix_lock(mix_mutex_);
  if (oldest != streams_.end()) {
    evicted = std::move(oldest->second);
    streams_.erase(oldest);
  }
  streams_.emplace(client_id, std::move(stream));
  return made;
}

void AudioEngine::remove_stream(uint16_t client_id) {
  std::unique_ptr<VoiceStream> removed;  // freed outside the locks
  std::lock_guard receive_lock(receive_mutex_);
  const auto it = streams_.find(client_id);
  if (it == streams_.end()) return;
  std::lock_guard mix_lock(mix_mutex_);
  removed = std::move(it->second);
  streams_.erase(it);
}

void AudioEngine::clear_streams() {
  std::unordered_map<uint16_t, std::unique_ptr<VoiceStream>> removed;  // freed outside the locks
  std::lock_guard receive_lock(receive_mutex_);
  std::lock_guard mix_lock(mix_mutex_);
  removed.swap(streams_);
}

size_t AudioEngine::stream_count() {
  std::lock_guard lock(receive_mutex_);
  return streams_.size();
}

bool AudioEngine::has_stream(uint16_t client_id) {
  std::lock_guard lock(receive_mutex_);
  return streams_.count(client_id) != 0;
}

void AudioEngine::set_client_muted(uint16_t client_id, bool muted) {
  std::lock_guard receive_lock(receive_mutex_);
  // Stored even without a stream, so a client muted before speaking, or whose stream was removed,
  // is muted when its next stream is created.
  stream_settings_[client_id].muted = muted;
  const auto it = streams_.find(client_id);
  if (it == streams_.end()) return;
  std::lock_guard mix_lock(mix_mutex_);
  it->second->muted = muted;
}

}  // namespace qv
