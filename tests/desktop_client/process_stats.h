#pragma once
// What /proc says about a running process: resident memory, and per thread
// the processor time and the times it went to sleep of its own accord (each
// such sleep ends in a wake-up).

#include <cstdint>
#include <map>
#include <string>

namespace qv::desktop {

struct ThreadCounters {
  double cpu_seconds = 0;
  int64_t voluntary_switches = 0;
};

// Resident memory in MiB; 0 when the process is gone.
double ResidentMiB(int64_t pid);
// Summed over the threads that share a name; the main thread is "main".
std::map<std::string, ThreadCounters> ThreadsByName(int64_t pid);

}  // namespace qv::desktop
