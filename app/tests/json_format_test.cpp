// The JSON reader and writer our files are built on: strictness, nesting
// limit, escapes, exact numbers, byte-order marks, and the writer's exact
// bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "app/Services/Settings/JsonReader.h"
#include "app/Services/Settings/JsonWriter.h"

namespace Quorvelle::App::Services {
namespace {

// The tests feed short texts to the reader and compare values, and drive the writer call by call
// and compare its bytes. Tables cover refused texts, number ranges and byte-order marks, each row
// with a label that names its test. Decoding bytes to text and parsing that text are separate
// steps and are tested apart. Some writer tests hand the output back to the reader, so a change to
// one side's escapes or number forms can fail a test of the other.
std::optional<JsonValue> Parse(const char* utf8) { return ParseJson(QString::fromUtf8(utf8)); }

// Works for each row type here that has a label member. The label becomes part of the test name,
// so within one table it must be unique and keep to letters, digits and underscores.
template <typename Row>
std::string LabelOf(const testing::TestParamInfo<Row>& row) {
  return row.param.label;
}

struct RejectCase {
  const char* label;
  const char* text;
};

void PrintTo(const RejectCase& row, std::ostream* os) { *os << row.label; }

class JsonRejectTest : public testing::TestWithParam<RejectCase> {};

// A refusal has two parts: no value comes back and the error text is filled in. A new refusal path
// in the reader that sets no error fails here.
TEST_P(JsonRejectTest, IsNotJson) {
  QString error;
  EXPECT_FALSE(ParseJson(QString::fromUtf8(GetParam().text), &error).has_value());
  EXPECT_FALSE(error.isEmpty());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Strict, JsonRejectTest, testing::Values(
    RejectCase{"empty", ""},
    RejectCase{"blank", "  \n"},
    RejectCase{"trailing_comma_in_object", R"({"a": 1,})"},
    RejectCase{"trailing_comma_in_array", "[1,]"},
    RejectCase{"line_comment", "{} // note"},
    RejectCase{"block_comment", "/* c */ {}"},
    RejectCase{"single_quotes", "{'a': 1}"},
    RejectCase{"unquoted_key", "{a: 1}"},
    RejectCase{"text_after_value", "{} x"},
    RejectCase{"two_values", "{} {}"},
    RejectCase{"leading_zero", "01"},
    RejectCase{"plus_sign", "+1"},
    RejectCase{"bare_fraction", ".5"},
    RejectCase{"dot_without_digits", "1."},
    RejectCase{"exponent_without_digits", "1e"},
    RejectCase{"nan", "NaN"},
    RejectCase{"infinity", "-Infinity"},
    RejectCase{"capital_true", "True"},
    RejectCase{"unterminated_string", R"("abc)"},
    RejectCase{"raw_tab_in_string", "\"a\tb\""},
    RejectCase{"raw_line_feed_in_string", "\"a\nb\""},
    RejectCase{"unknown_escape", R"("\x41")"},
    RejectCase{"short_unicode_escape", R"("\u00E")"},
    RejectCase{"lone_high_surrogate", R"("\uD800")"},
    RejectCase{"lone_low_surrogate", R"("\uDC00")"},
    RejectCase{"high_surrogate_then_letter", R"("\uD800\u0041")"},
    RejectCase{"missing_colon", R"({"a" 1})"}),
    LabelOf<RejectCase>);
// clang-format on

TEST(JsonReaderTest, AByteOrderMarkLeftInTheTextIsNotWhiteSpace) {
  // Removing the mark is the decoder's work, so one that reaches the parser is an ordinary wrong
  // character. The text of the second_mark_stays row below would be refused for this reason.
  EXPECT_FALSE(ParseJson(QString(QChar(0xFEFF)) + QStringLiteral("{}")).has_value());
}

// Gives nested empty arrays: a depth of 2 makes "[[]]".
QString Nested(int depth) { return QString(depth, u'[') + QString(depth, u']'); }

TEST(JsonReaderTest, AllowsSixtyFourLevelsOfNestingAndNoMore) {
  EXPECT_TRUE(ParseJson(Nested(kJsonMaxDepth)).has_value());
  EXPECT_FALSE(ParseJson(Nested(kJsonMaxDepth + 1)).has_value());
  QString objects = QStringLiteral("1");
  // Each pass wraps the text in one more object, so the nesting ends at exactly kJsonMaxDepth. The
  // number 1 in the middle adds no level.
  for (int i = 0; i < kJsonMaxDepth; ++i) objects = QStringLiteral("{\"a\":") + objects + QStringLiteral("}");
  EXPECT_TRUE(ParseJson(objects).has_value());
  // One array around the deepest allowed objects is refused, which shows that arrays and objects
  // count toward the same limit.
  EXPECT_FALSE(ParseJson(QStringLiteral("[") + objects + QStringLiteral("]")).has_value());
}

TEST(JsonReaderTest, DecodesEveryEscapeForm) {
  // The raw literal leaves the backslashes for the parser to decode; in an ordinary literal the
  // compiler would take them first.
  const auto value = Parse(R"("\" \\ \/ \b \f \n \r \t \u00eb \u00EB \uD83D\uDE00")");
  ASSERT_TRUE(value && value->IsString());
  EXPECT_EQ(value->Text(), QString::fromUtf8("\" \\ / \b \f \n \r \t \xC3\xAB \xC3\xAB \xF0\x9F\x98\x80"));
}

TEST(JsonReaderTest, KeepsMembersInOrderAndTheLaterDuplicateWins) {
  const auto value = Parse(R"({"Theme": "a", "theme": "b", "other": [1, {"x": null}]})");
  ASSERT_TRUE(value && value->IsObject());
  // Keys that differ only in case are both kept. Which one counts is settled at lookup, by the
  // match mode the caller passes.
  ASSERT_EQ(value->Members().size(), 3u);
  EXPECT_EQ(value->Members()[0].key, QStringLiteral("Theme"));
  EXPECT_EQ(value->Find(u"Theme", JsonKeyMatch::Exact)->Text(), QStringLiteral("a"));
  // Both "Theme" and "theme" match here, and the later one gives "b". The exact lookup above still
  // reaches the earlier one.
  EXPECT_EQ(value->Find(u"THEME", JsonKeyMatch::AsciiCaseInsensitive)->Text(), QStringLiteral("b"));
  EXPECT_EQ(value->Find(u"THEME", JsonKeyMatch::Exact), nullptr);
}

TEST(JsonReaderTest, MatchesKeysIgnoringOnlyAsciiCase) {
  EXPECT_TRUE(JsonKeyMatches(u"pORT", u"Port", JsonKeyMatch::AsciiCaseInsensitive));
  // The last letter is U+0163, a t with a mark below. Only A to Z fold, so it does not match a
  // plain t.
  EXPECT_FALSE(JsonKeyMatches(QString::fromUtf8("Por\xC5\xA3"), u"Port", JsonKeyMatch::AsciiCaseInsensitive));
  EXPECT_FALSE(JsonKeyMatches(u"Port ", u"Port", JsonKeyMatch::AsciiCaseInsensitive));
}

struct NumberCase {
  const char* label;
  const char* literal;
  // An empty optional means the reader must refuse the conversion; it does not mean zero.
  std::optional<int64_t> as_int64;
  std::optional<uint64_t> as_uint64;
  std::optional<float> as_float;
};

void PrintTo(const NumberCase& row, std::ostream* os) { *os << row.label; }

class JsonNumberTest : public testing::TestWithParam<NumberCase> {};

TEST_P(JsonNumberTest, ReadsOnlyWhatFitsTheType) {
  const auto& row = GetParam();
  const auto value = Parse(row.literal);
  ASSERT_TRUE(value && value->IsNumber());
  // Integers go by how the literal is written: "80.0" and "8e1" are whole numbers in value but are
  // refused. "-0" reads as a signed 0 and is refused as unsigned because of its sign.
  EXPECT_EQ(value->ToInt64(), row.as_int64);
  EXPECT_EQ(value->ToUInt64(), row.as_uint64);
  const auto as_float = value->ToFiniteFloat();
  // Asserted before the values are read, since dereferencing an empty optional below would be
  // undefined.
  ASSERT_EQ(as_float.has_value(), row.as_float.has_value());
  if (as_float) {
    EXPECT_EQ(*as_float, *row.as_float);
    // Minus zero equals plus zero under ==, so the sign needs its own check; without it a lost
    // sign in "-0" or "-1e-50" would pass.
    EXPECT_EQ(std::signbit(*as_float), std::signbit(*row.as_float));
  }
}

constexpr auto kNone = std::nullopt;
// clang-format off
INSTANTIATE_TEST_SUITE_P(Numbers, JsonNumberTest, testing::Values(
    NumberCase{"zero", "0", 0, 0u, 0.0f},
    NumberCase{"port", "9987", 9987, 9987u, 9987.0f},
    NumberCase{"negative", "-40", -40, kNone, -40.0f},
    NumberCase{"minus_zero", "-0", 0, kNone, -0.0f},
    NumberCase{"fraction_is_not_an_integer", "80.0", kNone, kNone, 80.0f},
    NumberCase{"exponent_is_not_an_integer", "8e1", kNone, kNone, 80.0f},
    NumberCase{"decimal_fraction", "0.8", kNone, kNone, 0.8f},
    NumberCase{"int64_max", "9223372036854775807", INT64_MAX, 9223372036854775807u, 9.223372e18f},
    NumberCase{"uint64_max_exact", "18446744073709551615", kNone, 18446744073709551615u, 1.8446744e19f},
    NumberCase{"past_uint64", "18446744073709551616", kNone, kNone, 1.8446744e19f},
    NumberCase{"largest_float", "3.4028235e38", kNone, kNone, std::numeric_limits<float>::max()},
    NumberCase{"past_float", "3.5e38", kNone, kNone, kNone},
    NumberCase{"huge_exponent", "1e99999999999999999999", kNone, kNone, kNone},
    NumberCase{"underflow_is_zero", "1e-50", kNone, kNone, 0.0f},
    NumberCase{"negative_underflow_is_minus_zero", "-1e-50", kNone, kNone, -0.0f},
    NumberCase{"long_tiny_fraction", "0.0000000000000000000000000000000000000000000000001", kNone, kNone, 0.0f}),
    LabelOf<NumberCase>);
// clang-format on

struct BomCase {
  const char* label;
  // Rows with zero bytes give their length, as the constructor would otherwise stop at the first
  // zero. "{}" with its mark takes 2 + 4 = 6 bytes in UTF-16 and 4 + 8 = 12 in UTF-32.
  QByteArray bytes;
  QString text;
};

void PrintTo(const BomCase& row, std::ostream* os) { *os << row.label; }

class JsonFileTextTest : public testing::TestWithParam<BomCase> {};

TEST_P(JsonFileTextTest, DecodesByTheByteOrderMark) {
  // The UTF-32 little-endian mark begins with the two bytes of the UTF-16 one, so the longer mark
  // has to be recognized first. Just one mark is removed, and a wrong byte becomes U+FFFD instead
  // of failing the whole text.
  EXPECT_EQ(DecodeJsonFileText(GetParam().bytes), GetParam().text);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Marks, JsonFileTextTest, testing::Values(
    BomCase{"no_mark", QByteArray("{\"a\":\"\xC3\xAB\"}"), QString::fromUtf8("{\"a\":\"\xC3\xAB\"}")},
    BomCase{"utf8_mark", QByteArray("\xEF\xBB\xBF{}"), QStringLiteral("{}")},
    BomCase{"utf16le_mark", QByteArray("\xFF\xFE{\0}\0", 6), QStringLiteral("{}")},
    BomCase{"utf16be_mark", QByteArray("\xFE\xFF\0{\0}", 6), QStringLiteral("{}")},
    BomCase{"utf32le_mark", QByteArray("\xFF\xFE\0\0{\0\0\0}\0\0\0", 12), QStringLiteral("{}")},
    BomCase{"utf32be_mark", QByteArray("\0\0\xFE\xFF\0\0\0{\0\0\0}", 12), QStringLiteral("{}")},
    BomCase{"second_mark_stays", QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF{}"), QString(QChar(0xFEFF)) + QStringLiteral("{}")},
    BomCase{"invalid_utf8_is_replaced", QByteArray("\"a\xFF" "b\""), QString::fromUtf16(u"\"a\uFFFDb\"")}),
    LabelOf<BomCase>);
// clang-format on

TEST(JsonWriterTest, IndentsByTwoSpacesWithLineFeedsAndNoFinalLineEnd) {
  JsonWriter out(JsonWriter::Layout::Indented);
  out.BeginObject();
  out.Key(u"A");
  out.Int(-5);
  out.Key(u"Empty");
  out.BeginArray();
  // Closing right after opening gives "[]" on the same line, while a filled array puts each
  // element on its own line.
  out.EndArray();
  out.Key(u"List");
  out.BeginArray();
  out.BeginObject();
  out.Key(u"B");
  out.Bool(true);
  out.Key(u"C");
  out.Null();
  out.EndObject();
  // The largest 64-bit unsigned value, 2^64 - 1, which would not fit the signed Int call.
  out.UInt(18446744073709551615u);
  out.EndArray();
  out.Key(u"Inner");
  out.BeginObject();
  out.Key(u"D");
  out.String(u"x");
  out.EndObject();
  out.EndObject();
  EXPECT_EQ(out.Bytes(),
            "{\n"
            "  \"A\": -5,\n"
            "  \"Empty\": [],\n"
            "  \"List\": [\n"
            "    {\n"
            "      \"B\": true,\n"
            "      \"C\": null\n"
            "    },\n"
            "    18446744073709551615\n"
            "  ],\n"
            "  \"Inner\": {\n"
            "    \"D\": \"x\"\n"
            "  }\n"
            "}");
}

TEST(JsonWriterTest, CompactHasNoBlankAnywhere) {
  JsonWriter out(JsonWriter::Layout::Compact);
  out.BeginObject();
  out.Key(u"Token");
  // The blank inside a string is content and stays; the compact layout drops only those between
  // tokens.
  out.String(u"a b");
  out.Key(u"List");
  out.BeginArray();
  out.Int(1);
  out.Int(2);
  out.EndArray();
  out.EndObject();
  EXPECT_EQ(out.Bytes(), R"({"Token":"a b","List":[1,2]})");
}

TEST(JsonWriterTest, EscapesStringsToAscii) {
  QByteArray out;
  AppendJsonString(out, QString::fromUtf8("\"&'+<>`\\/\n\r\t\b\f\x01\x7F \xC3\xAB\xF0\x9F\x98\x80~"));
  EXPECT_EQ(out, R"("\u0022\u0026\u0027\u002B\u003C\u003E\u0060\\/\n\r\t\b\f\u0001\u007F \u00EB\uD83D\uDE00~")");
}

TEST(JsonWriterTest, WritesAnUnpairedSurrogateAsTheReplacementCharacter) {
  QByteArray out;
  // A high surrogate followed by a letter, then a low one at the end: neither has its partner.
  const QChar units[] = {QChar(0xD800), QChar(u'a'), QChar(0xDC00)};
  AppendJsonString(out, QStringView(units, 3));
  EXPECT_EQ(out, R"("\uFFFDa\uFFFD")");
  EXPECT_TRUE(ParseJson(QString::fromLatin1(out)).has_value());
}

TEST(JsonWriterTest, WritesFloatsInTheShortestFormThatReadsBack) {
  const auto written = [](float value) {
    JsonWriter out(JsonWriter::Layout::Compact);
    EXPECT_TRUE(out.Float(value));
    return out.Bytes();
  };
  EXPECT_EQ(written(-40.0f), "-40");
  EXPECT_EQ(written(1.0f), "1");
  EXPECT_EQ(written(0.8f), "0.8");
  // The sum rounds to the same float as 0.3f, so one digit is enough to read it back.
  EXPECT_EQ(written(0.1f + 0.2f), "0.3");
  EXPECT_EQ(written(1e20f), "1e+20");

  // The fixed seed gives the same bit patterns in each run, so a failure can be repeated.
  std::mt19937 engine(7);
  std::uniform_int_distribution<uint32_t> bits;
  for (int i = 0; i < 5000; ++i) {
    const uint32_t pattern = bits(engine);
    float value;
    std::memcpy(&value, &pattern, sizeof value);
    // Patterns with all exponent bits set are NaN or infinity, about 1 in 256 and so some 20 of
    // the 5000. The writer refuses those, which would fail the check inside the lambda.
    if (!std::isfinite(value)) continue;
    const auto back = ParseJson(QString::fromLatin1(written(value)));
    ASSERT_TRUE(back.has_value());
    ASSERT_EQ(back->ToFiniteFloat(), value) << written(value).constData();
  }
}

TEST(JsonWriterTest, RefusesNanAndInfinity) {
  JsonWriter out(JsonWriter::Layout::Compact);
  EXPECT_FALSE(out.Float(std::numeric_limits<float>::quiet_NaN()));
  EXPECT_FALSE(out.Float(std::numeric_limits<float>::infinity()));
  // A refused value leaves no bytes behind, so the caller can still write something else in its
  // place.
  EXPECT_TRUE(out.Bytes().isEmpty());
}

}  // namespace
}  // namespace Quorvelle::App::Services
