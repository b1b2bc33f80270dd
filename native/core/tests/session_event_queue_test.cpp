// The event queue between the network thread and the poller: the buffer
// rule, the bounds by count and by bytes, and the notice of what the bounds
// pushed out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/event_queue.h"

namespace qv {
namespace {

std::string take(EventQueue& queue) {
  // One buffer for every take: thousands of fresh 2 MiB buffers took
  // minutes under AddressSanitizer.
  static std::vector<char> buffer(2 * 1024 * 1024);
  const int length = queue.poll(buffer.data(), static_cast<int>(buffer.size()));
  return length > 0 ? std::string(buffer.data(), static_cast<size_t>(length)) : std::string();
}

TEST(EventQueueTest, PollCopiesOnlyWhenTheTextAndItsNulFit) {
  EventQueue queue;
  EXPECT_EQ(queue.poll(nullptr, 0), 0);
  queue.push("welcome");
  char buffer[16];
  std::fill(std::begin(buffer), std::end(buffer), 'x');
  EXPECT_EQ(queue.poll(nullptr, 100), -8);
  EXPECT_EQ(queue.poll(buffer, 7), -8);
  EXPECT_EQ(queue.poll(buffer, -5), -8);
  EXPECT_EQ(buffer[0], 'x');
  EXPECT_EQ(queue.size(), 1u);
  EXPECT_EQ(queue.poll(buffer, 8), 7);
  EXPECT_STREQ(buffer, "welcome");
  EXPECT_EQ(queue.size(), 0u);
}

TEST(EventQueueTest, The4097thEventPushesOutTheOldest) {
  EventQueue queue;
  for (int i = 0; i < 4097; ++i) queue.push("e" + std::to_string(i));
  EXPECT_EQ(queue.size(), 4096u);
  EXPECT_EQ(queue.dropped(), 1u);
  EXPECT_EQ(take(queue), "e1");
}

TEST(EventQueueTest, BytesAreBoundedTooDroppingTheOldest) {
  EventQueue queue;
  const std::string megabyte(1024 * 1024, 'm');
  for (int i = 0; i < 70; ++i) queue.push(std::to_string(i % 10) + megabyte);
  // 64 MiB hold 63 of these texts (each a byte over 1 MiB).
  EXPECT_EQ(queue.size(), 63u);
  EXPECT_EQ(queue.dropped(), 7u);
  EXPECT_EQ(take(queue).substr(0, 1), "7");
  queue.push("small");
  EXPECT_EQ(queue.size(), 63u);
}

TEST(EventQueueTest, ATextLargerThanTheByteBoundIsRefusedAndTheOthersStay) {
  EventQueue queue;
  queue.push("before");
  queue.push(std::string(EventQueue::kMaxBytes + 1, 'x'));
  queue.push("after");
  EXPECT_EQ(queue.size(), 2u);
  EXPECT_EQ(queue.dropped(), 1u);
  EXPECT_EQ(take(queue), "before");
  EXPECT_EQ(take(queue), "after");
  // The refused text is told as lost like one the bounds pushed out.
  EXPECT_EQ(take(queue), "notifyeventslost count=1");
  // A text of exactly the bound still fits, alone.
  queue.push("small");
  queue.push(std::string(EventQueue::kMaxBytes, 'y'));
  EXPECT_EQ(queue.size(), 1u);
  EXPECT_EQ(queue.dropped(), 2u);
}

TEST(EventQueueTest, ClearEmptiesButKeepsTheDropCount) {
  EventQueue queue;
  for (int i = 0; i < 4100; ++i) queue.push("e");
  queue.clear();
  EXPECT_EQ(queue.size(), 0u);
  EXPECT_EQ(queue.dropped(), 4u);
  EXPECT_EQ(queue.poll(nullptr, 0), 0);
}

std::vector<std::string> take_all(EventQueue& queue) {
  std::vector<std::string> taken;
  for (std::string text = take(queue); !text.empty(); text = take(queue)) taken.push_back(std::move(text));
  return taken;
}

TEST(EventQueueLossTest, TheLossIsToldOnceThePollerHasCaughtUp) {
  EventQueue queue;
  for (int i = 0; i < 5000; ++i) queue.push("e" + std::to_string(i));
  const std::vector<std::string> taken = take_all(queue);
  ASSERT_EQ(taken.size(), 4097u);
  EXPECT_EQ(taken.front(), "e904");
  EXPECT_EQ(taken[4095], "e4999");
  EXPECT_EQ(taken.back(), "notifyeventslost count=904");
  EXPECT_EQ(queue.poll(nullptr, 0), 0);
}

TEST(EventQueueLossTest, AFloodThatNeverLetsThePollerCatchUpIsToldAfterAQueuesWorth) {
  EventQueue queue;
  for (int i = 0; i < 4097; ++i) queue.push("e");
  // Every event taken is replaced by two: the queue stays full.
  int notices = 0;
  int taken = 0;
  while (notices == 0 && taken < 10'000) {
    const std::string text = take(queue);
    if (text.rfind("notifyeventslost", 0) == 0) {
      ++notices;
      EXPECT_EQ(taken, 4096);
      // One lost before the first poll, one for each of the 4096 taken since.
      EXPECT_EQ(text, "notifyeventslost count=4097");
    } else {
      ++taken;
    }
    queue.push("e");
    queue.push("e");
  }
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(queue.size(), 4096u);
}

TEST(EventQueueLossTest, TheNoticeFollowsTheBufferRuleAndKeepsItsText) {
  EventQueue queue;
  for (int i = 0; i < 4097; ++i) queue.push("e");
  for (int i = 0; i < 4096; ++i) ASSERT_EQ(take(queue), "e");
  const std::string notice = "notifyeventslost count=1";
  const int needed = queue.poll(nullptr, 0);
  EXPECT_EQ(needed, ~static_cast<int>(notice.size()));
  // More losses before the poller comes back with the room it was told.
  for (int i = 0; i < 4098; ++i) queue.push("f");
  std::vector<char> buffer(static_cast<size_t>(-needed));
  ASSERT_EQ(queue.poll(buffer.data(), -needed), static_cast<int>(notice.size()));
  EXPECT_EQ(std::string(buffer.data()), notice);
  const std::vector<std::string> rest = take_all(queue);
  ASSERT_EQ(rest.size(), 4097u);
  EXPECT_EQ(rest.back(), "notifyeventslost count=2");
}

TEST(EventQueueLossTest, ClearForgetsTheLossesNotYetTold) {
  EventQueue queue;
  for (int i = 0; i < 4100; ++i) queue.push("old");
  queue.clear();
  queue.push("new");
  EXPECT_EQ(take_all(queue), std::vector<std::string>{"new"});
}

}  // namespace
}  // namespace qv
