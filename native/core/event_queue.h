#pragma once
// The bounded queue of event texts between a client's network thread and the
// caller's poll. Bounded by count and by bytes: the oldest events go first,
// so a burst from the server can never grow memory without limit.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

namespace qv {

class EventQueue {
 public:
  static constexpr size_t kMaxEvents = 4096;
  static constexpr size_t kMaxBytes = 64u * 1024u * 1024u;

  // Drops the oldest texts until the new one fits both bounds, then appends it.
  void push(std::string text);

  // The buffer rule: the oldest text and its NUL are copied, and the event
  // taken, only when buffer is not null and capacity is at least length + 1;
  // otherwise nothing is copied and ~length is returned. 0 when empty.
  int poll(char* buffer, int capacity);

  void clear();
  size_t size() const;
  // Events pushed out by the bounds since construction.
  uint64_t dropped() const;

 private:
  mutable std::mutex mutex_;
  std::deque<std::string> events_;
  size_t bytes_ = 0;
  uint64_t dropped_ = 0;
};

}  // namespace qv
