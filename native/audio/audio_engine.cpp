#include "audio/audio_engine.h"

#include "audio/voice_stream.h"
#include "core/clock.h"

namespace qv {

AudioEngine::AudioEngine() : AudioEngine(make_sdl_audio_backend()) {}

AudioEngine::AudioEngine(std::unique_ptr<AudioBackend> backend) : devices_(std::make_unique<AudioDevices>()) {
  devices_->backend = std::move(backend);
}

AudioEngine::~AudioEngine() {
  close_devices();
  clear_streams();
  running_ = false;
  encoder_.reset();
  if (devices_->context_ready) devices_->backend->quit();
}

bool AudioEngine::start() {
  if (running_) return true;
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
  std::lock_guard lock(streams_mutex_);
  auto it = streams_.find(client_id);
  if (it == streams_.end()) {
    const auto settings = stream_settings_.find(client_id);
    auto stream = VoiceStream::create(settings != stream_settings_.end() ? settings->second : StreamSettings{});
    if (!stream) return;
    it = streams_.emplace(client_id, std::move(stream)).first;
  }
  it->second->receive(sequence, data, length, monotonic_ms());
}

void AudioEngine::remove_stream(uint16_t client_id) {
  std::lock_guard lock(streams_mutex_);
  streams_.erase(client_id);
}

void AudioEngine::clear_streams() {
  std::lock_guard lock(streams_mutex_);
  streams_.clear();
}

size_t AudioEngine::stream_count() {
  std::lock_guard lock(streams_mutex_);
  return streams_.size();
}

void AudioEngine::set_client_muted(uint16_t client_id, bool muted) {
  std::lock_guard lock(streams_mutex_);
  stream_settings_[client_id].muted = muted;
  const auto it = streams_.find(client_id);
  if (it != streams_.end()) it->second->muted = muted;
}

}  // namespace qv
