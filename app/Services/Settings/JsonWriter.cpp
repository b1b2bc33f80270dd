/*
 * Appends JSON text to one buffer while a stack of open levels decides commas, line breaks and
 * indentation. A value first passes BeforeValue, which either uses up the flag set by Key or lets
 * BeforeItem write the separator. Callers must pair each Begin with its End and follow each Key
 * with exactly one value.
 */
#include "app/Services/Settings/JsonWriter.h"

#include <charconv>
#include <cmath>

namespace Quorvelle::App::Services {

namespace {

void AppendUnicodeEscape(QByteArray& out, char16_t unit) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out.append("\\u");
  out.append(kHex[(unit >> 12) & 0xF]);
  out.append(kHex[(unit >> 8) & 0xF]);
  out.append(kHex[(unit >> 4) & 0xF]);
  out.append(kHex[unit & 0xF]);
}

// Backslash and the short escapes such as \n are not listed because AppendJsonString handles them
// before it asks.
bool NeedsUnicodeEscape(char16_t c) {
  if (c < 0x20 || c > 0x7E) return true;
  switch (c) {
    case u'"':
    case u'&':
    case u'\'':
    case u'+':
    case u'<':
    case u'>':
    case u'`':
      return true;
    default:
      return false;
  }
}

template <typename T>
void AppendNumber(QByteArray& out, T value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  // to_chars writes no terminator, so the length comes from the end pointer. The longest 64-bit
  // integer takes 20 characters, well within the buffer.
  out.append(buffer, result.ptr - buffer);
}

}  // namespace

void AppendJsonString(QByteArray& out, QStringView value) {
  out.append('"');
  for (qsizetype i = 0; i < value.size(); ++i) {
    const char16_t c = value[i].unicode();
    switch (c) {
      case u'\n':
        out.append("\\n");
        continue;
      case u'\r':
        out.append("\\r");
        continue;
      case u'\t':
        out.append("\\t");
        continue;
      case u'\b':
        out.append("\\b");
        continue;
      case u'\f':
        out.append("\\f");
        continue;
      case u'\\':
        out.append("\\\\");
        continue;
      default:
        break;
    }
    if (QChar::isHighSurrogate(c) && i + 1 < value.size() && QChar::isLowSurrogate(value[i + 1].unicode())) {
      AppendUnicodeEscape(out, c);
      AppendUnicodeEscape(out, value[++i].unicode());
    } else if (QChar::isSurrogate(c)) {
      AppendUnicodeEscape(out, u'\uFFFD');
    } else if (NeedsUnicodeEscape(c)) {
      AppendUnicodeEscape(out, c);
    } else {
      out.append(static_cast<char>(c));
    }
  }
  out.append('"');
}

void JsonWriter::NewLine(size_t depth) {
  if (layout_ == Layout::Compact) return;
  out_.append('\n');
  out_.append(QByteArray(static_cast<qsizetype>(depth * 2), ' '));
}

void JsonWriter::BeforeItem() {
  // The top-level value has no level above it and gets neither comma nor line break.
  if (levels_.empty()) return;
  Level& level = levels_.back();
  if (level.count > 0) out_.append(',');
  ++level.count;
  NewLine(levels_.size());
}

void JsonWriter::BeforeValue() {
  // Key has already written the separator and counted the member, so counting again here would put
  // a comma between key and value.
  if (after_key_) {
    after_key_ = false;
    return;
  }
  BeforeItem();
}

void JsonWriter::BeginObject() {
  BeforeValue();
  out_.append('{');
  levels_.push_back({false, 0});
}

void JsonWriter::BeginArray() {
  BeforeValue();
  out_.append('[');
  levels_.push_back({true, 0});
}

void JsonWriter::End(char close) {
  // Read before the pop, since the level is gone afterwards; a level must be open. The line break
  // then uses the outer depth, which aligns the bracket with the line that opened it, and an empty
  // level closes directly as "[]" or "{}".
  const bool had_items = levels_.back().count > 0;
  levels_.pop_back();
  if (had_items) NewLine(levels_.size());
  out_.append(close);
}

void JsonWriter::EndObject() { End('}'); }

void JsonWriter::EndArray() { End(']'); }

void JsonWriter::Key(QStringView key) {
  BeforeItem();
  AppendJsonString(out_, key);
  out_.append(layout_ == Layout::Compact ? ":" : ": ");
  after_key_ = true;
}

void JsonWriter::String(QStringView value) {
  BeforeValue();
  AppendJsonString(out_, value);
}

void JsonWriter::Int(int64_t value) {
  BeforeValue();
  AppendNumber(out_, value);
}

void JsonWriter::UInt(uint64_t value) {
  BeforeValue();
  AppendNumber(out_, value);
}

bool JsonWriter::Float(float value) {
  // Tested before BeforeValue, so a refused number leaves no stray comma.
  if (!std::isfinite(value)) return false;
  BeforeValue();
  // to_chars without a format gives the shortest text that reads back as
  // the same float.
  AppendNumber(out_, value);
  return true;
}

void JsonWriter::Bool(bool value) {
  BeforeValue();
  out_.append(value ? "true" : "false");
}

void JsonWriter::Null() {
  BeforeValue();
  out_.append("null");
}

}  // namespace Quorvelle::App::Services
