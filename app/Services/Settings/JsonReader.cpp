/*
 * Turns the bytes of a JSON file into text, and JSON text into a tree of JsonValue.
 * DecodeJsonFileText picks the encoding from the byte-order mark; ParseJson runs a recursive
 * descent parser whose methods share one cursor, pos_. ParseValue chooses by the first character
 * and is called back by ParseObject and ParseArray for what they contain. The first failure ends
 * the parse: its reason is recorded once and an empty optional is passed up through the callers.
 */
#include "app/Services/Settings/JsonReader.h"

#include <QStringDecoder>

#include "app/Services/Shared/HexDigit.h"

namespace Quorvelle::App::Services {

namespace {

// Serves one document, as the cursor and the error are not reset. It views the text without
// copying, so the text must outlive it.
class Parser {
 public:
  explicit Parser(QStringView text) : text_(text) {}

  std::optional<JsonValue> ParseDocument() {
    SkipWhiteSpace();
    auto value = ParseValue(0);
    if (!value) return std::nullopt;
    SkipWhiteSpace();
    // Without this check a valid value followed by more text, such as "{} x", would be accepted.
    if (pos_ != text_.size()) return Fail("unexpected text after the value");
    return value;
  }

  const QString& error() const { return error_; }

 private:
  // Returns nullopt_t so that methods with different optional types can return it directly. The
  // offset counts UTF-16 units from 0 and is the cursor's place, which may already be past the
  // offending character.
  std::nullopt_t Fail(const char* reason) {
    if (error_.isEmpty()) error_ = QStringLiteral("offset %1: %2").arg(pos_).arg(QLatin1String(reason));
    return std::nullopt;
  }

  bool AtEnd() const { return pos_ >= text_.size(); }
  // The zero given at the end matches no character the grammar tests for, so callers can compare
  // without asking AtEnd() first.
  char16_t Peek() const { return AtEnd() ? u'\0' : text_[pos_].unicode(); }

  void SkipWhiteSpace() {
    while (!AtEnd()) {
      const char16_t c = Peek();
      // Only these four count as white space in JSON; QChar::isSpace() would let others through,
      // such as the no-break space.
      if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\r') break;
      ++pos_;
    }
  }

  // Moves the cursor only on a match and does not look at what follows: in "truex" it takes
  // "true", and the caller then rejects the "x".
  bool Consume(QStringView word) {
    if (text_.mid(pos_).startsWith(word)) {
      pos_ += word.size();
      return true;
    }
    return false;
  }

  // depth is the number of objects and arrays around this value, 0 for the outermost. Callers skip
  // white space first.
  std::optional<JsonValue> ParseValue(int depth) {
    if (AtEnd()) return Fail("unexpected end of text");
    switch (Peek()) {
      case u'{':
        return ParseObject(depth + 1);
      case u'[':
        return ParseArray(depth + 1);
      case u'"': {
        auto text = ParseString();
        if (!text) return std::nullopt;
        return JsonValue::MakeString(std::move(*text));
      }
      case u't':
        if (Consume(u"true")) return JsonValue::MakeBool(true);
        return Fail("invalid literal");
      case u'f':
        if (Consume(u"false")) return JsonValue::MakeBool(false);
        return Fail("invalid literal");
      case u'n':
        if (Consume(u"null")) return JsonValue::MakeNull();
        return Fail("invalid literal");
      default:
        return ParseNumber();
    }
  }

  std::optional<JsonValue> ParseObject(int depth) {
    // The outermost container has depth 1, so exactly kJsonMaxDepth levels pass. The limit bounds
    // the recursion and with it the stack that hostile or broken text can use.
    if (depth > kJsonMaxDepth) return Fail("nesting too deep");
    ++pos_;  // {
    std::vector<JsonMember> members;
    SkipWhiteSpace();
    // An empty object is accepted only here. After a comma the loop insists on a key, so {"a":1,}
    // fails.
    if (Peek() == u'}') {
      ++pos_;
      return JsonValue::MakeObject(std::move(members));
    }
    while (true) {
      SkipWhiteSpace();
      if (Peek() != u'"') return Fail("expected a key");
      auto key = ParseString();
      if (!key) return std::nullopt;
      SkipWhiteSpace();
      if (Peek() != u':') return Fail("expected ':'");
      ++pos_;
      SkipWhiteSpace();
      auto value = ParseValue(depth);
      if (!value) return std::nullopt;
      // Members are collected in text order and keys are not compared, so a repeated key is passed
      // on to MakeObject.
      members.push_back(JsonMember{std::move(*key), std::move(*value)});
      SkipWhiteSpace();
      if (Peek() == u',') {
        ++pos_;
        continue;
      }
      if (Peek() == u'}') {
        ++pos_;
        return JsonValue::MakeObject(std::move(members));
      }
      return Fail("expected ',' or '}'");
    }
  }

  std::optional<JsonValue> ParseArray(int depth) {
    if (depth > kJsonMaxDepth) return Fail("nesting too deep");
    ++pos_;  // [
    std::vector<JsonValue> elements;
    SkipWhiteSpace();
    if (Peek() == u']') {
      ++pos_;
      return JsonValue::MakeArray(std::move(elements));
    }
    while (true) {
      SkipWhiteSpace();
      // A closing bracket after a comma is no value: "[1,]" fails in ParseNumber with offset 3.
      auto value = ParseValue(depth);
      if (!value) return std::nullopt;
      elements.push_back(std::move(*value));
      SkipWhiteSpace();
      if (Peek() == u',') {
        ++pos_;
        continue;
      }
      if (Peek() == u']') {
        ++pos_;
        return JsonValue::MakeArray(std::move(elements));
      }
      return Fail("expected ',' or ']'");
    }
  }

  // After "\u": four hex digits.
  std::optional<char16_t> ParseHex4() {
    // Proves all four positions are inside the text, since the loop indexes it directly.
    if (pos_ + 4 > text_.size()) return std::nullopt;
    int value = 0;
    for (int i = 0; i < 4; ++i) {
      const int digit = HexDigitValue(text_[pos_ + i].unicode());
      if (digit < 0) return std::nullopt;
      // For 00e9 the last two steps give 14, then 14 * 16 + 9 = 233. Four digits reach at most
      // 65535, which fits char16_t.
      value = value * 16 + digit;
    }
    pos_ += 4;
    return static_cast<char16_t>(value);
  }

  // The caller has already seen the opening quote; it is skipped here without a check.
  std::optional<QString> ParseString() {
    ++pos_;  // opening quote
    QString value;
    while (true) {
      if (AtEnd()) return Fail("unterminated string");
      const char16_t c = Peek();
      ++pos_;
      if (c == u'"') return value;
      // JSON wants these escaped, so a raw line break or tab inside a string is rejected.
      if (c < 0x20) return Fail("control character in string");
      if (c != u'\\') {
        value.append(QChar(c));
        continue;
      }
      if (AtEnd()) return Fail("unterminated escape");
      const char16_t escape = Peek();
      ++pos_;
      switch (escape) {
        case u'"':
          value.append(u'"');
          break;
        case u'\\':
          value.append(u'\\');
          break;
        case u'/':
          value.append(u'/');
          break;
        case u'b':
          value.append(u'\b');
          break;
        case u'f':
          value.append(u'\f');
          break;
        case u'n':
          value.append(u'\n');
          break;
        case u'r':
          value.append(u'\r');
          break;
        case u't':
          value.append(u'\t');
          break;
        case u'u': {
          const auto unit = ParseHex4();
          if (!unit) return Fail("invalid \\u escape");
          // An escaped character beyond 16 bits takes two escapes, high half first: D83D then DE00
          // is U+1F600. A low half met here has no partner before it.
          if (QChar::isLowSurrogate(*unit)) return Fail("unpaired surrogate");
          if (QChar::isHighSurrogate(*unit)) {
            if (!Consume(u"\\u")) return Fail("unpaired surrogate");
            const auto low = ParseHex4();
            if (!low || !QChar::isLowSurrogate(*low)) return Fail("unpaired surrogate");
            value.append(QChar(*unit));
            value.append(QChar(*low));
          } else {
            value.append(QChar(*unit));
          }
          break;
        }
        default:
          return Fail("invalid escape");
      }
    }
  }

  // False when not one digit was there, which ParseNumber needs after a point or an exponent sign.
  bool ConsumeDigits() {
    const qsizetype start = pos_;
    while (!AtEnd() && Peek() >= u'0' && Peek() <= u'9') ++pos_;
    return pos_ > start;
  }

  std::optional<JsonValue> ParseNumber() {
    const qsizetype start = pos_;
    if (Peek() == u'-') ++pos_;
    // A leading zero stands alone: in "012" the number ends after the 0 and the caller rejects the
    // "12".
    if (Peek() == u'0') {
      ++pos_;
    } else if (Peek() >= u'1' && Peek() <= u'9') {
      ConsumeDigits();
    } else {
      return Fail("unexpected character");
    }
    if (Peek() == u'.') {
      ++pos_;
      if (!ConsumeDigits()) return Fail("digits expected after '.'");
    }
    if (Peek() == u'e' || Peek() == u'E') {
      ++pos_;
      if (Peek() == u'+' || Peek() == u'-') ++pos_;
      if (!ConsumeDigits()) return Fail("digits expected in exponent");
    }
    // Passes the number on as written, without converting it here, so "1.50" keeps its last zero
    // and "1e400" does not overflow in the parser.
    return JsonValue::MakeNumber(text_.mid(start, pos_ - start).toString());
  }

  QStringView text_;
  qsizetype pos_ = 0;
  QString error_;
};

bool StartsWithBytes(const QByteArray& bytes, std::initializer_list<unsigned char> prefix) {
  if (static_cast<size_t>(bytes.size()) < prefix.size()) return false;
  qsizetype i = 0;
  for (const unsigned char b : prefix) {
    // The cast matters where char is signed: 0xEF would be -17 there and never equal 239.
    if (static_cast<unsigned char>(bytes[i++]) != b) return false;
  }
  return true;
}

}  // namespace

std::optional<JsonValue> ParseJson(QStringView text, QString* error) {
  Parser parser(text);
  auto value = parser.ParseDocument();
  // *error is written only on failure; after a success it keeps what it held.
  if (!value && error) *error = parser.error();
  return value;
}

QString DecodeJsonFileText(const QByteArray& bytes) {
  QStringConverter::Encoding encoding = QStringConverter::Utf8;
  qsizetype skip = 0;
  if (StartsWithBytes(bytes, {0xEF, 0xBB, 0xBF})) {
    skip = 3;
  } else if (StartsWithBytes(bytes, {0xFF, 0xFE, 0x00, 0x00})) {
    encoding = QStringConverter::Utf32LE;
    skip = 4;
  } else if (StartsWithBytes(bytes, {0x00, 0x00, 0xFE, 0xFF})) {
    encoding = QStringConverter::Utf32BE;
    skip = 4;
  } else if (StartsWithBytes(bytes, {0xFF, 0xFE})) {
    encoding = QStringConverter::Utf16LE;
    skip = 2;
  } else if (StartsWithBytes(bytes, {0xFE, 0xFF})) {
    encoding = QStringConverter::Utf16BE;
    skip = 2;
  }
  // ConvertInitialBom keeps a second mark as a character instead of eating it.
  QStringDecoder decoder(encoding, QStringConverter::Flag::ConvertInitialBom);
  return decoder.decode(QByteArrayView(bytes).sliced(skip));
}

}  // namespace Quorvelle::App::Services
