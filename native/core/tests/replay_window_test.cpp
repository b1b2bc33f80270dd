/*
 * Drives a replay window through sequences of counters and checks which it accepts and which it
 * refuses. Checking and marking are separate calls: a verdict leaves no trace, and only a later
 * mark makes a counter stale. The expected values pin a window of 1024 counters that ends at the
 * highest one marked.
 */
#include "core/replay_window.h"

#include <gtest/gtest.h>

#include <vector>

namespace qv {
namespace {

struct Step {
  uint32_t counter;
  bool fresh;  // expected verdict; fresh counters are then marked, as after a datagram opened
};

struct Scenario {
  const char* name;
  std::vector<Step> steps;
};

// With 2000 as the highest mark, 977 (1023 behind) is still fresh and 976 (1024 behind) is not.
TEST(ReplayWindow, Scenarios) {
  const std::vector<Scenario> scenarios = {
      {"a first counter is fresh wherever it starts", {{5000, true}, {5000, false}}},
      {"an exact repeat is dropped", {{0, true}, {1, true}, {1, false}, {0, false}}},
      {"reordered counters inside the window are accepted once",
       {{10, true}, {12, true}, {11, true}, {9, true}, {11, false}, {12, false}}},
      {"the oldest counter inside the window is still accepted", {{2000, true}, {2000 - 1023, true}}},
      {"a counter a whole window behind is dropped", {{2000, true}, {2000 - 1024, false}}},
      {"a jump of more than a window forgets the old counters",
       {{5, true}, {6, true}, {5000, true}, {4999, true}, {6, false}}},
      {"sliding step by step clears the slots it passes",
       {{3, true}, {500, true}, {1030, true}, {1027, true}, {500, false}, {3, false}}},
      {"a jump of exactly a window clears every slot",
       {{0, true}, {1, true}, {1025, true}, {1024, true}, {2, true}, {1, false}}},
      {"a slot reused one window later holds the new counter",
       {{3, true}, {3 + 1024, true}, {3 + 1024, false}, {3, false}}},
      {"the top of the counter range", {{0xFFFFFFFF, true}, {0xFFFFFFFF - 1023, true}, {0xFFFFFFFF - 1024, false}}},
  };
  for (const Scenario& scenario : scenarios) {
    ReplayWindow window;
    for (size_t i = 0; i < scenario.steps.size(); ++i) {
      const Step& step = scenario.steps[i];
      EXPECT_EQ(window.is_fresh(step.counter), step.fresh) << scenario.name << ", step " << i;
      // Refused counters stay unmarked, so each later verdict depends on accepted counters only.
      if (step.fresh) window.mark(step.counter);
    }
  }
}

TEST(ReplayWindow, CheckingAloneMarksNothing) {
  ReplayWindow window;
  window.mark(100);
  EXPECT_TRUE(window.is_fresh(99));
  EXPECT_TRUE(window.is_fresh(99));
  EXPECT_TRUE(window.is_fresh(101));
  window.mark(99);
  EXPECT_FALSE(window.is_fresh(99));
}

TEST(ReplayWindow, EveryCounterOfALongInOrderRunIsAcceptedOnceAndThenDropped) {
  ReplayWindow window;
  for (uint32_t counter = 0; counter < 5000; ++counter) {
    ASSERT_TRUE(window.is_fresh(counter)) << counter;
    window.mark(counter);
    ASSERT_FALSE(window.is_fresh(counter)) << counter;
    // The counter 1023 back is the oldest still inside the window, so its mark, not its age, must
    // refuse it. The guard also keeps the unsigned subtraction from wrapping below zero.
    if (counter >= 1023) {
      ASSERT_FALSE(window.is_fresh(counter - 1023)) << counter;
    }
  }
}

}  // namespace
}  // namespace qv
