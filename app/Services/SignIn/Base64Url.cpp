/*
 * Settles the padding first, from the length and the trailing "=" signs, then shifts six bits per
 * character into an accumulator and takes a byte out whenever eight are ready.
 */
#include "app/Services/SignIn/Base64Url.h"

namespace Quorvelle::App::Services {
namespace {

// The six-bit value of a character after the URL-safe substitution, or -1.
int SextetOf(QChar c) {
  const char16_t u = c.unicode();
  if (u >= u'A' && u <= u'Z') return u - u'A';
  if (u >= u'a' && u <= u'z') return u - u'a' + 26;
  if (u >= u'0' && u <= u'9') return u - u'0' + 52;
  if (u == u'+' || u == u'-') return 62;
  if (u == u'/' || u == u'_') return 63;
  return -1;
}

}  // namespace

std::optional<QByteArray> DecodeBase64Url(QStringView text) {
  const qsizetype padded = (text.size() + 3) / 4 * 4;
  qsizetype padding = padded - text.size();
  qsizetype dataEnd = text.size();
  while (dataEnd > 0 && text[dataEnd - 1] == u'=') {
    --dataEnd;
    ++padding;
  }
  // One leftover character would need three "=" and is refused here: five characters give 8 - 5 =
  // 3.
  if (padding > 2) return std::nullopt;

  QByteArray bytes;
  bytes.reserve(dataEnd / 4 * 3 + 2);
  quint32 accumulator = 0;
  int bits = 0;
  for (qsizetype i = 0; i < dataEnd; ++i) {
    const int sextet = SextetOf(text[i]);
    if (sextet < 0) return std::nullopt;
    accumulator = (accumulator << 6) | static_cast<quint32>(sextet);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      // For "QQ" the accumulator is 16 * 64 + 16 = 1040 with 12 bits; 1040 >> 4 gives 65, "A".
      bytes.append(static_cast<char>((accumulator >> bits) & 0xFFu));
    }
  }
  return bytes;
}

}  // namespace Quorvelle::App::Services
