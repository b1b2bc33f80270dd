// The event queue between the network thread and the poller: the buffer
// rule, and the bounds by count and by bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/event_queue.h"

namespace qv {
namespace {

std::string take(EventQueue& queue) {
  std::vector<char> buffer(2 * 1024 * 1024);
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

TEST(EventQueueTest, ClearEmptiesButKeepsTheDropCount) {
  EventQueue queue;
  for (int i = 0; i < 4100; ++i) queue.push("e");
  queue.clear();
  EXPECT_EQ(queue.size(), 0u);
  EXPECT_EQ(queue.dropped(), 4u);
  EXPECT_EQ(queue.poll(nullptr, 0), 0);
}

}  // namespace
}  // namespace qv
