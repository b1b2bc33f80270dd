/*
 * Builds parsed JSON values and answers typed questions about them. A factory sets the kind and
 * fills just the field that kind uses, so the accessors meant for other kinds give empty or false.
 * Numbers stay literal text until ToInt64, ToUInt64 or ToFiniteFloat converts them, and a literal
 * that does not fit gives nothing instead of a clipped value.
 */
#include "app/Services/Settings/JsonValue.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "app/Services/Shared/AsciiText.h"

namespace Quorvelle::App::Services {

namespace {

bool IsIntegerLiteral(const QString& literal) {
  for (const QChar c : literal) {
    if (c == u'.' || c == u'e' || c == u'E') return false;
  }
  return true;
}

// Literal text of a number is ASCII by construction (the reader checked it).
std::string ToAscii(const QString& literal) { return literal.toStdString(); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// For a literal whose conversion went out of range: true when it was too
// small (it rounds to zero), false when it was too large.
bool IsBelowOne(const std::string& literal) {
  // The result is the decimal position of the first significant digit plus the exponent.
  // "0.001e-50" has order -2 and exponent -50, so -52 and true; "1e39" has 1 + 39 = 40 and false.
  // The literal must not be empty, as its first character is read unchecked.
  const size_t n = literal.size();
  size_t i = literal[0] == '-' ? 1 : 0;
  // The decimal position of the first significant digit, before the exponent.
  int64_t order = 0;
  while (i < n && IsDigit(literal[i])) {
    if (order > 0 || literal[i] != '0') ++order;
    ++i;
  }
  if (i < n && literal[i] == '.') {
    ++i;
    int64_t zeros = 0;
    while (i < n && literal[i] == '0') {
      ++zeros;
      ++i;
    }
    // Zeros after the point count only when the integer part was zero; "10.001" keeps its order of
    // 2.
    if (order == 0) order = -zeros;
    while (i < n && IsDigit(literal[i])) ++i;
  }
  int64_t exponent = 0;
  if (i < n && (literal[i] == 'e' || literal[i] == 'E')) {
    ++i;
    const bool negative = i < n && literal[i] == '-';
    if (i < n && (literal[i] == '-' || literal[i] == '+')) ++i;
    // Capping at each digit keeps a very long exponent from overflowing int64_t, and the sign of
    // the sum stays decided by the exponent.
    constexpr int64_t kSaturation = 1'000'000'000;
    for (; i < n && IsDigit(literal[i]); ++i)
      exponent = std::min<int64_t>(exponent * 10 + (literal[i] - '0'), kSaturation);
    if (negative) exponent = -exponent;
  }
  return order + exponent <= 0;
}

}  // namespace

bool JsonKeyMatches(QStringView key, QStringView name, JsonKeyMatch match) {
  if (match == JsonKeyMatch::Exact) return key == name;
  return EqualsIgnoringAsciiCase(key, name);
}

JsonValue::JsonValue(Kind kind) : kind_(kind) {}

JsonValue JsonValue::MakeNull() { return JsonValue(Kind::Null); }

JsonValue JsonValue::MakeBool(bool value) {
  JsonValue v(Kind::Bool);
  v.bool_ = value;
  return v;
}

JsonValue JsonValue::MakeNumber(QString literal) {
  JsonValue v(Kind::Number);
  v.text_ = std::move(literal);
  return v;
}

JsonValue JsonValue::MakeString(QString value) {
  JsonValue v(Kind::String);
  v.text_ = std::move(value);
  return v;
}

JsonValue JsonValue::MakeArray(std::vector<JsonValue> elements) {
  JsonValue v(Kind::Array);
  v.elements_ = std::move(elements);
  return v;
}

JsonValue JsonValue::MakeObject(std::vector<JsonMember> members) {
  JsonValue v(Kind::Object);
  v.members_ = std::move(members);
  return v;
}

const JsonValue* JsonValue::Find(QStringView name, JsonKeyMatch match) const {
  const JsonValue* found = nullptr;
  // The loop does not stop at a match, which is how the later duplicate wins. The pointer refers
  // into members_ and lasts only as long as this value does.
  for (const auto& member : members_) {
    if (JsonKeyMatches(member.key, name, match)) found = &member.value;
  }
  return found;
}

std::optional<int64_t> JsonValue::ToInt64() const {
  // "80.0" and "8e1" are refused here by their spelling, although both are whole numbers.
  if (kind_ != Kind::Number || !IsIntegerLiteral(text_)) return std::nullopt;
  const std::string literal = ToAscii(text_);
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(literal.data(), literal.data() + literal.size(), value);
  if (ec != std::errc() || end != literal.data() + literal.size()) return std::nullopt;
  return value;
}

std::optional<uint64_t> JsonValue::ToUInt64() const {
  // The sign test refuses "-0" too, which ToInt64 reads as 0.
  if (kind_ != Kind::Number || !IsIntegerLiteral(text_) || text_.startsWith(u'-')) return std::nullopt;
  const std::string literal = ToAscii(text_);
  uint64_t value = 0;
  const auto [end, ec] = std::from_chars(literal.data(), literal.data() + literal.size(), value);
  if (ec != std::errc() || end != literal.data() + literal.size()) return std::nullopt;
  return value;
}

std::optional<float> JsonValue::ToFiniteFloat() const {
  if (kind_ != Kind::Number) return std::nullopt;
  const std::string literal = ToAscii(text_);
  float value = 0;
  const auto [end, ec] = std::from_chars(literal.data(), literal.data() + literal.size(), value);
  if (ec == std::errc() && end == literal.data() + literal.size()) {
    if (!std::isfinite(value)) return std::nullopt;
    return value;
  }
  // from_chars reports too large and too small with the same error and leaves value unchanged, so
  // the literal itself decides: "1e-50" gives 0 and "-1e-50" gives -0, while "1e39" gives nothing.
  if (ec == std::errc::result_out_of_range && IsBelowOne(literal)) {
    return literal.front() == '-' ? -0.0f : 0.0f;
  }
  return std::nullopt;
}

}  // namespace Quorvelle::App::Services
