#pragma once
// Remembers which packet counters of one type have been accepted, so a sealed
// datagram replayed by anyone on the path is dropped instead of acted on
// twice. A conforming sender never reuses a counter, so only copies and
// datagrams from before the window are lost.

#include <array>
#include <cstdint>

#include "core/wire_constants.h"

namespace qv {

class ReplayWindow {
 public:
  // False for a counter already marked or more than kReplayWindowSize - 1
  // below the highest marked; true otherwise (always before the first mark).
  bool is_fresh(uint32_t counter) const;

  // Records an accepted counter; call only after the datagram opened.
  void mark(uint32_t counter);

 private:
  static constexpr uint32_t kWordBits = 64;
  static_assert(kReplayWindowSize % kWordBits == 0);

  bool bit(uint32_t counter) const;
  void set_bit(uint32_t counter, bool value);

  // Bit (counter mod window) tells whether that counter was seen; only the
  // counters from highest_ - window + 1 to highest_ are meaningful.
  std::array<uint64_t, kReplayWindowSize / kWordBits> seen_{};
  uint32_t highest_ = 0;
  bool any_ = false;
};

}  // namespace qv
