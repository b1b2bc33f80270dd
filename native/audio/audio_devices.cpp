// Opening and closing the engine's two devices, their callbacks, and the
// device list.

#include "audio/audio_engine.h"
#include "audio/device_id.h"
#include "core/log.h"
#include "core/text_util.h"

namespace qv {
namespace {

void log_device_failure(const std::string& text) {
  if (log_level() >= kLogWarn) log_write(kLogWarn, "audio", format_text("%s", text.c_str()));
}

struct DirectionTexts {
  const char* cannot_open;
  const char* cannot_start;
};

DirectionTexts texts_for(AudioDirection direction) {
  if (direction == AudioDirection::capture)
    return {"cannot open the capture device", "cannot start the capture device"};
  return {"cannot open the playback device", "cannot start the playback device"};
}

}  // namespace

bool AudioEngine::open_devices() {
  device_problem_.clear();
  devices_->capture_open = open_device(AudioDirection::capture);
  devices_->playback_open = open_device(AudioDirection::playback);
  set_sound_playable(devices_->playback_open);
  return devices_->capture_open || devices_->playback_open;
}

std::string AudioEngine::take_device_problem() {
  std::string problem;
  problem.swap(device_problem_);
  return problem;
}

bool AudioEngine::open_device(AudioDirection direction) {
  const bool capture = direction == AudioDirection::capture;
  const std::string name = device_name_from_id(capture ? input_device_id_ : output_device_id_);
  const OpenResult result = devices_->backend->open(
      direction, name, capture ? &AudioEngine::capture_callback : &AudioEngine::playback_callback, this);
  if (result == OpenResult::started) return true;
  const DirectionTexts texts = texts_for(direction);
  last_error_ = result == OpenResult::cannot_open ? texts.cannot_open : texts.cannot_start;
  log_device_failure(last_error_);
  if (!device_problem_.empty()) device_problem_ += "; ";
  device_problem_ += last_error_;
  return false;
}

void AudioEngine::close_devices() {
  // The backend returns only once the callback is over, so nothing refills
  // the capture queue after it is emptied below.
  if (devices_->capture_open) {
    devices_->backend->close(AudioDirection::capture);
    devices_->capture_open = false;
  }
  if (devices_->playback_open) {
    set_sound_playable(false);
    devices_->backend->close(AudioDirection::playback);
    devices_->playback_open = false;
  }
  std::lock_guard lock(capture_mutex_);
  capture_queue_.clear();
}

void AudioEngine::capture_callback(void* user, float* samples, uint32_t frames) {
  static_cast<AudioEngine*>(user)->on_capture(samples, frames);
}

void AudioEngine::playback_callback(void* user, float* samples, uint32_t frames) {
  static_cast<AudioEngine*>(user)->mix_playback(samples, frames);
}

std::vector<DeviceEntry> AudioEngine::list_devices(bool playback) {
  const std::unique_ptr<AudioBackend> backend = make_sdl_audio_backend();
  return list_devices(*backend, playback);
}

std::vector<DeviceEntry> AudioEngine::list_devices(AudioBackend& backend, bool playback) {
  std::vector<DeviceEntry> entries;
  if (!backend.init()) return entries;
  std::vector<BackendDevice> devices;
  if (backend.enumerate(playback ? AudioDirection::playback : AudioDirection::capture, devices)) {
    for (BackendDevice& device : devices) {
      entries.push_back({encode_device_id(device.name), std::move(device.name), device.is_default});
    }
  }
  backend.quit();
  return entries;
}

}  // namespace qv
