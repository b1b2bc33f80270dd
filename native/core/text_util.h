#pragma once
// Small text helpers shared by the log, the command codec, the identity line
// and the device ids.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// printf-style formatting at the full length; an encoding error gives "".
std::string format_text(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Lowercase hex, two digits per byte, high digit first.
std::string hex_encode(const uint8_t* bytes, size_t length);

// Pairs of hex digits from the start; the first bad pair stops decoding and
// keeps what was made; an odd last character is ignored.
std::vector<uint8_t> hex_decode(std::string_view text);

// Parts between separators; empty parts are kept only when asked (then an
// empty text gives one empty part).
std::vector<std::string> split_text(std::string_view text, char separator, bool keep_empty);

// Decimal as strtoull with base 10 reads it: leading white space, a sign
// (minus negates modulo 2^64), stop at the first non-digit, saturate at
// 2^64-1. Empty text or no digit gives the default.
uint64_t parse_unsigned(std::string_view text, uint64_t default_value);

// Without leading and trailing spaces, tabs, CR and LF.
std::string trim_text(std::string_view text);

}  // namespace qv
