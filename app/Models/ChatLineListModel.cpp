/*
 * Forwards a chat tab's line list to Qt views without copying it. The list's signals before and
 * after a change become the begin and end calls of the model, while rowCount and data read the
 * list directly.
 */
#include "app/Models/ChatLineListModel.h"

#include "app/Models/DisplayText.h"

namespace Quorvelle::App::Models {

ChatLineListModel::ChatLineListModel(const ChatLineList& lines, QObject* parent)
    : QAbstractListModel(parent), lines_(lines) {
  // Qt needs the begin call before the rows change and the end call after, so each change uses a
  // pair of signals.
  connect(&lines_, &ObservableListBase::AboutToInsert, this,
          [this](int first, int last) { beginInsertRows(QModelIndex(), first, last); });
  connect(&lines_, &ObservableListBase::Inserted, this, [this] { endInsertRows(); });
  connect(&lines_, &ObservableListBase::AboutToRemove, this,
          [this](int first, int last) { beginRemoveRows(QModelIndex(), first, last); });
  connect(&lines_, &ObservableListBase::Removed, this, [this] { endRemoveRows(); });
}

// The list is flat, so a valid parent, which is a row, has no children.
int ChatLineListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : lines_.Count(); }

QVariant ChatLineListModel::data(const QModelIndex& index, int role) const {
  // Refuses invalid, out-of-range or foreign indexes before the row is used to reach into the
  // list.
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return QVariant();
  const ChatLine& line = *lines_.At(index.row());
  switch (role) {
    case Qt::DisplayRole:
    case TextRole:
      return line.ShownText();
    case SenderRole:
      // The bare name; SenderTextRole gives it in angle brackets. Both are empty for system lines.
      return line.IsSystem ? QString() : DisplayText::Name(line.Sender);
    case IsSystemRole:
      return line.IsSystem;
    case TimeTextRole:
      return line.TimeText();
    case SenderTextRole:
      return line.SenderText();
    case TimestampRole:
      return line.Timestamp;
    default:
      return QVariant();
  }
}

QHash<int, QByteArray> ChatLineListModel::roleNames() const {
  // Starting from the base names keeps Qt's standard roles, such as "display", available to QML.
  QHash<int, QByteArray> names = QAbstractListModel::roleNames();
  names.insert(SenderRole, "sender");
  names.insert(TextRole, "text");
  names.insert(IsSystemRole, "isSystem");
  names.insert(TimeTextRole, "timeText");
  names.insert(SenderTextRole, "senderText");
  names.insert(TimestampRole, "timestamp");
  return names;
}

}  // namespace Quorvelle::App::Models
