#pragma once
// Time sources of the native core. Every timer counts monotonic_ms; the
// source behind it is replaceable so tests drive time-outs without sleeping.

#include <cstdint>
#include <string>

namespace qv {

using MonotonicSource = int64_t (*)();

// Whole milliseconds since the system started (CLOCK_MONOTONIC), or the
// installed test source.
int64_t monotonic_ms();

// How long a replaced source lets a sleeper wait by default (see below).
constexpr int64_t kReplacedClockWaitLimitMs = 5;

// Installs a replacement source; nullptr restores the system clock.
// Returns the source that was installed before. A replaced source moves when
// its owner says so, not with real time, so a thread sleeping until one of
// its deadlines looks at it again after wait_limit_ms of real time at most.
MonotonicSource set_monotonic_source(MonotonicSource source, int64_t wait_limit_ms = kReplacedClockWaitLimitMs);

// The longest real wait for a deadline on monotonic_ms: INT64_MAX for the
// system clock, the installed source's limit otherwise.
int64_t monotonic_wait_limit_ms();

// Whole seconds since 1970-01-01 00:00 UTC (truncated).
int64_t wall_clock_seconds();

// Local date and time as "YYYY-MM-DD hh:mm:ss".
std::string local_timestamp(int64_t seconds_since_epoch);

}  // namespace qv
