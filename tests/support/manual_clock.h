#pragma once
// A test clock behind monotonic_ms. It starts far above 0 so code that treats
// 0 as "never" cannot pass by accident, and only moves when told to.

#include <cstdint>

#include "core/clock.h"

namespace qv::test {

class ScopedManualClock {
 public:
  static constexpr int64_t kStart = 1'000'000'000;

  // wait_limit_ms: how long a thread sleeping until a deadline on this clock
  // waits in real time before it looks again (see set_monotonic_source).
  explicit ScopedManualClock(int64_t start_ms = kStart, int64_t wait_limit_ms = kReplacedClockWaitLimitMs);
  ~ScopedManualClock();
  ScopedManualClock(const ScopedManualClock&) = delete;
  ScopedManualClock& operator=(const ScopedManualClock&) = delete;

  int64_t now() const;
  void advance(int64_t ms);
  void set(int64_t ms);

 private:
  MonotonicSource previous_;
};

}  // namespace qv::test
