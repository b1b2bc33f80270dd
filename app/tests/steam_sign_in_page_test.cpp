// The page the browser shows at the end of a sign-in.

#include <gtest/gtest.h>

#include <QString>

#include "app/Services/SignIn/SignInPage.h"

namespace Quorvelle::App::Services {
namespace {

// The inputs are built as QString, not as plain literals, because some hold lone surrogates that
// no valid UTF-8 text could carry.
struct EscapeCase {
  const char* name;
  QString input;
  QString expected;
};

void PrintTo(const EscapeCase& row, std::ostream* os) { *os << row.name; }

class HtmlEscapeTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(HtmlEscapeTest, EscapesForThePage) { EXPECT_EQ(HtmlEscape(GetParam().input), GetParam().expected); }

// Characters from U+00A0 to U+00FF become decimal references, so U+00EB gives "&#235;", while
// their neighbours U+009F and U+0100 stay as they are. A surrogate pair is joined before it is
// written: U+1F600 gives "&#128512;". A surrogate without its partner becomes the replacement
// character. Signs made by escaping are not escaped again.
INSTANTIATE_TEST_SUITE_P(
    Cases, HtmlEscapeTest,
    ::testing::Values(
        EscapeCase{"markup_signs", QStringLiteral("a<b>&c"), QStringLiteral("a&lt;b&gt;&amp;c")},
        EscapeCase{"quotes", QStringLiteral("\"it's\""), QStringLiteral("&quot;it&#39;s&quot;")},
        EscapeCase{"latin1_letter_as_reference", QString::fromUtf16(u"No\u00EBl"), QStringLiteral("No&#235;l")},
        EscapeCase{"range_edges", QString::fromUtf16(u"\u009F\u00A0\u00FF\u0100"),
                   QString::fromUtf16(u"\u009F&#160;&#255;\u0100")},
        EscapeCase{"beyond_bmp_as_code_point", QString::fromUtf16(u"x\U0001F600y"), QStringLiteral("x&#128512;y")},
        EscapeCase{"unpaired_high_surrogate", QString(QChar(0xD83D)) + QStringLiteral("a"),
                   QString(QChar(QChar::ReplacementCharacter)) + QStringLiteral("a")},
        EscapeCase{"unpaired_low_surrogate", QStringLiteral("a") + QChar(0xDE00),
                   QStringLiteral("a") + QChar(QChar::ReplacementCharacter)},
        EscapeCase{"other_text_unchanged", QString::fromUtf16(u"Zo\u00EB \u4E2D"),
                   QString::fromUtf16(u"Zo&#235; \u4E2D")}),
    [](const auto& row) { return std::string(row.param.name); });

// Compared byte for byte, so a change to the page's head or style has to be made here too. No
// length is announced; the body ends when the connection closes.
const QByteArray kHead =
    "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nConnection: close\r\n\r\n"
    "<html><body style=\"font-family:system-ui;background:#14161c;color:#e4e6ea;text-align:center;"
    "padding-top:15vh\">";

// U+4E2D lies outside the escaped range and leaves as its three UTF-8 bytes, matching the charset
// in the header.
TEST(SignInReplyTest, SuccessPageGreetsTheEscapedName) {
  EXPECT_EQ(SignInReply(QString::fromUtf16(u"a<b>&c \u4E2D")),
            kHead +
                "<h2>Signed in as a&lt;b&gt;&amp;c \xE4\xB8\xAD.</h2><p>You can close this tab and return to "
                "Quorvelle.</p></body></html>");
}

// A missing value, not an empty name, selects this page.
TEST(SignInReplyTest, FailurePageWithoutSession) {
  EXPECT_EQ(SignInReply(std::nullopt),
            kHead + "<h2>Sign-in failed.</h2><p>Return to Quorvelle and try again.</p></body></html>");
}

}  // namespace
}  // namespace Quorvelle::App::Services
