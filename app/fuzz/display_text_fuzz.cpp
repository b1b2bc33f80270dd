// Outside text shaped for the window, from any bytes: bounded, one-line text
// on one line, nothing left that reorders, plain text unchanged, and shaping
// a shaped text again changes nothing.
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/Models/DisplayText.h"

namespace {

using namespace Quorvelle::App::Models::DisplayText;

bool Reorders(char16_t c) { return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069); }
bool IsMark(char16_t c) { return c == 0x200E || c == 0x200F || c == 0x061C; }
bool IsControlOrBreak(char16_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029; }

void Check(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Raw UTF-16 too, so lone surrogates reach the shaping.
  const QString texts[] = {
      QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)),
      QString(reinterpret_cast<const QChar*>(data), static_cast<qsizetype>(size / 2)),
  };
  for (const QString& text : texts) {
    const QString line = OneLine(text);
    Check(line.size() <= kMaxOneLine);
    Check(OneLine(line) == line);
    for (qsizetype i = 0; i < line.size(); ++i) {
      const char16_t c = line[i].unicode();
      Check(!IsControlOrBreak(c) && !Reorders(c) && !IsMark(c));
      if (line[i].isHighSurrogate()) Check(i + 1 < line.size() && line[i + 1].isLowSurrogate());
      if (line[i].isLowSurrogate()) Check(i > 0 && line[i - 1].isHighSurrogate());
    }

    const QString message = Message(text);
    Check(message.size() <= kMaxMessage);
    Check(Message(message) == message);
    int breaks = 0;
    for (const QChar ch : message) {
      const char16_t c = ch.unicode();
      if (c == u'\n') ++breaks;
      Check(!Reorders(c) && (c == u'\n' || c == u'\t' || !IsControlOrBreak(c)));
    }
    Check(breaks <= kMaxMessageLineBreaks);

    // Text with nothing to shape shows as it came.
    bool plain = text.size() <= kMaxOneLine;
    for (const QChar ch : text) {
      const char16_t c = ch.unicode();
      plain = plain && !IsControlOrBreak(c) && !Reorders(c) && !IsMark(c) && !ch.isSurrogate();
    }
    if (plain) Check(line == text && message == text);
  }
  return 0;
}
