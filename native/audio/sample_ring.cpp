/*
 * Keeps the newest samples of a stream in a circular buffer, where head_ marks the oldest one and
 * size_ how many follow it. Copies split in two at the end of the storage, and both push and pop
 * free space through drop.
 */
#include "audio/sample_ring.h"

#include <algorithm>
#include <cstring>

namespace qv {

SampleRing::SampleRing(size_t capacity)
    // Left uninitialised: a large queue that is never filled costs no memory.
    : data_(std::make_unique_for_overwrite<float[]>(capacity)), capacity_(capacity) {}

void SampleRing::push(const float* samples, size_t count) {
  if (count == 0) return;
  if (count >= capacity_) {
    // Only the newest capacity_ samples survive.
    std::memcpy(data_.get(), samples + (count - capacity_), capacity_ * sizeof(float));
    head_ = 0;
    size_ = capacity_;
    return;
  }
  // Room is made before writing: with capacity 10 and 8 held, a push of 5 drops 3 and ends at 10.
  const size_t overflow = size_ + count > capacity_ ? size_ + count - capacity_ : 0;
  drop(overflow);
  const size_t tail = wrap(head_ + size_);
  const size_t first = std::min(count, capacity_ - tail);
  std::memcpy(data_.get() + tail, samples, first * sizeof(float));
  std::memcpy(data_.get(), samples + first, (count - first) * sizeof(float));
  size_ += count;
}

void SampleRing::pop(float* out, size_t count) {
  const size_t first = std::min(count, capacity_ - head_);
  std::memcpy(out, data_.get() + head_, first * sizeof(float));
  std::memcpy(out + first, data_.get(), (count - first) * sizeof(float));
  drop(count);
}

void SampleRing::drop(size_t count) {
  count = std::min(count, size_);
  head_ = wrap(head_ + count);
  size_ -= count;
  if (size_ == 0) head_ = 0;
}

void SampleRing::drop_cross_faded(size_t count, size_t fade) {
  for (size_t j = 0; j < fade; ++j) {
    // The weight starts at 0, so with a fade of 4 the removed run contributes 1, 0.75, 0.5 and
    // 0.25.
    const float weight = static_cast<float>(j) / static_cast<float>(fade);
    float& kept = data_[wrap(head_ + count + j)];
    kept = at(j) * (1.0f - weight) + kept * weight;
  }
  drop(count);
}

}  // namespace qv
