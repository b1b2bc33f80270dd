#pragma once
// The real SDL backend with a clock on both directions: the monotonic time
// of every capture and playback callback, kept in room fixed at the start so
// the callbacks never allocate. What a soak run reads to tell a starved
// device thread from a late packet.

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "audio/audio_backend.h"

namespace qv::soak {

// steady_clock in milliseconds: the same clock in every process of a run.
double monotonic_now_ms();

class CallbackTimes {
 public:
  explicit CallbackTimes(size_t capacity) : times_(capacity) {}
  void record(double ms) {
    const size_t at = count_.load(std::memory_order_relaxed);
    if (at >= times_.size()) return;
    times_[at] = ms;
    count_.store(at + 1, std::memory_order_release);
  }
  std::vector<double> taken() const {
    return {times_.begin(), times_.begin() + static_cast<std::ptrdiff_t>(count_.load(std::memory_order_acquire))};
  }

 private:
  std::vector<double> times_;
  std::atomic<size_t> count_{0};
};

class TimingBackend final : public AudioBackend {
 public:
  explicit TimingBackend(size_t capacity);

  bool init() override { return inner_->init(); }
  void quit() override { inner_->quit(); }
  bool enumerate(AudioDirection direction, std::vector<BackendDevice>& devices) override {
    return inner_->enumerate(direction, devices);
  }
  OpenResult open(AudioDirection direction, const std::string& name, AudioBlockCallback callback, void* user) override;
  void close(AudioDirection direction) override { inner_->close(direction); }

  // Read once the devices are closed.
  const CallbackTimes& times(AudioDirection direction) const { return *times_[index(direction)]; }

 private:
  struct Target {
    AudioBlockCallback callback = nullptr;
    void* user = nullptr;
    CallbackTimes* times = nullptr;
  };
  static size_t index(AudioDirection direction) { return direction == AudioDirection::capture ? 0 : 1; }
  static void on_block(void* target, float* samples, uint32_t frames);

  std::unique_ptr<AudioBackend> inner_;
  std::array<std::unique_ptr<CallbackTimes>, 2> times_;
  std::array<Target, 2> targets_{};
};

}  // namespace qv::soak
