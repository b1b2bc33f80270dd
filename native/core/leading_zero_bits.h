#pragma once
// Counting zero bits from the most significant bit of byte 0 on: the measure
// of both the identity's security level and the connection puzzle. Inline,
// because both search loops call it once per hash.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv {

// All bits when every byte is zero.
inline int leading_zero_bits(const uint8_t* bytes, size_t length) {
  int bits = 0;
  for (size_t i = 0; i < length; ++i) {
    if (bytes[i] != 0) return bits + std::countl_zero(bytes[i]);
    bits += 8;
  }
  return bits;
}

inline int leading_zero_bits(const std::vector<uint8_t>& bytes) {
  return leading_zero_bits(bytes.data(), bytes.size());
}

}  // namespace qv
