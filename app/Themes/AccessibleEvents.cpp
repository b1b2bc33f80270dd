/*
 * Turns an edit of a text box, or a move of the keyboard, into the one accessibility event that
 * describes it. textChanged has Between find the differing run, then sends an insert, remove or
 * update event depending on which side of that run is empty. A null item or an inactive
 * QAccessible sends nothing.
 */
#include "app/Themes/AccessibleEvents.h"

#include <QAccessible>
#include <QQuickItem>
#include <algorithm>

namespace Quorvelle::App::Themes {

AccessibleEvents::Change AccessibleEvents::Between(const QString& before, const QString& after) {
  const qsizetype shorter = std::min(before.size(), after.size());
  qsizetype start = 0;
  while (start < shorter && before[start] == after[start]) ++start;
  // The suffix scan stops where the prefix ended in the shorter text, so no character is counted
  // twice and neither length below goes negative. "helo" to "hello" gives start 3 and tail 1:
  // nothing removed, "l" inserted at 3.
  qsizetype tail = 0;
  while (tail < shorter - start && before[before.size() - 1 - tail] == after[after.size() - 1 - tail]) ++tail;
  return {start, before.mid(start, before.size() - start - tail), after.mid(start, after.size() - start - tail)};
}

void AccessibleEvents::textChanged(QQuickItem* box, const QString& before, const QString& after) {
  if (!box || before == after || !QAccessible::isActive()) return;
  const Change change = Between(before, after);
  const int position = static_cast<int>(change.position);
  if (change.removed.isEmpty()) {
    QAccessibleTextInsertEvent event(box, position, change.inserted);
    QAccessible::updateAccessibility(&event);
  } else if (change.inserted.isEmpty()) {
    QAccessibleTextRemoveEvent event(box, position, change.removed);
    QAccessible::updateAccessibility(&event);
  } else {
    QAccessibleTextUpdateEvent event(box, position, change.removed, change.inserted);
    QAccessible::updateAccessibility(&event);
  }
}

void AccessibleEvents::focusMoved(QQuickItem* item) {
  if (!item || !QAccessible::isActive()) return;
  QAccessibleEvent event(item, QAccessible::Focus);
  QAccessible::updateAccessibility(&event);
}

}  // namespace Quorvelle::App::Themes
