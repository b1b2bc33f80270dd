#pragma once
// An observable list of view-model objects (the chat tabs, for one) as a Qt
// list model: list changes become row insertions and removals, and an
// object's property change becomes dataChanged on its row. The display role
// reads one named property of the object (for tabs, "HeaderText").

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMetaObject>

#include "app/Models/ObservableList.h"

namespace Quorvelle::App::Models {

class ObjectListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  enum Role { ObjectRole = Qt::UserRole + 1 };

  // The list must hold ViewModelBase objects and outlive the model.
  ObjectListModel(const ObservableListBase& list, QByteArray display_property, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  // DisplayRole: the display property. ObjectRole ("object"): the object.
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QHash<int, QByteArray> roleNames() const override;

 private:
  void Watch(QObject* object);
  void Unwatch(QObject* object);

  const ObservableListBase& list_;
  QByteArray display_property_;
  QHash<const QObject*, QMetaObject::Connection> connections_;
};

}  // namespace Quorvelle::App::Models
