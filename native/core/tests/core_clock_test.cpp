// The clock seam behind every native timer, and the wall clock.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "core/clock.h"
#include "tests/support/manual_clock.h"

namespace qv {
namespace {

// A constant reading that tells this source apart from the system clock.
int64_t fixed_source() { return 42; }

TEST(Clock, ManualClockDrivesMonotonicTimeAndRestoresTheSystemClock) {
  const int64_t system_before = monotonic_ms();
  {
    test::ScopedManualClock clock;
    EXPECT_EQ(monotonic_ms(), test::ScopedManualClock::kStart);
    clock.advance(500);
    EXPECT_EQ(monotonic_ms(), test::ScopedManualClock::kStart + 500);
    clock.set(7);
    EXPECT_EQ(monotonic_ms(), 7);
  }
  // The manual clock went out of scope above, so this reading must come from the system again, not
  // from the last value set.
  const int64_t system_after = monotonic_ms();
  EXPECT_GE(system_after, system_before);
  EXPECT_NE(system_after, 7);
}

TEST(Clock, SetSourceReturnsThePreviousOneAndNullRestoresTheSystem) {
  // A null previous source stands for the system clock, so this expects no source to be left
  // installed by an earlier test.
  EXPECT_EQ(set_monotonic_source(&fixed_source), nullptr);
  EXPECT_EQ(monotonic_ms(), 42);
  EXPECT_EQ(set_monotonic_source(nullptr), &fixed_source);
  EXPECT_NE(monotonic_ms(), 42);
}

TEST(Clock, WallClockIsWholeSecondsSinceTheEpoch) {
  const int64_t before = static_cast<int64_t>(std::time(nullptr));
  const int64_t now = wall_clock_seconds();
  const int64_t after = static_cast<int64_t>(std::time(nullptr));
  // time() may read a coarse clock a tick behind the precise one.
  EXPECT_GE(now, before);
  EXPECT_LE(now, after + 1);
}

TEST(Clock, LocalTimestampPadsEveryField) {
  // Fixes the zone at UTC, and tzset makes the C library take it up; otherwise the expected texts
  // would depend on the machine's zone.
  setenv("TZ", "UTC0", 1);
  tzset();
  EXPECT_EQ(local_timestamp(0), "1970-01-01 00:00:00");
  EXPECT_EQ(local_timestamp(1772701447), "2026-03-05 09:04:07");
  EXPECT_EQ(local_timestamp(253402300799), "9999-12-31 23:59:59");
}

}  // namespace
}  // namespace qv
