#pragma once
// The load beside a soak run: a busy loop on each of a number of threads, in
// a process of its own so that it competes with the clients as another
// program would.

#include <sys/types.h>

#include <string>

namespace qv::soak {

// The body of that process: spins `threads` threads for `seconds`.
int burn_cores(int threads, double seconds);

// Starts program --burn THREADS SECONDS; wait() reaps it.
class BurnCores {
 public:
  BurnCores(const std::string& program, unsigned threads, double seconds);
  ~BurnCores() { wait(); }
  BurnCores(const BurnCores&) = delete;
  BurnCores& operator=(const BurnCores&) = delete;
  void wait();

 private:
  pid_t pid_ = -1;
};

}  // namespace qv::soak
