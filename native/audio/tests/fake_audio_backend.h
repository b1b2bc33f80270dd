#pragma once
// An audio backend without hardware: the test plays the backend's threads by
// calling run_capture and run_playback, and chooses which steps fail.

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "audio/audio_backend.h"

namespace qv::test {

class FakeAudioBackend final : public AudioBackend {
 public:
  struct Opened {
    AudioDirection direction;
    std::string name;
  };

  // What the test arranges; read by the calls below.
  bool fail_init = false;
  bool fail_enumerate = false;
  OpenResult capture_result = OpenResult::started;
  OpenResult playback_result = OpenResult::started;
  std::vector<BackendDevice> capture_devices;
  std::vector<BackendDevice> playback_devices;
  // An open device of that direction reports itself stopped (unplugged).
  bool capture_gone = false;
  bool playback_gone = false;

  // What the engine did.
  int init_calls = 0;
  int quit_calls = 0;
  std::vector<Opened> opened;  // every successful open, in order
  int close_calls = 0;
  // Told the name of every call ("init", "quit", "open", "close"); it can
  // outlive the fake, which its engine owns.
  std::function<void(const char*)> on_call;

  bool init() override {
    note("init");
    ++init_calls;
    return !fail_init;
  }
  void quit() override {
    note("quit");
    ++quit_calls;
  }

  bool enumerate(AudioDirection direction, std::vector<BackendDevice>& devices) override {
    if (fail_enumerate) return false;
    devices = direction == AudioDirection::capture ? capture_devices : playback_devices;
    return true;
  }

  OpenResult open(AudioDirection direction, const std::string& name, AudioBlockCallback callback, void* user) override {
    close(direction);
    note("open");
    const OpenResult result = direction == AudioDirection::capture ? capture_result : playback_result;
    if (result != OpenResult::started) return result;
    std::lock_guard lock(callback_mutex_);
    slot(direction) = {callback, user};
    opened.push_back({direction, name});
    return result;
  }

  // Like the real backend, closing waits for a callback in progress.
  void close(AudioDirection direction) override {
    std::lock_guard lock(callback_mutex_);
    if (!slot(direction).callback) return;
    note("close");
    slot(direction) = {};
    ++close_calls;
  }

  bool lost(AudioDirection direction) override {
    const bool gone = direction == AudioDirection::capture ? capture_gone : playback_gone;
    return gone && is_open(direction);
  }

  bool is_open(AudioDirection direction) {
    std::lock_guard lock(callback_mutex_);
    return slot(direction).callback != nullptr;
  }

  // One block through the open device's callback; false when it is closed.
  bool run_capture(float* block, size_t frames) { return run(AudioDirection::capture, block, frames); }
  bool run_playback(float* out, size_t frames) { return run(AudioDirection::playback, out, frames); }

 private:
  struct Slot {
    AudioBlockCallback callback = nullptr;
    void* user = nullptr;
  };

  void note(const char* call) {
    if (on_call) on_call(call);
  }

  Slot& slot(AudioDirection direction) { return direction == AudioDirection::capture ? capture_ : playback_; }

  bool run(AudioDirection direction, float* samples, size_t frames) {
    std::lock_guard lock(callback_mutex_);
    const Slot& s = slot(direction);
    if (!s.callback) return false;
    s.callback(s.user, samples, static_cast<uint32_t>(frames));
    return true;
  }

  std::mutex callback_mutex_;
  Slot capture_;
  Slot playback_;
};

}  // namespace qv::test
