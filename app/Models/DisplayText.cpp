#include "app/Models/DisplayText.h"

#include <algorithm>

namespace Quorvelle::App::Models::DisplayText {

namespace {

// Embeddings and overrides (LRE, RLE, PDF, LRO, RLO) and isolates (LRI, RLI,
// FSI, PDI): they reorder text up to their end or the end of the paragraph.
bool IsDirectionalFormatting(char32_t c) { return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069); }

// LRM, RLM, ALM: invisible, but they set the direction a view lays a
// one-line label out in.
bool IsDirectionalMark(char32_t c) { return c == 0x200E || c == 0x200F || c == 0x061C; }

bool IsLineBreak(char32_t c) {
  return c == u'\n' || c == u'\r' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// Collects code points up to a number of UTF-16 units and ends with a mark
// when anything did not fit.
class BoundedText {
 public:
  BoundedText(qsizetype limit, qsizetype expected) : limit_(limit) { text_.reserve(std::min(limit, expected)); }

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
    text_.truncate(keep);
    text_ += mark;
    return std::move(text_);
  }

 private:
  const qsizetype limit_;
  QString text_;
  bool cut_ = false;
};

// Calls take(code point, index after it) for each code point; a lone
// surrogate comes as U+FFFD. Stops when take returns false.
template <typename Take>
void ForEachCodePoint(QStringView text, Take take) {
  for (qsizetype i = 0; i < text.size();) {
    const char16_t unit = text[i].unicode();
    char32_t c = unit;
    qsizetype next = i + 1;
    if (QChar::isHighSurrogate(unit) && next < text.size() && text[next].isLowSurrogate()) {
      c = QChar::surrogateToUcs4(unit, text[next].unicode());
      ++next;
    } else if (QChar::isSurrogate(unit)) {
      c = QChar::ReplacementCharacter;
    }
    if (!take(c, next)) return;
    i = next;
  }
}

}  // namespace

QString OneLine(QStringView text) {
  BoundedText shown(kMaxOneLine, text.size());
  ForEachCodePoint(text, [&](char32_t c, qsizetype) {
    if (IsDirectionalFormatting(c) || IsDirectionalMark(c)) return true;
    return shown.Append(IsControl(c) || IsLineBreak(c) ? char32_t{u' '} : c);
  });
  return shown.Finish(QStringView(&kOneLineCut, 1));
}

QString Message(QStringView text) {
  BoundedText shown(kMaxMessage, text.size());
  int breaks = 0;
  ForEachCodePoint(text, [&](char32_t c, qsizetype next) {
    if (IsDirectionalFormatting(c)) return true;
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
