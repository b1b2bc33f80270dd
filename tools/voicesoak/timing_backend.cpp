/*
 * Stands between the client and the SDL backend: open() hands SDL its own callback, which notes
 * the time and then passes the block on.
 */
#include "tools/voicesoak/timing_backend.h"

#include <chrono>

namespace qv::soak {

double monotonic_now_ms() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

TimingBackend::TimingBackend(size_t capacity) : inner_(make_sdl_audio_backend()) {
  for (auto& times : times_) times = std::make_unique<CallbackTimes>(capacity);
}

OpenResult TimingBackend::open(AudioDirection direction, const std::string& name, AudioBlockCallback callback,
                               void* user) {
  Target& target = targets_[index(direction)];
  // Filled before the inner open, since callbacks may start at once; SDL's side keeps this
  // address, so it must be a member, not a local.
  target = Target{callback, user, times_[index(direction)].get()};
  return inner_->open(direction, name, &TimingBackend::on_block, &target);
}

void TimingBackend::on_block(void* target_pointer, float* samples, uint32_t frames) {
  const auto* target = static_cast<const Target*>(target_pointer);
  // Stamped first, so the client's own processing time does not shift it.
  target->times->record(monotonic_now_ms());
  target->callback(target->user, samples, frames);
}

}  // namespace qv::soak
