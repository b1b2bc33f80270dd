/*
 * Gathers the lines appended to the watched model and turns them into spaced announcements.
 * Inserted rows go through Collect into the waiting list, and TellWaiting either joins them into
 * one text or sets the timer for the rest of the gap. Tell publishes the text and starts the gap
 * anew, for say as well.
 */
#include "app/Views/ChatAnnouncer.h"

#include <QAbstractItemModel>
#include <QAccessible>

#include "app/Models/ChatLineListModel.h"

namespace Quorvelle::App::Views {

using Models::ChatLineListModel;

ChatAnnouncer::ChatAnnouncer(QQuickItem* parent) : QQuickItem(parent) {
  gap_.setSingleShot(true);
  connect(&gap_, &QTimer::timeout, this, &ChatAnnouncer::TellWaiting);
}

void ChatAnnouncer::setLines(QAbstractItemModel* lines) {
  if (lines_ == lines) return;
  disconnect(inserted_);
  // Lines still waiting belong to the tab that is no longer shown.
  waiting_.clear();
  waitingCount_ = 0;
  lines_ = lines;
  if (lines_) {
    // The signal comes after the insertion, so the count includes the new rows: three lines added
    // to 40 give last 42 and count 43.
    inserted_ = connect(lines, &QAbstractItemModel::rowsInserted, this,
                        [this, lines](const QModelIndex& parent, int first, int last) {
                          // Lines put in above the others are stored history.
                          if (!parent.isValid() && last == lines->rowCount() - 1) Collect(*lines, first, last);
                        });
  }
  emit linesChanged();
}

void ChatAnnouncer::setPlace(const QString& place) {
  if (place_ == place) return;
  place_ = place;
  emit placeChanged();
}

void ChatAnnouncer::setTellsPlace(bool tellsPlace) {
  if (tellsPlace_ == tellsPlace) return;
  tellsPlace_ = tellsPlace;
  emit tellsPlaceChanged();
}

void ChatAnnouncer::Collect(const QAbstractItemModel& lines, int first, int last) {
  for (int row = first; row <= last; ++row) {
    ++waitingCount_;
    // Past the bound only the count is told; the texts need not be kept.
    if (waiting_.size() >= kMaxLines) continue;
    const QModelIndex index = lines.index(row, 0);
    const QString sender = index.data(ChatLineListModel::SenderTextRole).toString();
    const QString text = index.data(ChatLineListModel::TextRole).toString();
    // The one character past the limit lets TellWaiting see that a long line was cut and end it
    // with an ellipsis.
    waiting_ << (sender.isEmpty() ? text : sender + u' ' + text).left(kMaxCharacters + 1);
  }
  if (!gap_.isActive()) TellWaiting();
}

void ChatAnnouncer::TellWaiting() {
  if (waitingCount_ == 0) return;
  // With 200 ms gone the timer gets 550. The check also covers a timer that fires slightly early.
  if (sinceTold_.isValid() && sinceTold_.elapsed() < kGapMs) {
    gap_.start(static_cast<int>(kGapMs - sinceTold_.elapsed()));
    return;
  }
  QString told;
  // Twelve lines are told as a count, ten are still read out.
  if (waitingCount_ > kMaxLines) {
    told = place_.isEmpty() ? QStringLiteral("%1 new lines").arg(waitingCount_)
                            : QStringLiteral("%1 new lines in %2").arg(waitingCount_).arg(place_);
  } else {
    told = waiting_.join(u'\n');
    if (tellsPlace_ && !place_.isEmpty()) told = place_ + QStringLiteral(": ") + told;
    if (told.size() > kMaxCharacters) told = told.left(kMaxCharacters - 1) + u'\u2026';
  }
  waiting_.clear();
  waitingCount_ = 0;
  Tell(told);
}

void ChatAnnouncer::say(const QString& text) {
  Tell(text);
  // Restarts a timer already running, since Tell has just begun a new gap.
  if (waitingCount_ > 0) gap_.start(kGapMs);
}

void ChatAnnouncer::Tell(const QString& text) {
  text_ = text;
  sinceTold_.start();
  emit textChanged();
  if (!QAccessible::isActive()) return;
  // Shown again, so a reader presents it even when the text repeats.
  QAccessibleEvent shown(this, QAccessible::ObjectShow);
  QAccessible::updateAccessibility(&shown);
}

}  // namespace Quorvelle::App::Views
