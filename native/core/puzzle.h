#pragma once
// The connection puzzle a server may ask for before it spends work on a
// client: find a counter whose hash over the server's seed starts with
// enough zero bits.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "core/crypto.h"
#include "core/leading_zero_bits.h"
#include "core/wire_constants.h"

namespace qv {

constexpr size_t kPuzzleHashSize = 32;
// How many tries pass between two looks at the stop flag.
constexpr uint64_t kPuzzleStopCheckInterval = 65'536;

using PuzzleHash = std::array<uint8_t, kPuzzleHashSize>;

// BLAKE2b-256 of the 32-byte seed followed by the counter as 8 bytes big-endian.
PuzzleHash puzzle_hash(const uint8_t* seed, uint64_t counter);

// The first counter below the budget whose hash has at least difficulty
// leading zero bits; 0 at once for a difficulty of 0 or less, and 0 when none
// is found. When stop is given and becomes true the search gives up (looked
// at every kPuzzleStopCheckInterval tries) and returns 0; the caller tells
// that apart by the flag.
uint64_t solve_puzzle(const uint8_t* seed, int difficulty, uint64_t budget, const std::atomic<bool>* stop = nullptr);

bool verify_puzzle(const uint8_t* seed, uint64_t counter, int difficulty);

}  // namespace qv
