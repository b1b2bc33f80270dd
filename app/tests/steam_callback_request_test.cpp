// Reading the token out of the browser's callback request: where it starts
// and ends, and how its escapes are undone.

#include <gtest/gtest.h>

#include <QString>
#include <optional>

#include "app/Services/SignIn/CallbackRequest.h"
#include "app/Services/SignIn/PercentDecoding.h"

namespace Quorvelle::App::Services {
namespace {

// One row of the table. The name becomes part of the test's name, so it has to be unique and made
// of letters, digits and underscores. The text is UTF-16 because some results lie outside ASCII.
struct DecodeCase {
  const char* name;
  const char16_t* input;
  const char16_t* expected;
};

// GoogleTest finds this by the argument's type and prints the row's name when a test fails,
// instead of a dump of the struct's bytes.
void PrintTo(const DecodeCase& row, std::ostream* os) { *os << row.name; }

class PercentDecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(PercentDecodeTest, DecodesAsTheCallbackNeeds) {
  EXPECT_EQ(PercentDecode(QString::fromUtf16(GetParam().input)), QString::fromUtf16(GetParam().expected));
}

// Escapes are undone once, and what does not form valid UTF-8 stays as it was written. In "%4x%41"
// the first escape lacks a second hex digit and stays, while the next becomes "A". In "%FF%41" the
// byte FF cannot begin a character, so its escape stays and decoding goes on after it. Overlong
// forms and encoded surrogates are refused in the same way. A plus sign is not read as a blank.
INSTANTIATE_TEST_SUITE_P(Cases, PercentDecodeTest,
                         ::testing::Values(DecodeCase{"plain_text_unchanged", u"abc.DEF-_~", u"abc.DEF-_~"},
                                           DecodeCase{"encoded_dot", u"eyJ%2Esig", u"eyJ.sig"},
                                           DecodeCase{"lower_case_hex", u"a%2eb", u"a.b"},
                                           DecodeCase{"plus_stays_plus", u"a+b%2Bc", u"a+b+c"},
                                           DecodeCase{"invalid_hex_stays", u"%zz%2", u"%zz%2"},
                                           DecodeCase{"percent_at_end_stays", u"abc%", u"abc%"},
                                           DecodeCase{"one_hex_digit_then_text", u"%4x%41", u"%4xA"},
                                           DecodeCase{"utf8_sequence", u"caf%C3%A9", u"caf\u00e9"},
                                           DecodeCase{"four_byte_sequence", u"%F0%9F%98%80", u"\U0001F600"},
                                           DecodeCase{"lone_continuation_stays", u"%80a", u"%80a"},
                                           DecodeCase{"truncated_sequence_stays", u"%E2%82x", u"%E2%82x"},
                                           DecodeCase{"bad_byte_before_good_one", u"%FF%41", u"%FFA"},
                                           DecodeCase{"overlong_form_stays", u"%C0%AF", u"%C0%AF"},
                                           DecodeCase{"encoded_surrogate_stays", u"%ED%A0%80", u"%ED%A0%80"},
                                           DecodeCase{"escaped_percent", u"100%25", u"100%"}),
                         [](const auto& row) { return std::string(row.param.name); });

// No value means that no ended token was found; an empty string means that the marker was there
// with nothing after it. The two must stay apart.
struct TokenCase {
  const char* name;
  QByteArray request;
  std::optional<QString> token;
};

void PrintTo(const TokenCase& row, std::ostream* os) { *os << row.name; }

class FindCallbackTokenTest : public ::testing::TestWithParam<TokenCase> {};

// The input is the raw bytes of the request, so finding the token, finding its end and undoing its
// escapes are tested together.
TEST_P(FindCallbackTokenTest, FindsTheTokenAndItsEnd) {
  EXPECT_EQ(FindCallbackToken(GetParam().request), GetParam().token);
}

// The token runs from the first "token=" to the next blank, ampersand, carriage return or line
// feed, and without one of these there is no token, since the text may have been cut short. The
// end is looked for before the escapes are undone: "a%20b" gives "a b", not "a". The marker may
// stand anywhere, even in a header. Bytes beyond ASCII turn into one question mark each, so the
// two bytes C3 A9 give two.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindCallbackTokenTest,
    ::testing::Values(
        TokenCase{"ended_by_blank", "GET /cb?token=abc.def HTTP/1.1\r\nHost: x\r\n\r\n", QStringLiteral("abc.def")},
        TokenCase{"ended_by_ampersand", "GET /cb?token=abc.def&state=1 HTTP/1.1\r\n\r\n", QStringLiteral("abc.def")},
        TokenCase{"ended_by_line_feed", "x token=abc\nrest", QStringLiteral("abc")},
        TokenCase{"ended_by_carriage_return", "x token=abc\r", QStringLiteral("abc")},
        TokenCase{"no_end_after_token", "GET /cb?token=abc.def", std::nullopt},
        TokenCase{"no_marker", "GET /cb?ticket=abc.def HTTP/1.1\r\n\r\n", std::nullopt},
        TokenCase{"marker_is_case_sensitive", "GET /cb?Token=abc HTTP/1.1\r\n\r\n", std::nullopt},
        TokenCase{"found_in_a_header", "POST / HTTP/1.1\r\nX-Cb: token=hdr.v\r\n\r\n", QStringLiteral("hdr.v")},
        TokenCase{"first_marker_wins", "GET /?token=one&token=two HTTP/1.1\r\n\r\n", QStringLiteral("one")},
        TokenCase{"empty_token", "GET /?token=&x HTTP/1.1\r\n\r\n", QString()},
        TokenCase{"percent_encoded_dot", "GET /?token=eyJ%2Esig HTTP/1.1\r\n\r\n", QStringLiteral("eyJ.sig")},
        TokenCase{"high_bytes_read_as_question_marks", "GET /?token=a\xC3\xA9z HTTP/1.1\r\n\r\n",
                  QStringLiteral("a??z")},
        TokenCase{"encoded_space_does_not_end_it", "GET /?token=a%20b HTTP/1.1\r\n\r\n", QStringLiteral("a b")}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace Quorvelle::App::Services
