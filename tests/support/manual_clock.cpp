/*
 * Keeps the time in one atomic shared by every instance; the constructor installs its reader as
 * the monotonic source and the destructor puts the previous source back.
 */
#include "tests/support/manual_clock.h"

#include <atomic>

namespace qv::test {
namespace {
std::atomic<int64_t> g_manual_now{0};
int64_t manual_now() { return g_manual_now.load(std::memory_order_acquire); }
}  // namespace

ScopedManualClock::ScopedManualClock(int64_t start_ms, int64_t wait_limit_ms) {
  // Stored before the source is installed, so its first reading is already start_ms.
  g_manual_now.store(start_ms, std::memory_order_release);
  previous_ = set_monotonic_source(&manual_now, wait_limit_ms);
}

ScopedManualClock::~ScopedManualClock() { set_monotonic_source(previous_); }

int64_t ScopedManualClock::now() const { return manual_now(); }
void ScopedManualClock::advance(int64_t ms) { g_manual_now.fetch_add(ms, std::memory_order_acq_rel); }
void ScopedManualClock::set(int64_t ms) { g_manual_now.store(ms, std::memory_order_release); }

}  // namespace qv::test
