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

// Installs a replacement source; nullptr restores the system clock.
// Returns the source that was installed before.
MonotonicSource set_monotonic_source(MonotonicSource source);

// Whole seconds since 1970-01-01 00:00 UTC (truncated).
int64_t wall_clock_seconds();

// Local date and time as "YYYY-MM-DD hh:mm:ss".
std::string local_timestamp(int64_t seconds_since_epoch);

}  // namespace qv
