#pragma once
// One end of a named pipe that stands in for a sound device: a thread moves
// one 960-sample block through it every 20 ms on an absolute schedule, as a
// sound card's clock would, and notes when each block went through. The pipe
// buffer is cut to one page so the client cannot run far ahead of the clock.
// Feeding, a client that does not read holds the thread up, as a sound card's
// capture buffer would hold the samples. Draining, a block that is not there
// in time is played as silence and counted, as a sound card's underrun: the
// card never waits, and the client never gets to catch up in a burst.

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tools/voicesoak/playback_analysis.h"

namespace qv::soak {

class PacedPipe {
 public:
  enum class Way { feed, drain };
  // feed: source(block_index, block) fills each block written, and its index
  // counts from the moment recording starts (silence before that).
  using Source = std::function<void(size_t block_index, float* block)>;

  PacedPipe(std::string path, Way way, Source source = {});
  ~PacedPipe();
  PacedPipe(const PacedPipe&) = delete;
  PacedPipe& operator=(const PacedPipe&) = delete;

  // From now on every block is kept with its time.
  void start_recording() { recording_.store(true); }
  // Ends the thread; what was kept can then be taken.
  void stop();
  const TimedBlocks& recorded() const { return recorded_; }
  // How far behind its schedule the thread fell at worst while recording.
  double worst_lateness_ms() const { return worst_lateness_ms_; }
  // Draining: the blocks the client did not deliver in time (device underruns).
  const std::vector<bool>& underruns() const { return underruns_; }
  // Whether the thread ran with a real-time priority.
  bool realtime() const { return realtime_; }

 private:
  void run();

  std::string path_;
  Way way_;
  Source source_;
  std::atomic<bool> recording_{false};
  std::atomic<bool> stop_{false};
  TimedBlocks recorded_;
  double worst_lateness_ms_ = 0.0;
  std::vector<bool> underruns_;
  bool realtime_ = false;
  std::thread thread_;
};

}  // namespace qv::soak
