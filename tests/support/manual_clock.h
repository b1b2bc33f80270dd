#pragma once
// A test clock behind monotonic_ms. It starts far above 0 so code that treats
// 0 as "never" cannot pass by accident, and only moves when told to.

#include <cstdint>

#include "core/clock.h"

namespace qv::test {

class ScopedManualClock {
 public:
  static constexpr int64_t kStart = 1'000'000'000;

  explicit ScopedManualClock(int64_t start_ms = kStart);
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
