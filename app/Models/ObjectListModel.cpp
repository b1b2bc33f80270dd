/*
 * Shows a list of objects to Qt views as a flat model and passes on a property change of an object
 * as a change of its row. The list's before and after signals drive the begin and end calls that
 * Qt requires around a row change. View models are watched from their insertion until just before
 * their removal. Rows are read from the list itself, so the list must outlive the model's use.
 */
#include "app/Models/ObjectListModel.h"

#include "app/Models/ViewModelBase.h"

namespace Quorvelle::App::Models {

ObjectListModel::ObjectListModel(const ObservableListBase& list, QByteArray display_property, QObject* parent)
    : QAbstractListModel(parent), list_(list), display_property_(std::move(display_property)) {
  connect(&list_, &ObservableListBase::AboutToInsert, this,
          [this](int first, int last) { beginInsertRows(QModelIndex(), first, last); });
  connect(&list_, &ObservableListBase::Inserted, this, [this](int first, int last) {
    endInsertRows();
    for (int row = first; row <= last; ++row) Watch(list_.ObjectAt(row));
  });
  connect(&list_, &ObservableListBase::AboutToRemove, this, [this](int first, int last) {
    // Objects are let go while their row numbers still find them in the list.
    for (int row = first; row <= last; ++row) Unwatch(list_.ObjectAt(row));
    beginRemoveRows(QModelIndex(), first, last);
  });
  connect(&list_, &ObservableListBase::Removed, this, [this] { endRemoveRows(); });
  // Rows present before the connections were made sent this model no signal.
  for (int row = 0; row < list_.Count(); ++row) Watch(list_.ObjectAt(row));
}

void ObjectListModel::Watch(QObject* object) {
  auto* view_model = qobject_cast<ViewModels::ViewModelBase*>(object);
  if (view_model == nullptr) return;
  connections_.insert(object, connect(view_model, &ViewModels::ViewModelBase::PropertyChanged, this, [this, object] {
                        // The row is searched for at each change, as insertions and removals above
                        // it shift it.
                        for (int row = 0; row < list_.Count(); ++row) {
                          if (list_.ObjectAt(row) != object) continue;
                          const QModelIndex at = index(row);
                          emit dataChanged(at, at);
                        }
                      }));
}

// For an object that was not watched, take gives an empty connection and disconnect does nothing.
void ObjectListModel::Unwatch(QObject* object) { disconnect(connections_.take(object)); }

int ObjectListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : list_.Count(); }

QVariant ObjectListModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return QVariant();
  QObject* object = list_.ObjectAt(index.row());
  if (object == nullptr) return QVariant();
  if (role == Qt::DisplayRole) return object->property(display_property_.constData());
  if (role == ObjectRole) return QVariant::fromValue(object);
  return QVariant();
}

QHash<int, QByteArray> ObjectListModel::roleNames() const {
  // Starts from Qt's default names, so delegates can still read "display".
  QHash<int, QByteArray> names = QAbstractListModel::roleNames();
  names.insert(ObjectRole, "object");
  return names;
}

}  // namespace Quorvelle::App::Models
