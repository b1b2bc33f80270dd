// The identity level search against raw BLAKE2b over the same level texts.
// The search should cost little beyond its hashes: the "raw_over_search"
// counter is raw hashing throughput divided by search throughput (1.0 means
// the search adds nothing; the target is at least 0.95).
#include <benchmark/benchmark.h>
#include <sodium.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/base64.h"
#include "core/crypto.h"
#include "core/identity.h"

namespace {

constexpr int64_t kTries = 4096;
// Sixteen-digit counters: level texts of 60 bytes, no digit growth inside a run.
constexpr uint64_t kStartCounter = 1'000'000'000'000'000;
constexpr int kUnreachableLevel = 257;

// The texts the search hashes for counters kStartCounter+1 .. +kTries.
std::vector<std::string> level_texts(const qv::Identity& identity) {
  const std::string key_text = qv::base64_encode(identity.public_key);
  std::vector<std::string> texts;
  texts.reserve(static_cast<size_t>(kTries));
  for (int64_t i = 1; i <= kTries; ++i) {
    texts.push_back(key_text + std::to_string(kStartCounter + static_cast<uint64_t>(i)));
  }
  return texts;
}

void hash_all(const std::vector<std::string>& texts) {
  uint8_t digest[32];
  for (const std::string& text : texts) {
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const uint8_t*>(text.data()), text.size(), nullptr, 0);
    benchmark::DoNotOptimize(digest);
  }
}

int search(qv::Identity& identity) {
  identity.counter = kStartCounter;
  return identity.improve(kUnreachableLevel, static_cast<uint64_t>(kTries));
}

void BM_RawBlake2b(benchmark::State& state) {
  qv::crypto_init();
  const std::vector<std::string> texts = level_texts(qv::Identity::generate());
  for (auto _ : state) hash_all(texts);
  state.SetItemsProcessed(state.iterations() * kTries);
}
BENCHMARK(BM_RawBlake2b);

void BM_LevelSearch(benchmark::State& state) {
  qv::Identity identity = qv::Identity::generate();
  for (auto _ : state) benchmark::DoNotOptimize(search(identity));
  state.SetItemsProcessed(state.iterations() * kTries);
}
BENCHMARK(BM_LevelSearch);

// Both in one iteration, alternating, so clock drift and noise hit them alike.
void BM_LevelSearchVsRaw(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  qv::Identity identity = qv::Identity::generate();
  const std::vector<std::string> texts = level_texts(identity);
  Clock::duration raw{}, searched{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    hash_all(texts);
    const auto t1 = Clock::now();
    benchmark::DoNotOptimize(search(identity));
    const auto t2 = Clock::now();
    raw += t1 - t0;
    searched += t2 - t1;
  }
  state.counters["raw_over_search"] =
      std::chrono::duration<double>(raw).count() / std::chrono::duration<double>(searched).count();
  state.counters["raw_ns_per_hash"] =
      std::chrono::duration<double, std::nano>(raw).count() / static_cast<double>(state.iterations() * kTries);
  state.counters["search_ns_per_try"] =
      std::chrono::duration<double, std::nano>(searched).count() / static_cast<double>(state.iterations() * kTries);
}
BENCHMARK(BM_LevelSearchVsRaw);

}  // namespace

BENCHMARK_MAIN();
