#pragma once
// What a screen reader is told about an AccessibleTreeRow: a tree item
// named as the row reads, with the expandable, expanded or collapsed,
// selectable, selected, focusable and focused states, and no children of its
// own (the row's name already says what its texts show).

#include <QAccessibleObject>

namespace Quorvelle::App::Views {

class AccessibleTreeRow;

class TreeRowAccessible : public QAccessibleObject {
 public:
  explicit TreeRowAccessible(AccessibleTreeRow* row);

  QAccessibleInterface* parent() const override;
  QAccessibleInterface* child(int index) const override;
  int childCount() const override;
  int indexOfChild(const QAccessibleInterface* child) const override;
  QAccessibleInterface* childAt(int x, int y) const override;
  QWindow* window() const override;
  QString text(QAccessible::Text t) const override;
  QAccessible::Role role() const override;
  QAccessible::State state() const override;
  QRect rect() const override;

 private:
  AccessibleTreeRow* row() const;
};

// Lets Qt make a TreeRowAccessible for every AccessibleTreeRow; once per
// process, however often it is called.
void InstallTreeRowAccessible();
// Whether accessibility is on (a reader is there, or it was switched on):
// the rows tell their changes only then.
bool TreeRowsAreRead();

}  // namespace Quorvelle::App::Views
