/*
 * Reads the system's clocks and keeps the replaceable monotonic source, with its wait limit, in
 * two atomics, so threads can call through the source without a lock while another swaps it.
 */
#include "core/clock.h"

#include <atomic>
#include <cstdint>
#include <ctime>

#include "core/text_util.h"

namespace qv {
namespace {

int64_t system_monotonic_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Widened before the multiplication, so the product is computed in 64 bits; 12 s and 345,678,901
  // ns give 12,345.
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

std::atomic<MonotonicSource> g_source{&system_monotonic_ms};
std::atomic<int64_t> g_wait_limit_ms{INT64_MAX};

}  // namespace

int64_t monotonic_ms() { return g_source.load(std::memory_order_acquire)(); }

MonotonicSource set_monotonic_source(MonotonicSource source, int64_t wait_limit_ms) {
  // Stored before the source is swapped: a thread that sees the new source also sees the limit
  // that came with it.
  g_wait_limit_ms.store(source ? wait_limit_ms : INT64_MAX, std::memory_order_release);
  MonotonicSource previous = g_source.exchange(source ? source : &system_monotonic_ms, std::memory_order_acq_rel);
  // The system clock is reported as nullptr, so handing the result back restores it; the limit is
  // not returned.
  return previous == &system_monotonic_ms ? nullptr : previous;
}

int64_t monotonic_wait_limit_ms() { return g_wait_limit_ms.load(std::memory_order_acquire); }

int64_t wall_clock_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec);
}

std::string local_timestamp(int64_t seconds_since_epoch) {
  const time_t t = static_cast<time_t>(seconds_since_epoch);
  tm local{};
  localtime_r(&t, &local);
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 print as 2024-01.
  return format_text("%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                     local.tm_hour, local.tm_min, local.tm_sec);
}

}  // namespace qv
