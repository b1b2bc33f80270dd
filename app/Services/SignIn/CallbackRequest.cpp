/*
 * Finds the ticket by a plain text search over the raw request bytes and leaves the escapes to
 * PercentDecode, so no HTTP parsing is involved.
 */
#include "app/Services/SignIn/CallbackRequest.h"

#include "app/Services/SignIn/PercentDecoding.h"

namespace Quorvelle::App::Services {

std::optional<QString> FindCallbackToken(QByteArrayView request) {
  QString text(request.size(), Qt::Uninitialized);
  for (qsizetype i = 0; i < request.size(); ++i) {
    const auto byte = static_cast<quint8>(request[i]);
    text[i] = byte > 127 ? QChar(u'?') : QChar(static_cast<char16_t>(byte));
  }
  static const QString kMarker = QStringLiteral("token=");
  const qsizetype markerAt = text.indexOf(kMarker);
  if (markerAt < 0) return std::nullopt;
  const qsizetype start = markerAt + kMarker.size();
  // Running off the end gives none, so a request cut off inside the token is not taken for a
  // shorter ticket. "token=ab%2Ec" followed by a blank gives "ab.c".
  for (qsizetype end = start; end < text.size(); ++end) {
    const char16_t c = text[end].unicode();
    if (c == u' ' || c == u'&' || c == u'\r' || c == u'\n') {
      return PercentDecode(QStringView(text).mid(start, end - start));
    }
  }
  return std::nullopt;
}

}  // namespace Quorvelle::App::Services
