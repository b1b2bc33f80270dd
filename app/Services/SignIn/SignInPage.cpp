/*
 * Builds the whole HTTP answer for the browser as one string and encodes it as UTF-8 at the end.
 * SignInReply picks the success or the failure text, and the account name passes through
 * HtmlEscape so that its characters show as text and not as markup. HtmlEscape works on UTF-16
 * units and joins surrogate pairs before writing a reference.
 */
#include "app/Services/SignIn/SignInPage.h"

namespace Quorvelle::App::Services {
namespace {

void AppendReference(QString& out, char32_t codePoint) {
  out += QStringLiteral("&#") + QString::number(static_cast<quint32>(codePoint)) + u';';
}

}  // namespace

QString HtmlEscape(QStringView text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    // The named cases continue with the next character; only the default leaves the switch for the
    // range checks below.
    switch (c.unicode()) {
      case u'&':
        out += QStringLiteral("&amp;");
        continue;
      case u'<':
        out += QStringLiteral("&lt;");
        continue;
      case u'>':
        out += QStringLiteral("&gt;");
        continue;
      case u'"':
        out += QStringLiteral("&quot;");
        continue;
      case u'\'':
        out += QStringLiteral("&#39;");
        continue;
      default:
        break;
    }
    // U+00E9 is written as "&#233;".
    if (c.unicode() >= 0xA0 && c.unicode() <= 0xFF) {
      AppendReference(out, c.unicode());
    } else if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      // Both halves make one code point: D83D DE00 is U+1F600 and gives "&#128512;". The extra
      // step keeps the low half from being read again as unpaired.
      AppendReference(out, QChar::surrogateToUcs4(c, text[i + 1]));
      ++i;
    } else if (c.isSurrogate()) {
      out += QChar(QChar::ReplacementCharacter);
    } else {
      out += c;
    }
  }
  return out;
}

QByteArray SignInReply(const std::optional<QString>& signedInName) {
  const QString message = signedInName
                              ? QStringLiteral("<h2>Signed in as ") + HtmlEscape(*signedInName) +
                                    QStringLiteral(".</h2><p>You can close this tab and return to Quorvelle.</p>")
                              : QStringLiteral("<h2>Sign-in failed.</h2><p>Return to Quorvelle and try again.</p>");
  // No length is sent, so the browser takes the page as complete when the connection closes. The
  // empty line must stay, as it separates the headers from the page.
  const QString reply = QStringLiteral(
                            "HTTP/1.1 200 OK\r\n"
                            "Content-Type: text/html; charset=utf-8\r\n"
                            "Connection: close\r\n"
                            "\r\n"
                            "<html><body style=\"font-family:system-ui;background:#14161c;color:#e4e6ea;"
                            "text-align:center;padding-top:15vh\">") +
                        message + QStringLiteral("</body></html>");
  return reply.toUtf8();
}

}  // namespace Quorvelle::App::Services
