/*
 * Holds a sliding bitmap of counters, indexed by counter modulo the window size. is_fresh only
 * reads it, while mark alone moves the window, clears slots being reused and sets the bit.
 */
#include "core/replay_window.h"

namespace qv {

bool ReplayWindow::is_fresh(uint32_t counter) const {
  if (!any_ || counter > highest_) return true;
  if (highest_ - counter >= kReplayWindowSize) return false;
  return !bit(counter);
}

void ReplayWindow::mark(uint32_t counter) {
  if (!any_) {
    seen_.fill(0);
    highest_ = counter;
    any_ = true;
  } else if (counter > highest_) {
    // Slots of the counters the window slides past are forgotten; a jump of
    // a whole window or more forgets everything.
    if (counter - highest_ >= kReplayWindowSize) {
      seen_.fill(0);
    } else {
      // A slot still holds the bit of the counter one window earlier. Going from 10 to 13 clears
      // 11 and 12; 13 itself is set below.
      for (uint32_t c = highest_ + 1; c != counter; ++c) set_bit(c, false);
    }
    highest_ = counter;
  } else if (highest_ - counter >= kReplayWindowSize) {
    return;
  }
  set_bit(counter, true);
}

bool ReplayWindow::bit(uint32_t counter) const {
  const uint32_t slot = counter % kReplayWindowSize;
  return ((seen_[slot / kWordBits] >> (slot % kWordBits)) & 1U) != 0;
}

void ReplayWindow::set_bit(uint32_t counter, bool value) {
  const uint32_t slot = counter % kReplayWindowSize;
  const uint64_t mask = uint64_t{1} << (slot % kWordBits);
  if (value) {
    seen_[slot / kWordBits] |= mask;
  } else {
    seen_[slot / kWordBits] &= ~mask;
  }
}

}  // namespace qv
