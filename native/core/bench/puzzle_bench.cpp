// The puzzle's hash rate against raw BLAKE2b over the same 40 bytes, in one
// run: the ratio of their items per second is the figure to watch (>= 0.95).
#include <benchmark/benchmark.h>
#include <sodium.h>

#include <cstring>

#include "core/puzzle.h"

namespace {

constexpr int kDifficulty = 63;  // never met: every try hashes
constexpr uint64_t kTriesPerIteration = 4096;

const uint8_t* seed() {
  static uint8_t bytes[32];
  for (int i = 0; i < 32; ++i) bytes[i] = static_cast<uint8_t>(0x20 + i);
  return bytes;
}

void BM_SolvePuzzle(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(qv::solve_puzzle(seed(), kDifficulty, kTriesPerIteration));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kTriesPerIteration));
}

void BM_RawBlake2b40Bytes(benchmark::State& state) {
  uint8_t input[40];
  std::memcpy(input, seed(), 32);
  uint8_t digest[32];
  for (auto _ : state) {
    for (uint64_t counter = 0; counter < kTriesPerIteration; ++counter) {
      std::memcpy(input + 32, &counter, 8);
      crypto_generichash(digest, sizeof digest, input, sizeof input, nullptr, 0);
      benchmark::DoNotOptimize(digest);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kTriesPerIteration));
}

BENCHMARK(BM_SolvePuzzle);
BENCHMARK(BM_RawBlake2b40Bytes);

}  // namespace

int main(int argc, char** argv) {
  if (sodium_init() < 0) return 1;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
