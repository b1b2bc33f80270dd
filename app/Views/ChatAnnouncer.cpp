#include "app/Views/ChatAnnouncer.h"

#include <QAbstractItemModel>
#include <QAccessible>
#include <QStringList>
#include <algorithm>

#include "app/Models/ChatLineListModel.h"

namespace Quorvelle::App::Views {

using Models::ChatLineListModel;

ChatAnnouncer::ChatAnnouncer(QQuickItem* parent) : QQuickItem(parent) {}

void ChatAnnouncer::setLines(QAbstractItemModel* lines) {
  if (lines_ == lines) return;
  disconnect(inserted_);
  lines_ = lines;
  if (lines_) {
    inserted_ = connect(lines, &QAbstractItemModel::rowsInserted, this,
                        [this, lines](const QModelIndex& parent, int first, int last) {
                          // Lines put in above the others are stored history.
                          if (!parent.isValid() && last == lines->rowCount() - 1) Announce(*lines, first, last);
                        });
  }
  emit linesChanged();
}

void ChatAnnouncer::Announce(const QAbstractItemModel& lines, int first, int last) {
  QStringList read;
  for (int row = std::max(first, last - kMaxLines + 1); row <= last; ++row) {
    const QModelIndex index = lines.index(row, 0);
    const QString sender = index.data(ChatLineListModel::SenderTextRole).toString();
    const QString text = index.data(ChatLineListModel::TextRole).toString();
    read << (sender.isEmpty() ? text : sender + u' ' + text);
  }
  QString joined = read.join(u'\n');
  if (joined.size() > kMaxCharacters) joined = joined.left(kMaxCharacters - 1) + u'\u2026';
  text_ = joined;
  emit textChanged();
  if (!QAccessible::isActive()) return;
  // Shown again, so a reader presents it even when the text repeats.
  QAccessibleEvent shown(this, QAccessible::ObjectShow);
  QAccessible::updateAccessibility(&shown);
}

}  // namespace Quorvelle::App::Views
