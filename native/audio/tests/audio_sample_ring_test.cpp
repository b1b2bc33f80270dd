// The fixed-size sample queue behind every queue of the engine.

#include <gtest/gtest.h>

#include <vector>

#include "audio/sample_ring.h"

namespace qv {
namespace {

std::vector<float> numbers(float first, size_t count) {
  std::vector<float> v(count);
  for (size_t i = 0; i < count; ++i) v[i] = first + static_cast<float>(i);
  return v;
}

std::vector<float> pop_all(SampleRing& ring) {
  std::vector<float> out(ring.size());
  ring.pop(out.data(), out.size());
  return out;
}

TEST(SampleRing, KeepsOrderAcrossTheWrap) {
  SampleRing ring(8);
  const auto a = numbers(0, 6);
  ring.push(a.data(), a.size());
  std::vector<float> out(4);
  ring.pop(out.data(), 4);
  EXPECT_EQ(out, numbers(0, 4));
  const auto b = numbers(6, 5);  // wraps around the end of the storage
  ring.push(b.data(), b.size());
  EXPECT_EQ(ring.size(), 7u);
  EXPECT_EQ(ring.at(0), 4.0f);
  EXPECT_EQ(ring.at(6), 10.0f);
  EXPECT_EQ(pop_all(ring), numbers(4, 7));
  EXPECT_TRUE(ring.empty());
}

TEST(SampleRing, OverflowDropsTheOldest) {
  SampleRing ring(8);
  const auto a = numbers(0, 6);
  ring.push(a.data(), a.size());
  const auto b = numbers(6, 5);
  ring.push(b.data(), b.size());
  EXPECT_EQ(pop_all(ring), numbers(3, 8));
}

TEST(SampleRing, ARunLongerThanTheRingKeepsItsNewest) {
  SampleRing ring(8);
  const auto a = numbers(0, 3);
  ring.push(a.data(), a.size());
  const auto b = numbers(100, 20);
  ring.push(b.data(), b.size());
  EXPECT_EQ(pop_all(ring), numbers(112, 8));
}

TEST(SampleRing, PopAddWeighsAndDrainsAcrossTheWrap) {
  SampleRing ring(4);
  const auto a = numbers(1, 3);
  ring.push(a.data(), a.size());
  ring.drop(2);
  const auto b = numbers(4, 3);  // holds 3, 4, 5, 6 with the storage wrapped
  ring.push(b.data(), b.size());
  std::vector<float> out(4, 1.0f);
  ring.pop_add(out.data(), 3, [](size_t j) { return static_cast<float>(j); });
  EXPECT_EQ(out, (std::vector<float>{1.0f, 5.0f, 11.0f, 1.0f}));
  EXPECT_EQ(ring.size(), 1u);
  EXPECT_EQ(ring.at(0), 6.0f);
  ring.drop(5);
  EXPECT_TRUE(ring.empty());
}

TEST(SampleRing, ACrossFadedDropBlendsFromTheRemovedStartAcrossTheWrap) {
  SampleRing ring(8);
  const auto a = numbers(0, 5);
  ring.push(a.data(), a.size());
  ring.drop(5);
  // Holds 10, 20, ... 80 with the storage wrapped after the third.
  const std::vector<float> b = {10, 20, 30, 40, 50, 60, 70, 80};
  ring.push(b.data(), b.size());
  ring.drop_cross_faded(3, 2);
  // The two after the removed run start at 10 and go half way from 20 to 50.
  EXPECT_EQ(pop_all(ring), (std::vector<float>{10, 35, 60, 70, 80}));
}

}  // namespace
}  // namespace qv
