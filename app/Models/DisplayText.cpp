#include "app/Models/DisplayText.h"

#include <unicode/uchar.h>

#include <algorithm>

namespace Quorvelle::App::Models::DisplayText {

namespace {

// Embeddings and overrides (LRE, RLE, PDF, LRO, RLO) and isolates (LRI, RLI,
// FSI, PDI): they reorder text up to their end or the end of the paragraph.
bool IsDirectionalFormatting(char32_t c) { return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069); }

bool IsLineBreak(char32_t c) {
  return c == u'\n' || c == u'\r' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// Drawn as nothing wherever a font has no glyph for them: Unicode's
// default-ignorable code points, and the format characters outside that set
// that draw nothing either (the interlinear annotation marks, the hieroglyph
// format controls). Taken from the Unicode properties, so a code point a new
// version adds comes with its class. The prepended concatenation marks are
// format characters that are drawn: they stay.
bool IsInvisibleFormat(char32_t c) {
  const auto code = static_cast<UChar32>(c);
  if (u_hasBinaryProperty(code, UCHAR_DEFAULT_IGNORABLE_CODE_POINT)) return true;
  return u_charType(code) == U_FORMAT_CHAR && !u_hasBinaryProperty(code, UCHAR_PREPENDED_CONCATENATION_MARK);
}

// What a one-line text shows by its code: what draws nothing, and what
// draws whatever the reader's own fonts make of it (private-use characters:
// the window's fonts draw some of them with no width at all). Qt lays out
// U+FFFC as the place of an embedded object, which a label draws as nothing.
bool ShowsByCode(char32_t c) {
  return IsInvisibleFormat(c) || QChar::category(c) == QChar::Other_PrivateUse ||
         c == QChar::ObjectReplacementCharacter;
}

bool IsCombiningMark(char32_t c) {
  const QChar::Category category = QChar::category(c);
  return category == QChar::Mark_NonSpacing || category == QChar::Mark_Enclosing;
}

bool IsJoiner(char32_t c) { return c == 0x200C || c == 0x200D; }
bool IsVariationSelector(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_VARIATION_SELECTOR); }
bool IsTag(char32_t c) { return c >= 0xE0020 && c <= 0xE007F; }
constexpr char32_t kBlackFlag = 0x1F3F4;

// Pictographs and their skin-tone modifiers, where joiners, presentation
// selectors and tags build one emoji.
bool IsEmoji(char32_t c) { return QChar::category(c) == QChar::Symbol_Other || (c >= 0x1F3FB && c <= 0x1F3FF); }

// Letters of scripts whose shapes a joiner or non-joiner changes, so that
// there it is seen.
bool IsJoiningLetter(char32_t c) {
  if (!QChar::isLetter(c)) return false;
  switch (QChar::script(c)) {
    case QChar::Script_Arabic:
    case QChar::Script_Syriac:
    case QChar::Script_Nko:
    case QChar::Script_Mongolian:
    case QChar::Script_Mandaic:
    case QChar::Script_Devanagari:
    case QChar::Script_Bengali:
    case QChar::Script_Gurmukhi:
    case QChar::Script_Gujarati:
    case QChar::Script_Oriya:
    case QChar::Script_Tamil:
    case QChar::Script_Telugu:
    case QChar::Script_Kannada:
    case QChar::Script_Malayalam:
    case QChar::Script_Sinhala:
      return true;
    default:
      return false;
  }
}

// An invisible format character whose neighbours make it count for what is
// seen. base: the last character shown that is not a combining mark; next:
// the code point after it in the text, 0 at the end.
bool ChangesWhatIsSeen(char32_t c, char32_t base, char32_t next) {
  if (IsJoiner(c)) {
    return (IsJoiningLetter(base) && IsJoiningLetter(next)) || (c == 0x200D && IsEmoji(base) && IsEmoji(next));
  }
  if (IsVariationSelector(c)) return IsEmoji(base) || (QChar::script(base) == QChar::Script_Han);
  if (IsTag(c)) return base == kBlackFlag || IsTag(base);
  return false;
}

// An invisible character as it is shown in a one-line field: "<U+200B>".
QString CodeInSight(char32_t c) {
  return QStringLiteral("<U+") + QStringLiteral("%1").arg(static_cast<uint>(c), 4, 16, QLatin1Char('0')).toUpper() +
         u'>';
}

// Collects code points up to a number of UTF-16 units and ends with a mark
// when anything did not fit.
class BoundedText {
 public:
  BoundedText(qsizetype limit, qsizetype expected) : limit_(limit) { text_.reserve(std::min(limit, expected)); }

  // All of it or, when that does not fit, nothing: false then, and nothing
  // more is taken.
  bool AppendWhole(QStringView part) {
    if (text_.size() + part.size() > limit_) {
      cut_ = true;
      return false;
    }
    text_ += part;
    return true;
  }

  // False once the text is full; nothing more is taken then.
  bool Append(char32_t c) {
    const bool pair = QChar::requiresSurrogates(c);
    if (text_.size() + (pair ? 2 : 1) > limit_) {
      cut_ = true;
      return false;
    }
    if (pair) {
      text_ += QChar(QChar::highSurrogate(c));
      text_ += QChar(QChar::lowSurrogate(c));
    } else {
      text_ += QChar(static_cast<char16_t>(c));
    }
    return true;
  }

  QString Finish(QStringView mark) {
    if (!cut_) return std::move(text_);
    qsizetype keep = std::min(text_.size(), limit_ - mark.size());
    if (keep > 0 && text_.at(keep - 1).isHighSurrogate()) --keep;
    // A joiner kept for what followed it would join the mark instead.
    while (keep > 0 && IsJoiner(text_.at(keep - 1).unicode())) --keep;
    text_.truncate(keep);
    text_ += mark;
    return std::move(text_);
  }

 private:
  const qsizetype limit_;
  QString text_;
  bool cut_ = false;
};

// Counts the combining marks on the current base character.
class MarkLimit {
 public:
  // Whether c may be shown: not a mark, or a mark within the limit.
  bool Allows(char32_t c) {
    if (!IsCombiningMark(c)) {
      marks_ = 0;
      return true;
    }
    return ++marks_ <= kMaxMarksPerBase;
  }

 private:
  int marks_ = 0;
};

char32_t CodePointAt(QStringView text, qsizetype i) {
  if (i >= text.size()) return 0;
  const char16_t unit = text[i].unicode();
  if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
    return QChar::surrogateToUcs4(unit, text[i + 1].unicode());
  }
  return QChar::isSurrogate(unit) ? char32_t{QChar::ReplacementCharacter} : char32_t{unit};
}

// Calls take(code point, index after it) for each code point; a lone
// surrogate comes as U+FFFD. Stops when take returns false.
template <typename Take>
void ForEachCodePoint(QStringView text, Take take) {
  for (qsizetype i = 0; i < text.size();) {
    const char32_t c = CodePointAt(text, i);
    const qsizetype next = i + (QChar::requiresSurrogates(c) ? 2 : 1);
    if (!take(c, next)) return;
    i = next;
  }
}

// A space before or after a name shows as its code, so that "alice " and
// "alice\u00A0" do not pass for "alice". Spaces are all in the basic plane.
QString EdgeSpacesInSight(const QString& name) {
  qsizetype first = 0;
  while (first < name.size() && name[first].isSpace()) ++first;
  qsizetype end = name.size();
  while (end > first && name[end - 1].isSpace()) --end;
  if (first == 0 && end == name.size()) return name;
  BoundedText shown(kMaxOneLine, name.size());
  for (qsizetype i = 0; i < name.size(); ++i) {
    const char16_t c = name[i].unicode();
    const bool kept = (i < first || i >= end) ? shown.AppendWhole(CodeInSight(c)) : shown.Append(c);
    if (!kept) break;
  }
  return shown.Finish(QStringView(&kOneLineCut, 1));
}

}  // namespace

QString OneLine(QStringView text) {
  BoundedText shown(kMaxOneLine, text.size());
  MarkLimit marks;
  char32_t base = 0;
  ForEachCodePoint(text, [&](char32_t c, qsizetype next) {
    if (IsControl(c) || IsLineBreak(c)) c = u' ';
    if (ShowsByCode(c) && !ChangesWhatIsSeen(c, base, CodePointAt(text, next))) {
      const QString code = CodeInSight(c);
      marks.Allows(code.back().unicode());
      base = code.back().unicode();
      return shown.AppendWhole(code);
    }
    if (!marks.Allows(c)) return true;
    if (!IsCombiningMark(c)) base = c;
    return shown.Append(c);
  });
  return shown.Finish(QStringView(&kOneLineCut, 1));
}

QString Name(QStringView text) {
  QString shown = OneLine(text);
  bool seen = false;
  ForEachCodePoint(shown, [&](char32_t c, qsizetype) {
    const QChar::Category category = QChar::category(c);
    seen = !QChar::isSpace(c) && c != 0x2800 && !IsCombiningMark(c) && category != QChar::Other_Format &&
           category != QChar::Mark_SpacingCombining;
    return !seen;
  });
  if (!seen) return text.isEmpty() ? shown : kBlankName.toString();
  return EdgeSpacesInSight(shown);
}

QString Message(QStringView text) {
  BoundedText shown(kMaxMessage, text.size());
  MarkLimit marks;
  int breaks = 0;
  ForEachCodePoint(text, [&](char32_t c, qsizetype next) {
    if (IsDirectionalFormatting(c) || !marks.Allows(c)) return true;
    if (IsLineBreak(c)) {
      // CR LF is one break: the LF that follows stands for both.
      if (c == u'\r' && next < text.size() && text[next] == u'\n') return true;
      return shown.Append(++breaks <= kMaxMessageLineBreaks ? char32_t{u'\n'} : char32_t{u' '});
    }
    return shown.Append(IsControl(c) && c != u'\t' ? char32_t{u' '} : c);
  });
  return shown.Finish(kMessageCut);
}

}  // namespace Quorvelle::App::Models::DisplayText
