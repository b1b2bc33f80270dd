/*
 * Keeps the values a screen reader is told about one tree row and announces their changes. A
 * setter stores the new value, emits its Qt signal and only then sends an accessibility event, so
 * a reader that asks back finds the new value. Setting the value already held does nothing. The
 * events go out only while tree rows are being read, but the signals do not depend on that.
 */
#include "app/Views/AccessibleTreeRow.h"

#include <QAccessible>

#include "app/Views/TreeRowAccessible.h"

namespace Quorvelle::App::Views {

namespace {

// Events only while something reads the window: asking for an event's
// interface makes one for every row that changes.
void Tell(QObject* row, QAccessible::Event type) {
  if (!TreeRowsAreRead()) return;
  QAccessibleEvent event(row, type);
  QAccessible::updateAccessibility(&event);
}

// The flags in changed mark which states differ, not their new values; a reader asks the row for
// those.
void TellState(QObject* row, const QAccessible::State& changed) {
  if (!TreeRowsAreRead()) return;
  QAccessibleStateChangeEvent event(row, changed);
  QAccessible::updateAccessibility(&event);
}

}  // namespace

AccessibleTreeRow::AccessibleTreeRow(QQuickItem* parent) : QQuickItem(parent) {}

void AccessibleTreeRow::setRowName(const QString& value) {
  if (rowName_ == value) return;
  rowName_ = value;
  emit rowNameChanged();
  Tell(this, QAccessible::NameChanged);
}

void AccessibleTreeRow::setRowExpandable(bool value) {
  if (rowExpandable_ == value) return;
  rowExpandable_ = value;
  emit rowExpandableChanged();
  QAccessible::State changed;
  changed.expandable = true;
  changed.expanded = rowExpanded_;
  changed.collapsed = !rowExpanded_;
  TellState(this, changed);
}

void AccessibleTreeRow::setRowExpanded(bool value) {
  if (rowExpanded_ == value) return;
  rowExpanded_ = value;
  emit rowExpandedChanged();
  // The value is kept even so: when the row turns expandable, setRowExpandable reports it.
  if (!rowExpandable_) return;
  QAccessible::State changed;
  // One toggle flips both states, so both are flagged whichever way it went.
  changed.expanded = true;
  changed.collapsed = true;
  TellState(this, changed);
}

void AccessibleTreeRow::setRowSelected(bool value) {
  if (rowSelected_ == value) return;
  rowSelected_ = value;
  emit rowSelectedChanged();
  Tell(this, value ? QAccessible::SelectionAdd : QAccessible::SelectionRemove);
}

void AccessibleTreeRow::setRowFocused(bool value) {
  if (rowFocused_ == value) return;
  rowFocused_ = value;
  emit rowFocusedChanged();
  // The tree keeps the keyboard focus; the reader follows the row.
  if (value) {
    Tell(this, QAccessible::Focus);
  } else {
    QAccessible::State changed;
    changed.focused = true;
    TellState(this, changed);
  }
}

}  // namespace Quorvelle::App::Views
