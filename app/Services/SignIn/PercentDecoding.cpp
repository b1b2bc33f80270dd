/*
 * Turns percent escapes into text while keeping whatever cannot be decoded. PercentDecode copies
 * plain characters and gathers neighbouring escapes into one run, because one UTF-8 character may
 * span several of them. AppendEscapeRun turns the run into bytes and lets SequenceLengthAt decide,
 * position by position, between decoding a character and putting an escape back.
 */
#include "app/Services/SignIn/PercentDecoding.h"

#include <QByteArray>

#include "app/Services/Shared/HexDigit.h"

namespace Quorvelle::App::Services {
namespace {

// The bound is tested first, so both digits exist before they are read: "%4" at the end of the
// text is no escape.
bool IsEscapeAt(QStringView text, qsizetype i) {
  return i + 2 < text.size() && text[i] == u'%' && HexDigitValue(text[i + 1].unicode()) >= 0 &&
         HexDigitValue(text[i + 2].unicode()) >= 0;
}

bool IsContinuation(quint8 byte) { return (byte & 0xC0u) == 0x80u; }

// Length of the well-formed UTF-8 sequence at bytes[at], or 0 when none
// starts there (bad lead, short, overlong, surrogate, beyond U+10FFFF).
qsizetype SequenceLengthAt(const QByteArray& bytes, qsizetype at) {
  const auto b = [&](qsizetype i) { return static_cast<quint8>(bytes[at + i]); };
  const qsizetype left = bytes.size() - at;
  const quint8 lead = b(0);
  if (lead < 0x80u) return 1;
  if (lead >= 0xC2u && lead <= 0xDFu) return left >= 2 && IsContinuation(b(1)) ? 2 : 0;
  if (lead >= 0xE0u && lead <= 0xEFu) {
    if (left < 3 || !IsContinuation(b(1)) || !IsContinuation(b(2))) return 0;
    // After E0 a second byte below A0 would be an overlong form; after ED one from A0 up would
    // encode a surrogate.
    if (lead == 0xE0u && b(1) < 0xA0u) return 0;
    if (lead == 0xEDu && b(1) >= 0xA0u) return 0;
    return 3;
  }
  if (lead >= 0xF0u && lead <= 0xF4u) {
    if (left < 4 || !IsContinuation(b(1)) || !IsContinuation(b(2)) || !IsContinuation(b(3))) return 0;
    if (lead == 0xF0u && b(1) < 0x90u) return 0;
    if (lead == 0xF4u && b(1) >= 0x90u) return 0;
    return 4;
  }
  return 0;
}

// Appends one run of consecutive escapes, decoded where it is UTF-8.
void AppendEscapeRun(QStringView escapes, QString& out) {
  QByteArray bytes;
  bytes.reserve(escapes.size() / 3);
  for (qsizetype i = 0; i < escapes.size(); i += 3) {
    bytes.append(
        static_cast<char>(HexDigitValue(escapes[i + 1].unicode()) * 16 + HexDigitValue(escapes[i + 2].unicode())));
  }
  qsizetype at = 0;
  while (at < bytes.size()) {
    const qsizetype length = SequenceLengthAt(bytes, at);
    if (length == 0) {
      // The byte at index at came from the three characters at at * 3, so those go back with their
      // letter case intact. "%FF%41" becomes "%FFA".
      out += escapes.mid(at * 3, 3);
      ++at;
    } else {
      out += QString::fromUtf8(bytes.constData() + at, length);
      at += length;
    }
  }
}

}  // namespace

QString PercentDecode(QStringView text) {
  QString out;
  out.reserve(text.size());
  qsizetype i = 0;
  while (i < text.size()) {
    if (!IsEscapeAt(text, i)) {
      out += text[i];
      ++i;
      continue;
    }
    qsizetype runEnd = i;
    while (IsEscapeAt(text, runEnd)) runEnd += 3;
    AppendEscapeRun(text.mid(i, runEnd - i), out);
    i = runEnd;
  }
  return out;
}

}  // namespace Quorvelle::App::Services
