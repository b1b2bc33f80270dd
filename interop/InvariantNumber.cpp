#include "interop/InvariantNumber.h"

#include <limits>

namespace Quorvelle::Interop {

namespace {

// The white space that the invariant integer reading skips: tab to carriage
// return and the space.
bool IsNumberWhiteSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

struct IntegerText {
  bool negative = false;
  uint64_t magnitude = 0;
};

// Digits with an optional sign and surrounding white space; nothing when the
// text holds anything else or the magnitude passes 2^64-1.
std::optional<IntegerText> ReadIntegerText(const QString& text) {
  qsizetype i = 0;
  const qsizetype n = text.size();
  while (i < n && IsNumberWhiteSpace(text[i].unicode())) ++i;
  IntegerText result;
  if (i < n && (text[i] == u'+' || text[i] == u'-')) {
    result.negative = text[i] == u'-';
    ++i;
  }
  const qsizetype digits_start = i;
  while (i < n && text[i] >= u'0' && text[i] <= u'9') {
    const auto digit = static_cast<uint64_t>(text[i].unicode() - u'0');
    if (result.magnitude > (std::numeric_limits<uint64_t>::max() - digit) / 10) return std::nullopt;
    result.magnitude = result.magnitude * 10 + digit;
    ++i;
  }
  if (i == digits_start) return std::nullopt;
  while (i < n && IsNumberWhiteSpace(text[i].unicode())) ++i;
  if (i != n) return std::nullopt;
  return result;
}

}  // namespace

std::optional<int64_t> ParseInvariantLong(const QString& text) {
  const auto read = ReadIntegerText(text);
  if (!read) return std::nullopt;
  constexpr uint64_t kMaxPositive = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  if (!read->negative) {
    if (read->magnitude > kMaxPositive) return std::nullopt;
    return static_cast<int64_t>(read->magnitude);
  }
  if (read->magnitude > kMaxPositive + 1) return std::nullopt;
  if (read->magnitude == kMaxPositive + 1) return std::numeric_limits<int64_t>::min();
  return -static_cast<int64_t>(read->magnitude);
}

std::optional<uint64_t> ParseInvariantULong(const QString& text) {
  const auto read = ReadIntegerText(text);
  if (!read) return std::nullopt;
  if (read->negative && read->magnitude != 0) return std::nullopt;
  return read->magnitude;
}

}  // namespace Quorvelle::Interop
