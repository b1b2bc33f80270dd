#pragma once
// A tab's lines as a Qt list model: insertions and removals of the lines
// become row insertions and removals. Lines never change once shown.

#include <QAbstractListModel>

#include "app/Models/ChatLine.h"
#include "app/Models/ObservableList.h"

namespace Quorvelle::App::Models {

using ChatLineList = ObservableList<ChatLine>;

class ChatLineListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  enum Role { SenderRole = Qt::UserRole + 1, TextRole, IsSystemRole, TimeTextRole, SenderTextRole, TimestampRole };

  // The lines must outlive the model.
  explicit ChatLineListModel(const ChatLineList& lines, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  // DisplayRole: the text. Every text comes as shown (see DisplayText).
  // Named roles: "sender", "text", "isSystem", "timeText", "senderText",
  // "timestamp".
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QHash<int, QByteArray> roleNames() const override;

 private:
  const ChatLineList& lines_;
};

}  // namespace Quorvelle::App::Models
