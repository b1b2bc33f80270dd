#pragma once
// What /proc says about a running process: resident memory, and per thread
// the processor time and the times it went to sleep of its own accord (each
// such sleep ends in a wake-up).

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <thread>

namespace qv::desktop {

struct ThreadCounters {
  double cpu_seconds = 0;
  int64_t voluntary_switches = 0;
};

// Resident memory in MiB; 0 when the process is gone.
double ResidentMiB(int64_t pid);
// Summed over the threads that share a name; the main thread is "main".
std::map<std::string, ThreadCounters> ThreadsByName(int64_t pid);

// The longest stretch the interface thread spent without sleeping, from its
// state in /proc read every millisecond: what a tick and the frame after it
// keep the user waiting, without the probe's way through the network. A
// sleep shorter than the sampling step can go unseen and join two stretches.
class BusyWatch {
 public:
  explicit BusyWatch(int64_t pid);
  ~BusyWatch();
  BusyWatch(const BusyWatch&) = delete;
  BusyWatch& operator=(const BusyWatch&) = delete;

  // Stops the sampling (once) and gives the longest stretch in ms.
  double StopAndTakeLongestMs();

 private:
  void Sample(const std::string& stat_path);

  std::atomic<bool> stop_{false};
  double longest_ms_ = 0;
  std::thread sampler_;
};

}  // namespace qv::desktop
