#pragma once
// A row of a tree as a screen reader meets it: a tree item with its name,
// whether it can be expanded and is, whether it is selected, and whether it
// is the row the keyboard is on. The tree keeps the keyboard focus itself
// (rows come and go as the view scrolls and the model changes); the row the
// keyboard is on is announced as the focused object, as item views do.
// Qt Quick's own accessible items have no expanded state, hence this item
// and the interface made for it (TreeRowAccessible). The properties carry a
// "row" prefix: a tree view hands its delegates values under the plain names.

#include <QtQml/qqmlregistration.h>

#include <QQuickItem>
#include <QString>

namespace Quorvelle::App::Views {

class AccessibleTreeRow : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString rowName READ rowName WRITE setRowName NOTIFY rowNameChanged)
  Q_PROPERTY(bool rowExpandable READ rowExpandable WRITE setRowExpandable NOTIFY rowExpandableChanged)
  Q_PROPERTY(bool rowExpanded READ rowExpanded WRITE setRowExpanded NOTIFY rowExpandedChanged)
  Q_PROPERTY(bool rowSelected READ rowSelected WRITE setRowSelected NOTIFY rowSelectedChanged)
  // The row the keyboard is on while the tree has the keyboard focus.
  Q_PROPERTY(bool rowFocused READ rowFocused WRITE setRowFocused NOTIFY rowFocusedChanged)

 public:
  explicit AccessibleTreeRow(QQuickItem* parent = nullptr);

  QString rowName() const { return rowName_; }
  void setRowName(const QString& value);
  bool rowExpandable() const { return rowExpandable_; }
  void setRowExpandable(bool value);
  bool rowExpanded() const { return rowExpanded_; }
  void setRowExpanded(bool value);
  bool rowSelected() const { return rowSelected_; }
  void setRowSelected(bool value);
  bool rowFocused() const { return rowFocused_; }
  void setRowFocused(bool value);

 signals:
  void rowNameChanged();
  void rowExpandableChanged();
  void rowExpandedChanged();
  void rowSelectedChanged();
  void rowFocusedChanged();

 private:
  QString rowName_;
  bool rowExpandable_ = false;
  bool rowExpanded_ = false;
  bool rowSelected_ = false;
  bool rowFocused_ = false;
};

}  // namespace Quorvelle::App::Views
