/*
 * Spawns a program with --burn and its two numbers as text, and holds the loop that keeps a number
 * of threads busy until a shared end time. pid_ is above zero only while a child is still to be
 * reaped.
 */
#include "tools/voicesoak/burn_cores.h"

#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

extern char** environ;

namespace qv::soak {

int burn_cores(int threads, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  std::atomic<uint64_t> sink{0};
  std::vector<std::thread> burners;
  for (int t = 0; t < threads; ++t) {
    burners.emplace_back([&sink, end] {
      uint64_t spins = 0;
      while (std::chrono::steady_clock::now() < end) {
        // The clock is read once per 10000 steps, so a thread can run past the end by one such
        // batch.
        for (int i = 0; i < 10000; ++i) spins = spins * 6364136223846793005ull + 1442695040888963407ull;
      }
      sink.fetch_add(spins, std::memory_order_relaxed);
    });
  }
  for (auto& burner : burners) burner.join();
  return sink.load() == 42 ? 1 : 0;  // keeps the loops from being optimised away
}

BurnCores::BurnCores(const std::string& program, unsigned threads, double seconds) {
  std::string program_text = program;
  std::string flag = "--burn";
  std::string threads_text = std::to_string(threads);
  std::string seconds_text = std::to_string(seconds);
  char* argv[] = {program_text.data(), flag.data(), threads_text.data(), seconds_text.data(), nullptr};
  if (::posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv, environ) != 0) pid_ = -1;
}

void BurnCores::wait() {
  if (pid_ <= 0) return;
  int status = 0;
  ::waitpid(pid_, &status, 0);
  // A second call, such as the destructor's after an explicit wait(), then returns at once.
  pid_ = -1;
}

}  // namespace qv::soak
