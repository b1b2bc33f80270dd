/*
 * Formats, encodes, splits, parses and trims text, keeping no state between calls, so each result
 * depends only on the arguments. The parsing functions report no errors: malformed input gives a
 * shorter or empty result, the caller's default or the largest value. They take string_view and
 * work by its size, so their input needs no terminating NUL.
 */
#include "core/text_util.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <limits>

namespace qv {

std::string format_text(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // Measuring uses up the list it is given, so it runs on a copy and args stays whole for the
  // writing pass.
  va_list measure;
  va_copy(measure, args);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (length < 0) {
    va_end(args);
    return {};
  }
  // One byte more than the length, because vsnprintf also writes a NUL: "abc" needs 4 bytes, and
  // the resize then cuts the text back to 3.
  std::string text(static_cast<size_t>(length) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, args);
  va_end(args);
  text.resize(static_cast<size_t>(length));
  return text;
}

std::string hex_encode(const uint8_t* bytes, size_t length) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(length * 2);
  for (size_t i = 0; i < length; ++i) {
    text.push_back(kDigits[bytes[i] >> 4]);
    text.push_back(kDigits[bytes[i] & 0x0f]);
  }
  return text;
}

namespace {
int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

std::vector<uint8_t> hex_decode(std::string_view text) {
  std::vector<uint8_t> bytes;
  if (text.size() < 2) return bytes;
  bytes.reserve(text.size() / 2);
  for (size_t i = 0; i + 1 < text.size(); i += 2) {
    const int high = hex_digit_value(text[i]);
    const int low = hex_digit_value(text[i + 1]);
    if (high < 0 || low < 0) break;
    bytes.push_back(static_cast<uint8_t>((high << 4) | low));
  }
  return bytes;
}

std::vector<std::string> split_text(std::string_view text, char separator, bool keep_empty) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t end = text.find(separator, start);
    const std::string_view part =
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (keep_empty || !part.empty()) parts.emplace_back(part);
    if (end == std::string_view::npos) break;
    // After a final separator start equals the text's size, which substr still accepts, so "a,"
    // split at the comma gives "a" and then an empty part.
    start = end + 1;
  }
  return parts;
}

uint64_t parse_unsigned(std::string_view text, uint64_t default_value) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  uint64_t value = 0;
  bool any_digit = false;
  bool overflow = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    any_digit = true;
    const auto digit = static_cast<uint64_t>(text[i] - '0');
    // Tests the limit without wrapping: at 1844674407370955161 a next digit of 5 still fits, while
    // 6 sets overflow, which stays set whatever digits follow.
    if (value > (kMax - digit) / 10)
      overflow = true;
    else
      value = value * 10 + digit;
  }
  if (!any_digit) return default_value;
  if (overflow) return kMax;
  return negative ? (~value + 1) : value;
}

std::string trim_text(std::string_view text) {
  constexpr std::string_view kBlank = " \t\r\n";
  const size_t first = text.find_first_not_of(kBlank);
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(kBlank);
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace qv
