/*
 * Stands between the audio engine and the SDL backend. open() keeps the engine's callback and
 * passes the inner backend a static callback of its own, with this object as the user pointer. A
 * captured block therefore goes through the tap before the engine sees it, and a played block is
 * measured after the engine has filled it. The test and the backend share one AudioTap, whose
 * fields are atomic so that a test can read and set them while audio callbacks run.
 */
#pragma once
// The real SDL backend with a tap on both directions: while asked, captured
// blocks are replaced by a tone (the dummy driver captures silence), and
// every played block is measured. Tests hear what the engine plays without
// a mock engine.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "audio/audio_backend.h"

namespace qv::test {

struct AudioTap {
  std::atomic<bool> tone{false};
  std::atomic<float> loudest_played{0.0f};  // peak since the last reset
  std::atomic<int> played_blocks{0};
  std::atomic<int> silent_blocks_in_a_row{0};
  void reset_loudest() { loudest_played.store(0.0f); }
};

class TappedAudioBackend : public AudioBackend {
 public:
  explicit TappedAudioBackend(std::shared_ptr<AudioTap> tap) : inner_(make_sdl_audio_backend()), tap_(std::move(tap)) {}

  bool init() override { return inner_->init(); }
  void quit() override { inner_->quit(); }
  bool enumerate(AudioDirection direction, std::vector<BackendDevice>& devices) override {
    return inner_->enumerate(direction, devices);
  }

  OpenResult open(AudioDirection direction, const std::string& name, AudioBlockCallback callback, void* user) override {
    Target& target = direction == AudioDirection::capture ? capture_ : playback_;
    // Stored before the inner open, since a device may call back before that call returns.
    target = Target{callback, user};
    return inner_->open(direction, name, direction == AudioDirection::capture ? &on_capture : &on_playback, this);
  }

  void close(AudioDirection direction) override { inner_->close(direction); }

 private:
  struct Target {
    AudioBlockCallback callback = nullptr;
    void* user = nullptr;
  };

  static void on_capture(void* self_pointer, float* samples, uint32_t frames) {
    auto* self = static_cast<TappedAudioBackend*>(self_pointer);
    if (self->tap_->tone.load()) {
      // Each sample moves the phase by 440/48000 of a turn, so one period takes about 109 samples.
      // The phase carries over to the next block, which keeps the tone free of jumps at block
      // borders.
      for (uint32_t i = 0; i < frames; ++i) {
        samples[i] = 0.5f * static_cast<float>(std::sin(self->phase_));
        self->phase_ += 2.0 * std::numbers::pi * 440.0 / 48000.0;
      }
    }
    self->capture_.callback(self->capture_.user, samples, frames);
  }

  static void on_playback(void* self_pointer, float* samples, uint32_t frames) {
    auto* self = static_cast<TappedAudioBackend*>(self_pointer);
    self->playback_.callback(self->playback_.user, samples, frames);
    float peak = 0.0f;
    for (uint32_t i = 0; i < frames; ++i) peak = std::max(peak, std::fabs(samples[i]));
    AudioTap& tap = *self->tap_;
    if (peak > tap.loudest_played.load()) tap.loudest_played.store(peak);
    // One louder block ends the run: peaks of 0.0005, 0.0002 and 0.01 leave the count at 1, 2 and
    // 0.
    tap.silent_blocks_in_a_row.store(peak < 1e-3f ? tap.silent_blocks_in_a_row.load() + 1 : 0);
    // Raised last, so a test that sees the new count also sees this block's peak taken into
    // account.
    tap.played_blocks.fetch_add(1);
  }

  std::unique_ptr<AudioBackend> inner_;
  std::shared_ptr<AudioTap> tap_;
  Target capture_;
  Target playback_;
  double phase_ = 0.0;  // capture thread only
};

}  // namespace qv::test
