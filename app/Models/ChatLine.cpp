#include "app/Models/ChatLine.h"

#include "app/Models/DisplayText.h"

namespace Quorvelle::App::Models {

namespace {

// A line never shows more than the display bounds, so it keeps no more than
// a few times that: a tab's byte budget then holds its lines instead of one
// or two megabyte-long ones, and shaping a line for a view stays cheap. A
// text cut here still ends with the cut mark, whatever shaping later drops.
constexpr qsizetype kKeptFactor = 4;

QString Kept(QString text, qsizetype shown_bound, QStringView cut_mark) {
  const qsizetype kept = kKeptFactor * shown_bound;
  if (text.size() <= kept) return text;
  text.truncate(kept);
  if (text.back().isHighSurrogate()) text.chop(1);
  text.append(cut_mark);
  return text;
}

}  // namespace

ChatLine::ChatLine() : Timestamp(QDateTime::currentDateTime()) {}

ChatLine::ChatLine(QString sender, QString text, bool is_system, QDateTime timestamp)
    : Sender(Kept(std::move(sender), DisplayText::kMaxOneLine, QStringView(&DisplayText::kOneLineCut, 1))),
      Text(Kept(std::move(text), DisplayText::kMaxMessage, DisplayText::kMessageCut)),
      IsSystem(is_system),
      Timestamp(std::move(timestamp)) {}

QString ChatLine::TimeText() const { return Timestamp.toLocalTime().toString(QStringLiteral("HH:mm:ss")); }

QString ChatLine::SenderText() const { return IsSystem ? QString() : u'<' + DisplayText::Name(Sender) + u'>'; }

QString ChatLine::ShownText() const { return DisplayText::Message(Text); }

}  // namespace Quorvelle::App::Models
