#pragma once
// A parsed JSON document as our files need it: members in document order
// (duplicates kept, so readers can let the later one win), numbers kept as
// their literal text so 64-bit integers stay exact and "80.0" is not taken
// for an integer. Made by ParseJson (JsonReader.h).

#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>
#include <vector>

namespace Quorvelle::App::Services {

struct JsonMember;

// How an object key is compared with the name a reader looks for.
enum class JsonKeyMatch {
  Exact,                // "steam.json", the sign-in profile answer
  AsciiCaseInsensitive  // "settings.json": "theme" and "THEME" both name Theme
};

bool JsonKeyMatches(QStringView key, QStringView name, JsonKeyMatch match);

class JsonValue {
 public:
  enum class Kind { Null, Bool, Number, String, Array, Object };

  static JsonValue MakeNull();
  static JsonValue MakeBool(bool value);
  static JsonValue MakeNumber(QString literal);
  static JsonValue MakeString(QString value);
  static JsonValue MakeArray(std::vector<JsonValue> elements);
  static JsonValue MakeObject(std::vector<JsonMember> members);

  Kind kind() const { return kind_; }
  bool IsNull() const { return kind_ == Kind::Null; }
  bool IsBool() const { return kind_ == Kind::Bool; }
  bool IsNumber() const { return kind_ == Kind::Number; }
  bool IsString() const { return kind_ == Kind::String; }
  bool IsArray() const { return kind_ == Kind::Array; }
  bool IsObject() const { return kind_ == Kind::Object; }

  bool AsBool() const { return bool_; }
  // The string's value, or a number's literal text as written.
  const QString& Text() const { return text_; }
  const std::vector<JsonValue>& Elements() const { return elements_; }
  const std::vector<JsonMember>& Members() const { return members_; }

  // The value of the last member whose key matches (a repeated key takes the
  // later value); nullptr when there is none or this is not an object.
  const JsonValue* Find(QStringView name, JsonKeyMatch match) const;

  // Numbers written as integers only (no fraction, no exponent) that fit the
  // type; nothing for any other value.
  std::optional<int64_t> ToInt64() const;
  std::optional<uint64_t> ToUInt64() const;
  // Any number that rounds to a finite 32-bit float (tiny ones give zero).
  std::optional<float> ToFiniteFloat() const;

 private:
  explicit JsonValue(Kind kind);

  Kind kind_;
  bool bool_ = false;
  QString text_;
  std::vector<JsonValue> elements_;
  std::vector<JsonMember> members_;
};

struct JsonMember {
  QString key;
  JsonValue value;
};

}  // namespace Quorvelle::App::Services
