#pragma once
// A queue of float samples in storage fixed at construction, so the audio
// callbacks never allocate. When full, appending drops the oldest samples:
// every queue of the engine keeps the newest audio.

#include <cstddef>
#include <memory>

namespace qv {

class SampleRing {
 public:
  explicit SampleRing(size_t capacity);

  size_t size() const { return size_; }
  size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }

  // Appends count samples, then drops the oldest beyond the capacity; of a
  // run longer than the capacity only its newest samples are stored.
  void push(const float* samples, size_t count);

  // Copies the count oldest samples to out (count <= size()) and removes them.
  void pop(float* out, size_t count);

  // out[j] += oldest[j] * scale(j) for j < count (count <= size()), then drops
  // them; scale is a callable that turns an index into a weight.
  template <typename Scale>
  void pop_add(float* out, size_t count, Scale scale);

  // Removes the count oldest samples (at most size()).
  void drop(size_t count);

  // Removes the count oldest samples (fade <= count, count + fade <= size()) and blends the
  // fade samples after them from the removed run's start into their own
  // values, so what plays next starts where the removed run began.
  void drop_cross_faded(size_t count, size_t fade);

  void clear() { head_ = size_ = 0; }

  // The sample at position index from the oldest (index < size()).
  float at(size_t index) const { return data_[wrap(head_ + index)]; }

 private:
  size_t wrap(size_t position) const { return position >= capacity_ ? position - capacity_ : position; }

  std::unique_ptr<float[]> data_;
  size_t capacity_;
  size_t head_ = 0;
  size_t size_ = 0;
};

template <typename Scale>
void SampleRing::pop_add(float* out, size_t count, Scale scale) {
  // Walk the two contiguous runs of the ring so the loop stays simple.
  const size_t first = count < capacity_ - head_ ? count : capacity_ - head_;
  const float* run = data_.get() + head_;
  for (size_t j = 0; j < first; ++j) out[j] += run[j] * scale(j);
  for (size_t j = first; j < count; ++j) out[j] += data_[j - first] * scale(j);
  drop(count);
}

}  // namespace qv
