#pragma once
// The bounded queue of event texts between a client's network thread and the
// caller's poll. Bounded by count and by bytes: the oldest events go first,
// so a burst from the server can never grow memory without limit.
//
// Events pushed out are not lost silently: the poller gets a notice of its
// own ("notifyeventslost count=<n>") once it has caught up with the queue,
// or after a queue's worth of events while a flood goes on, so a burst
// gives one notice rather than one per poll.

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

  // Drops the oldest texts until the new one fits both bounds, then appends
  // it; a text larger than kMaxBytes alone is dropped instead (and counted
  // and told as lost like the others).
  void push(std::string text);

  // The buffer rule: the oldest text and its NUL are copied, and the event
  // taken, only when buffer is not null and capacity is at least length + 1;
  // otherwise nothing is copied and ~length is returned. 0 when empty.
  // A waiting loss notice is handed out under the same rule, its text fixed
  // once offered so a second call with the size asked for takes it.
  int poll(char* buffer, int capacity);

  // Also forgets the losses not yet told.
  void clear();
  size_t size() const;
  // Events pushed out by the bounds since construction.
  uint64_t dropped() const;

 private:
  // Counts one event lost; mutex_ held.
  void note_loss();

  mutable std::mutex mutex_;
  std::deque<std::string> events_;
  size_t bytes_ = 0;
  uint64_t dropped_ = 0;
  // Losses since the last notice was fixed, and events taken since the
  // first of them.
  uint64_t lost_untold_ = 0;
  size_t taken_since_loss_ = 0;
  // The notice offered to the poller and not yet taken; empty when none.
  std::string notice_;
};

}  // namespace qv
