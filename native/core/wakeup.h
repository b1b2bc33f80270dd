#pragma once
// A signal that ends a thread's wait from another thread: the network thread
// sleeps on it beside its socket, and whoever hands it work (a queued
// command, a captured frame, a stop) signals. Signals made while nobody
// waits are kept until the next wait, and several count as one.

namespace qv {

class Wakeup {
 public:
  Wakeup();
  ~Wakeup();
  Wakeup(const Wakeup&) = delete;
  Wakeup& operator=(const Wakeup&) = delete;

  // Any thread, the audio callbacks included: one non-blocking write.
  void signal() noexcept;
  // Forgets the signals made so far; the waiting thread calls it when woken.
  void clear() noexcept;
  // Readable while a signal is pending; -1 when none could be made (the
  // waiter then only wakes on its own time-out).
  int fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace qv
