/*
 * Keeps event texts in arrival order under one mutex, evicting from the front when a bound is hit.
 * push counts losses through note_loss, and poll later turns the count into a notice that goes out
 * ahead of the queued events.
 */
#include "core/event_queue.h"

#include <utility>

#include "core/session_commands.h"
#include "core/text_result.h"

namespace qv {

void EventQueue::note_loss() {
  ++dropped_;
  // Only the first untold loss restarts the count, so continuing losses can't keep postponing the
  // notice.
  if (lost_untold_++ == 0) taken_since_loss_ = 0;
}

void EventQueue::push(std::string text) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Making room for it would empty the queue and still not bound it.
  if (text.size() > kMaxBytes) {
    note_loss();
    return;
  }
  while (!events_.empty() && (events_.size() >= kMaxEvents || bytes_ + text.size() > kMaxBytes)) {
    bytes_ -= events_.front().size();
    events_.pop_front();
    note_loss();
  }
  bytes_ += text.size();
  events_.push_back(std::move(text));
}

int EventQueue::poll(char* buffer, int capacity) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A notice already fixed keeps its text, and newer losses wait for the next one.
  if (notice_.empty() && lost_untold_ > 0 && (events_.empty() || taken_since_loss_ >= kMaxEvents)) {
    notice_ = events_lost_text(lost_untold_);
    lost_untold_ = 0;
  }
  if (!notice_.empty()) {
    const int result = copy_text_result(notice_, buffer, capacity);
    if (result >= 0) notice_.clear();
    return result;
  }
  if (events_.empty()) return 0;
  const int result = copy_text_result(events_.front(), buffer, capacity);
  if (result >= 0) {
    bytes_ -= events_.front().size();
    events_.pop_front();
    ++taken_since_loss_;
  }
  return result;
}

void EventQueue::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  events_.clear();
  bytes_ = 0;
  // With this at zero, the next loss restarts taken_since_loss_, so that needs no reset here.
  lost_untold_ = 0;
  notice_.clear();
}

size_t EventQueue::size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return events_.size();
}

uint64_t EventQueue::dropped() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return dropped_;
}

}  // namespace qv
