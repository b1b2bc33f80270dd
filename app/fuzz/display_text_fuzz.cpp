// Outside text shaped for the window, from any bytes: bounded, one-line text
// on one line, nothing left that reorders, no invisible character hidden
// after plain ASCII, no more than the limit of combining marks on any
// character, a name always with something to see and no space at its ends,
// plain text unchanged, and shaping a shaped text again changes nothing.
#include <QList>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "app/Models/DisplayText.h"

namespace {

using namespace Quorvelle::App::Models::DisplayText;

bool Reorders(char16_t c) { return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069); }
bool IsMark(char16_t c) { return c == 0x200E || c == 0x200F || c == 0x061C; }
bool IsControlOrBreak(char16_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029; }

// Drawn as nothing: the default-ignorable ranges, listed here on their own
// so that a slip in the shaping's list does not hide itself.
bool Invisible(char32_t c) {
  return c == 0xAD || c == 0x34F || c == 0x61C || c == 0x115F || c == 0x1160 || c == 0x17B4 || c == 0x17B5 ||
         (c >= 0x180B && c <= 0x180F) || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2060 && c <= 0x206F) || c == 0x3164 || (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF || c == 0xFFA0 ||
         (c >= 0xFFF0 && c <= 0xFFFB) || (c >= 0x13430 && c <= 0x1343F) || (c >= 0x1BCA0 && c <= 0x1BCA3) ||
         (c >= 0x1D173 && c <= 0x1D17A) || (c >= 0xE0000 && c <= 0xE0FFF);
}

bool StacksOnItsBase(char32_t c) {
  const auto category = QChar::category(c);
  return category == QChar::Mark_NonSpacing || category == QChar::Mark_Enclosing;
}

// The code points of a text; a lone surrogate as U+FFFD.
std::vector<char32_t> CodePoints(const QString& text) {
  std::vector<char32_t> points;
  for (const char32_t c : text.toUcs4()) points.push_back(c);
  return points;
}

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

    // An invisible character left in a one-line text only ever follows
    // something beyond ASCII (a joining script, an emoji), so no plain name
    // can carry one unseen.
    const std::vector<char32_t> line_points = CodePoints(line);
    for (size_t i = 0; i < line_points.size(); ++i) {
      if (Invisible(line_points[i])) Check(i > 0 && line_points[i - 1] > 0x7F);
    }
    const QString name = Name(text);
    Check(name.size() <= kMaxOneLine);
    const bool edge_spaces = !line.isEmpty() && (line.front().isSpace() || line.back().isSpace());
    Check(name == line || name == kBlankName || edge_spaces);
    Check(name.isEmpty() || (!name.front().isSpace() && !name.back().isSpace()));
    bool visible = false;
    for (const char32_t c : CodePoints(name)) {
      visible = visible || (!QChar::isSpace(c) && !StacksOnItsBase(c) && !Invisible(c) && c != 0x2800);
    }
    Check(visible || text.isEmpty());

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

    for (const QString* shaped : {&line, &message}) {
      int marks = 0;
      for (const char32_t c : CodePoints(*shaped)) {
        marks = StacksOnItsBase(c) ? marks + 1 : 0;
        Check(marks <= kMaxMarksPerBase);
      }
    }

    // Text with nothing to shape shows as it came.
    bool plain = text.size() <= kMaxOneLine;
    for (const QChar ch : text) {
      const char16_t c = ch.unicode();
      plain = plain && !IsControlOrBreak(c) && !Reorders(c) && !IsMark(c) && !ch.isSurrogate() && !Invisible(c) &&
              !StacksOnItsBase(c) && QChar::category(c) != QChar::Other_PrivateUse && c != 0xFFFC;
    }
    if (plain) Check(line == text && message == text);
  }
  return 0;
}
