// The small text helpers that the identity line, the command codec and the
// device ids lean on.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/text_util.h"

namespace qv {
namespace {

// Checks the text helpers against literal tables, and two of them against outside references:
// number parsing against the C library and hex coding against its own inverse. Each table row goes
// through one helper call and a failing row prints its input, so rows can be added without new
// code. The tests share no state beyond this fallback, a value that no row's text spells, which
// lets a returned fallback be told from a parsed number.
constexpr uint64_t kDefault = 4242;

TEST(ParseUnsigned, FollowsTheDocumentedCases) {
  struct Case {
    const char* text;
    uint64_t expected;
  };
  const Case cases[] = {
      {"", kDefault},
      {"12abc", 12},
      {"abc", kDefault},
      {" 7", 7},
      {"\t\n\v\f\r 7", 7},
      {"+7", 7},
      {"-1", 18446744073709551615ULL},
      {"-0", 0},
      {"-", kDefault},
      {"- 1", kDefault},
      {"+-1", kDefault},
      {"18446744073709551615", 18446744073709551615ULL},
      {"18446744073709551616", 18446744073709551615ULL},
      {"-18446744073709551616", 18446744073709551615ULL},
      {"000000000000000000000000000042", 42},
      {"0x1f", 0},
  };
  // A minus sign negates modulo 2^64, so "-1" gives 2^64 - 1, while digits too large for 64 bits
  // give the maximum with or without the sign. The quotes make empty and blank inputs visible in a
  // failure.
  for (const Case& c : cases) EXPECT_EQ(parse_unsigned(c.text, kDefault), c.expected) << '"' << c.text << '"';
}

// The C library's conversion is the reference wherever it reads a digit.
TEST(ParseUnsigned, AgreesWithStrtoull) {
  // Each text has a digit to read. On a text without one strtoull returns 0 where parse_unsigned
  // returns the fallback, so such a row belongs in the table above.
  const char* texts[] = {"0",
                         "1",
                         "  99 bottles",
                         "-5",
                         "-9223372036854775808",
                         "9223372036854775808",
                         "18446744073709551614",
                         "99999999999999999999999999",
                         "-99999999999999999999999999",
                         "184467440737095516150",
                         "  +00018446744073709551615x",
                         "7\xC3\xA9"};
  for (const char* text : texts) {
    errno = 0;
    const unsigned long long expected = std::strtoull(text, nullptr, 10);
    EXPECT_EQ(parse_unsigned(text, kDefault), expected) << text;
  }
}

TEST(ParseUnsigned, StopsAtTheEndOfTheViewNotAtANul) {
  // The literal is in two pieces because "\034" would be read as one octal escape. The length 5
  // keeps the NUL and the digits after it.
  const std::string text(
      "12\0"
      "34",
      5);
  EXPECT_EQ(parse_unsigned(std::string_view(text).substr(0, 1), kDefault), 1u);
  EXPECT_EQ(parse_unsigned(text, kDefault), 12u);
}

TEST(HexCoding, DecodesPairsUntilTheFirstBadOne) {
  struct Case {
    const char* text;
    std::vector<uint8_t> bytes;
  };
  // Decoding keeps the pairs before the first bad one: "0ag1" yields 0x0A and stops at "g1", and
  // the lone last digit of "0a1" is dropped.
  const Case cases[] = {
      {"", {}},        {"0", {}},        {"0aFf", {0x0A, 0xFF}},
      {"0a1", {0x0A}}, {"0ag1", {0x0A}}, {"g0", {}},
      {"0g", {}},      {"0A 1", {0x0A}}, {"deadBEEF", {0xDE, 0xAD, 0xBE, 0xEF}},
  };
  for (const Case& c : cases) EXPECT_EQ(hex_decode(c.text), c.bytes) << '"' << c.text << '"';
}

TEST(HexCoding, EncodesLowercaseHighDigitFirstAndRoundTrips) {
  const std::vector<uint8_t> bytes = {0x00, 0xAB};
  EXPECT_EQ(hex_encode(bytes.data(), bytes.size()), "00ab");
  EXPECT_EQ(hex_encode(nullptr, 0), "");
  std::vector<uint8_t> all(256);
  for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<uint8_t>(i);
  const std::string text = hex_encode(all.data(), all.size());
  EXPECT_EQ(text.size(), 512u);
  EXPECT_EQ(hex_decode(text), all);
}

TEST(SplitText, CutsAtEverySeparator) {
  struct Case {
    const char* text;
    bool keep_empty;
    std::vector<std::string> parts;
  };
  const Case cases[] = {
      {"a::b", true, {"a", "", "b"}},
      {"a::b", false, {"a", "b"}},
      {"a:", true, {"a", ""}},
      {"a:", false, {"a"}},
      {":a", true, {"", "a"}},
      {"", true, {""}},
      {"", false, {}},
      {":", true, {"", ""}},
      {"abc", false, {"abc"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(split_text(c.text, ':', c.keep_empty), c.parts) << '"' << c.text << "\" keep=" << c.keep_empty;
  }
}

TEST(TrimText, RemovesBlanksTabsAndLineBreaksAtBothEndsOnly) {
  struct Case {
    const char* text;
    const char* trimmed;
  };
  // Vertical tab and form feed stay in place here, although parse_unsigned skips both before a
  // number.
  const Case cases[] = {
      {" \tx y\r\n", "x y"}, {"x", "x"}, {"", ""}, {" \t\r\n", ""}, {"\vx\f", "\vx\f"}, {"a \t b", "a \t b"},
  };
  for (const Case& c : cases) EXPECT_EQ(trim_text(c.text), c.trimmed) << '"' << c.text << '"';
}

TEST(FormatText, FormatsAtFullLength) {
  EXPECT_EQ(format_text("%s=%d", "k", -5), "k=-5");
  EXPECT_EQ(format_text("%s", ""), "");
  const std::string long_text(10000, 'x');
  EXPECT_EQ(format_text("[%s]", long_text.c_str()), "[" + long_text + "]");
}

}  // namespace
}  // namespace qv
