// The sign-in ticket: its URL-safe base64 payload and the session made from
// it.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <optional>

#include "app/Services/SignIn/Base64Url.h"
#include "app/Services/SignIn/SteamAuth.h"
#include "app/tests/support/steam_session_printer.h"

namespace Quorvelle::App::Services {
namespace {

// Runs DecodeBase64Url and SteamAuth::ParseTicket on fixed texts and compares what comes back. The
// decoder is driven by a table whose rows hold either the expected bytes or nullopt for a refusal.
// The parser tests build most tickets with TicketWith, which encodes a readable command, and check
// the fields of the resulting session. A second table holds tickets that must give no session.
struct Base64Case {
  const char* name;
  const char* text;
  std::optional<QByteArray> bytes;
};

// GoogleTest finds this by argument-dependent lookup; without it a failing row would be shown as
// raw bytes.
void PrintTo(const Base64Case& row, std::ostream* os) { *os << row.name; }

class DecodeBase64UrlTest : public ::testing::TestWithParam<Base64Case> {};

TEST_P(DecodeBase64UrlTest, DecodesStrictlyWithOptionalPadding) {
  // An optional holding no bytes is not equal to nullopt, so the "empty" row demands a successful
  // decode while the refused rows demand none.
  EXPECT_EQ(DecodeBase64Url(QString::fromLatin1(GetParam().text)), GetParam().bytes);
}

// Four characters carry 24 bits, or three bytes. Two left over still give one byte and three give
// two, but a single one has just 6 bits, so "YWJjZ" is refused. The row names become test names,
// so they must be unique and use letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeBase64UrlTest,
    ::testing::Values(
        Base64Case{"full_quantum", "YWJj", QByteArray("abc")}, Base64Case{"two_pads_left_out", "YQ", QByteArray("a")},
        Base64Case{"one_pad_left_out", "YWI", QByteArray("ab")}, Base64Case{"padding_written", "YQ==", QByteArray("a")},
        Base64Case{"partial_padding_written", "YQ=", QByteArray("a")},
        Base64Case{"url_safe_alphabet", "-_8", QByteArray("\xFB\xFF", 2)},
        Base64Case{"standard_alphabet_also_read", "+/8", QByteArray("\xFB\xFF", 2)},
        Base64Case{"empty", "", QByteArray()}, Base64Case{"one_character_over", "YWJjZ", std::nullopt},
        Base64Case{"single_character", "Y", std::nullopt}, Base64Case{"three_pads", "Y===", std::nullopt},
        Base64Case{"pad_in_the_middle", "YQ==YQ==", std::nullopt}, Base64Case{"blank_inside", "YW Jj", std::nullopt},
        Base64Case{"line_break_inside", "YW\nJj", std::nullopt}, Base64Case{"outside_alphabet", "YW*j", std::nullopt}),
    [](const auto& row) { return std::string(row.param.name); });

// The payload as the service would make it.
QString TicketWith(const QByteArray& command, const QString& rest = QStringLiteral("c2ln")) {
  // The URL-safe alphabet has no dot, so the first dot in the ticket is always the one added here.
  return QString::fromLatin1(command.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)) + u'.' +
         rest;
}

TEST(ParseTicketTest, ReadsTheFirstRecordAndKeepsTheWholeTicket) {
  // The doubled backslash puts the two characters \s in the command, which must come back as a
  // space in the name. The record after the bar repeats the name key and must not replace the
  // first value.
  const QString ticket = TicketWith("ticket steamid=76561198000000001 name=Zo\xC3\xAB\\sK avatar=ab12|name=other");
  const std::optional<SteamSession> session = SteamAuth::ParseTicket(ticket);
  ASSERT_TRUE(session);
  EXPECT_EQ(session->Token, ticket);
  EXPECT_EQ(session->SteamId, QStringLiteral("76561198000000001"));
  EXPECT_EQ(session->Name, QString::fromUtf16(u"Zo\u00EB K"));
  EXPECT_EQ(session->Avatar, QStringLiteral("ab12"));
}

TEST(ParseTicketTest, OnlyTheTextBeforeTheFirstDotIsRead) {
  // The second dot and the exclamation mark would make decoding fail if the rest were read too.
  const QString ticket = TicketWith("ticket steamid=1", QStringLiteral("not.base64!"));
  const auto session = SteamAuth::ParseTicket(ticket);
  ASSERT_TRUE(session);
  EXPECT_EQ(session->Token, ticket);
}

TEST(ParseTicketTest, MissingKeysGiveEmptyTexts) {
  const auto session = SteamAuth::ParseTicket(TicketWith("ticket avatar=x"));
  ASSERT_TRUE(session);
  // A null and an empty QString compare equal, so either one passes.
  EXPECT_EQ(session->SteamId, QString());
  EXPECT_EQ(session->Name, QString());
}

TEST(ParseTicketTest, InvalidUtf8BecomesReplacementCharacters) {
  // The byte 0xFF cannot occur in UTF-8; it costs one character of the name, not the whole ticket.
  const auto session = SteamAuth::ParseTicket(TicketWith("ticket steamid=1 name=a\xFF"));
  ASSERT_TRUE(session);
  EXPECT_EQ(session->Name, QStringLiteral("a") + QChar(QChar::ReplacementCharacter));
}

struct RefusedCase {
  const char* name;
  QString ticket;
};

void PrintTo(const RefusedCase& row, std::ostream* os) { *os << row.name; }

class ParseTicketRefusesTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(ParseTicketRefusesTest, GivesNone) { EXPECT_EQ(SteamAuth::ParseTicket(GetParam().ticket), std::nullopt); }

// Where a row tests one rule, the remainder is kept valid: "no_dot" cuts a good ticket before its
// dot, and "no_name" has proper keys but no leading command word.
INSTANTIATE_TEST_SUITE_P(Cases, ParseTicketRefusesTest,
                         ::testing::Values(RefusedCase{"no_dot", TicketWith("ticket steamid=1").section(u'.', 0, 0)},
                                           RefusedCase{"dot_first", QStringLiteral(".dGlja2V0")},
                                           RefusedCase{"payload_of_five_characters", QStringLiteral("dGlja.sig")},
                                           RefusedCase{"name_in_other_case", TicketWith("Ticket steamid=1")},
                                           RefusedCase{"other_name", TicketWith("manifest steamid=1")},
                                           RefusedCase{"no_name", TicketWith("steamid=1 name=x")},
                                           RefusedCase{"not_base64", QStringLiteral("dGl*a2V0.sig")},
                                           RefusedCase{"empty", QString()}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace Quorvelle::App::Services
