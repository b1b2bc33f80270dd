// Opening and closing the engine's two devices, their callbacks, and the
// device list.

#include "audio/audio_engine.h"
#include "audio/device_id.h"
#include "core/log.h"
#include "core/text_util.h"

namespace qv {
namespace {

// The text is passed as an argument to "%s" rather than as the format itself, so a percent sign in
// it is logged as it stands.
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

// Succeeds when at least one of the two devices opens, so an engine with a speaker but no
// microphone still starts. The failed side is then only visible through take_device_problem.
bool AudioEngine::open_devices() {
  device_problem_.clear();
  // A chosen device replaces the one that was lost, and so does a new start.
  devices_->capture_lost = false;
  devices_->playback_lost = false;
  devices_->capture_open = open_device(AudioDirection::capture);
  devices_->playback_open = open_device(AudioDirection::playback);
  set_sound_playable(devices_->playback_open);
  return devices_->capture_open || devices_->playback_open;
}

// The swap leaves the stored text empty, so each problem is handed out once; an empty result means
// nothing went wrong since the last call.
std::string AudioEngine::take_device_problem() {
  std::string problem;
  problem.swap(device_problem_);
  return problem;
}

// Only asks the backend and leaves the open and lost flags, last_error_ and device_problem_ alone.
// That lets open_device report a failure while watch_devices retries without a word. The backend
// gets this as the callback's user pointer, so the engine must outlive the open device.
OpenResult AudioEngine::start_device(AudioDirection direction) {
  const bool capture = direction == AudioDirection::capture;
  const std::string name = device_name_from_id(capture ? input_device_id_ : output_device_id_);
  return devices_->backend->open(direction, name,
                                 capture ? &AudioEngine::capture_callback : &AudioEngine::playback_callback, this);
}

bool AudioEngine::open_device(AudioDirection direction) {
  const OpenResult result = start_device(direction);
  if (result == OpenResult::started) return true;
  const DirectionTexts texts = texts_for(direction);
  last_error_ = result == OpenResult::cannot_open ? texts.cannot_open : texts.cannot_start;
  log_device_failure(last_error_);
  // When both directions fail, device_problem_ holds both texts joined by "; ", while last_error_
  // keeps only the later one, that of playback.
  if (!device_problem_.empty()) device_problem_ += "; ";
  device_problem_ += last_error_;
  return false;
}

void AudioEngine::close_devices() {
  close_device(AudioDirection::capture);
  close_device(AudioDirection::playback);
}

void AudioEngine::close_device(AudioDirection direction) {
  if (direction == AudioDirection::playback) {
    if (!devices_->playback_open) return;
    // Sounds are marked unplayable before the device goes away, the reverse of opening, where they
    // become playable only once the device has started.
    set_sound_playable(false);
    devices_->backend->close(direction);
    devices_->playback_open = false;
    return;
  }
  if (devices_->capture_open) {
    devices_->backend->close(direction);
    devices_->capture_open = false;
  }
  // The backend returns only once the callback is over, so nothing refills
  // the capture queue after it is emptied here.
  std::lock_guard lock(capture_mutex_);
  capture_queue_.clear();
}

// Polls for lost devices and retries them, on the caller's clock. A loss seen at 1000 ms sets the
// first retry to 2000 ms. Both directions share next_reopen_ms, so if the other device is lost at
// 1600 ms, both are tried at 2600 ms.
void AudioEngine::watch_devices(int64_t now_ms) {
  if (!running_ || now_ms < devices_->next_watch_ms) return;
  devices_->next_watch_ms = now_ms + kDeviceWatchIntervalMs;
  constexpr AudioDirection kDirections[] = {AudioDirection::capture, AudioDirection::playback};
  bool lost_now = false;
  for (const AudioDirection direction : kDirections) {
    const bool capture = direction == AudioDirection::capture;
    const bool open = capture ? devices_->capture_open : devices_->playback_open;
    if (!open || !devices_->backend->lost(direction)) continue;
    // A lost device still counts as open in the backend, so it is closed here. This also clears
    // its open flag, which keeps the next poll from reporting the same loss again.
    close_device(direction);
    (capture ? devices_->capture_lost : devices_->playback_lost) = true;
    last_error_ = capture ? "the capture device was lost" : "the playback device was lost";
    log_device_failure(last_error_);
    if (!device_problem_.empty()) device_problem_ += "; ";
    device_problem_ += last_error_;
    lost_now = true;
  }
  if (lost_now) devices_->next_reopen_ms = now_ms + kDeviceReopenIntervalMs;
  if ((!devices_->capture_lost && !devices_->playback_lost) || now_ms < devices_->next_reopen_ms) return;
  devices_->next_reopen_ms = now_ms + kDeviceReopenIntervalMs;
  // Tried quietly: the loss was told once, and a device that is still away
  // fails the same way each time.
  for (const AudioDirection direction : kDirections) {
    const bool capture = direction == AudioDirection::capture;
    bool& lost = capture ? devices_->capture_lost : devices_->playback_lost;
    // Only a direction marked lost is retried. One that fails again keeps its mark and waits for
    // the next interval.
    if (!lost || start_device(direction) != OpenResult::started) continue;
    lost = false;
    (capture ? devices_->capture_open : devices_->playback_open) = true;
    if (!capture) set_sound_playable(true);
    if (log_level() >= kLogInfo) {
      log_write(kLogInfo, "audio", capture ? "the capture device is open again" : "the playback device is open again");
    }
  }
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

// Uses no engine state, only the given backend. An empty list can mean no devices, a failed init
// or a failed enumeration; after a successful init, quit runs in either case.
std::vector<DeviceEntry> AudioEngine::list_devices(AudioBackend& backend, bool playback) {
  std::vector<DeviceEntry> entries;
  if (!backend.init()) return entries;
  std::vector<BackendDevice> devices;
  if (backend.enumerate(playback ? AudioDirection::playback : AudioDirection::capture, devices)) {
    for (BackendDevice& device : devices) {
      // Braced initialisers are evaluated left to right, so the id is encoded from the name before
      // the name is moved away.
      entries.push_back({encode_device_id(device.name), std::move(device.name), device.is_default});
    }
  }
  backend.quit();
  return entries;
}

}  // namespace qv
