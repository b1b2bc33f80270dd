#pragma once
// Writes JSON byte for byte in the form our files use: members in the order
// written, two-space indentation with LF line ends (or compact), ": "
// between key and value, "[]" for an empty array, floats in their shortest
// round-trip form, 64-bit integers exact, strings escaped to ASCII. The
// output ends at the closing brace, with no line end after it.

#include <QByteArray>
#include <QStringView>
#include <cstdint>
#include <vector>

namespace Quorvelle::App::Services {

class JsonWriter {
 public:
  enum class Layout { Indented, Compact };

  explicit JsonWriter(Layout layout) : layout_(layout) {}

  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();
  // Inside an object: the key of the next value.
  void Key(QStringView key);

  void String(QStringView value);
  void Int(int64_t value);
  void UInt(uint64_t value);
  // False, writing nothing, for NaN and the infinities (JSON has no form for
  // them); the document is then incomplete and must not be used.
  bool Float(float value);
  void Bool(bool value);
  void Null();

  const QByteArray& Bytes() const { return out_; }

 private:
  struct Level {
    bool is_array;
    int count;
  };

  // Separator and line break before a value (in an array) or key (in an object).
  void BeforeItem();
  // The value after a key needs no separator of its own.
  void BeforeValue();
  void NewLine(size_t depth);
  void End(char close);

  Layout layout_;
  QByteArray out_;
  std::vector<Level> levels_;
  bool after_key_ = false;
};

// A JSON string literal, quotes included: every character outside U+0020 to
// U+007E and each of " & ' + < > ` as \uXXXX (upper-case hex, UTF-16 units),
// except \n \r \t \b \f and \\. An unpaired surrogate is written as \uFFFD so
// the file never holds text that a strict reader refuses.
void AppendJsonString(QByteArray& out, QStringView value);

}  // namespace Quorvelle::App::Services
