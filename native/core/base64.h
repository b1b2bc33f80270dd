#pragma once
// Standard base64 (RFC 4648 alphabet, "=" padding) for the identity line,
// the security level text and the uid.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

std::string base64_encode(const uint8_t* bytes, size_t length);
std::string base64_encode(const std::vector<uint8_t>& bytes);

// Lenient: skips "=", CR, LF and every character outside the alphabet, emits
// a byte per 8 bits collected and drops leftover bits. Never fails; malformed
// text only shows up as an unexpected length.
std::vector<uint8_t> base64_decode(std::string_view text);

}  // namespace qv
