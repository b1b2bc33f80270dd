/*
 * Searches for and checks puzzle counters. Solver and verifier hash the same layout, the seed
 * followed by the counter, through the same helpers, so a counter found by one passes the other.
 * No state outlives a call.
 */
#include "core/puzzle.h"

#include <sodium.h>

#include <cstring>

namespace qv {
namespace {

constexpr size_t kPuzzleInputSize = kPuzzleSeedSize + 8;

uint64_t swap_to_big_endian(uint64_t value) {
  // Counter 1 becomes seven zero bytes and then 01 on either kind of host.
  if constexpr (std::endian::native == std::endian::little) return __builtin_bswap64(value);
  return value;
}

void write_counter(uint8_t* out, uint64_t counter) {
  const uint64_t big_endian = swap_to_big_endian(counter);
  // Copied bytewise because the position in the byte buffer need not be aligned for a 64-bit
  // store.
  std::memcpy(out, &big_endian, sizeof big_endian);
}

// The solver calls libsodium on a fixed buffer rather than hash_bytes: one
// heap allocation per try would cost a tenth of the hash itself.
void hash_input(const uint8_t* input, PuzzleHash& out) {
  crypto_generichash(out.data(), out.size(), input, kPuzzleInputSize, nullptr, 0);
}

}  // namespace

PuzzleHash puzzle_hash(const uint8_t* seed, uint64_t counter) {
  uint8_t input[kPuzzleInputSize];
  std::memcpy(input, seed, kPuzzleSeedSize);
  write_counter(input + kPuzzleSeedSize, counter);
  PuzzleHash out{};
  hash_input(input, out);
  return out;
}

uint64_t solve_puzzle(const uint8_t* seed, int difficulty, uint64_t budget, const std::atomic<bool>* stop) {
  if (difficulty <= 0) return 0;
  uint8_t input[kPuzzleInputSize];
  std::memcpy(input, seed, kPuzzleSeedSize);
  PuzzleHash hash{};
  for (uint64_t counter = 0; counter < budget; ++counter) {
    // Counter 0 is a multiple too, so a stop set beforehand ends the search before any hash.
    if (stop != nullptr && counter % kPuzzleStopCheckInterval == 0 && stop->load(std::memory_order_acquire)) {
      return 0;
    }
    // Only the last 8 bytes change between tries; the seed stays in place.
    write_counter(input + kPuzzleSeedSize, counter);
    hash_input(input, hash);
    if (leading_zero_bits(hash.data(), hash.size()) >= difficulty) return counter;
  }
  // Counter 0 can also be a real solution; verify_puzzle tells the two apart.
  return 0;
}

bool verify_puzzle(const uint8_t* seed, uint64_t counter, int difficulty) {
  if (difficulty <= 0) return true;
  const PuzzleHash hash = puzzle_hash(seed, counter);
  // A hash starting 00 1F has 8 + 3 = 11 zero bits: enough for difficulty 11, not for 12.
  return leading_zero_bits(hash.data(), hash.size()) >= difficulty;
}

}  // namespace qv
